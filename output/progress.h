// The progress display of the command line: one line on standard error,
// redrawn a few times a second while standard error is a terminal, and
// cleared at the end.
#pragma once

#include <cstdint>

struct Progress {
    bool shown = false;      // standard error is a terminal and --quiet is off
    uint64_t file_size = 0;  // bytes of the current file, 0 when not known
    double started = 0;      // seconds, monotonic
    double drawn = 0;        // when the line was last drawn
    uint64_t bases_before = 0; // bases of the files already done
    const char* unit = "bases"; // what is counted: "residues" for protein input
};

// Decides whether to show anything and notes the start time.
void start_progress(Progress& progress, bool quiet);

// Redraws the line when a quarter of a second has passed since the last time.
// `consumed` counts the bytes of the current file read so far.
void update_progress(Progress& progress, uint64_t bases, uint64_t proteins, uint64_t consumed);

// Clears the line, so that messages and the shell prompt start clean.
void clear_progress(Progress& progress);

// Seconds since start_progress().
double progress_seconds(const Progress& progress);
