// The output files of a command-line run: standard output, or a file written
// under a temporary name (or none, O_TMPFILE) beside the one it replaces, and
// put in its place only when the run succeeds, so that a failed or killed run
// leaves an existing file as it was and no partial file behind; or a device,
// FIFO or socket, written as it is. A GFF3 output goes through the stream
// that puts each record's features in order (output/gff3_order.h).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "../output/gff3_order.h"
#include "../output/record_format.h"
#include "../output/write_behind.h"

struct Output {
    FILE* stream = nullptr;
    const char* path = nullptr; // the name given, or null for standard output
    std::string target;         // the file the name stands for (a symbolic link is followed)
    std::string temporary;      // the file being written, while there is one
    bool direct = false;        // written in place: a device, FIFO or socket
    int signal_slot = 0;        // its place in temporaries_for_signals
    int fd = -1;                // the temporary file, when it is written behind
    int unnamed = -1;           // the temporary file without a name, until it is named
    WriteBehind behind;
    std::unique_ptr<char[]> buffer; // stdio's buffer for the stream, when it has one of ours
    // GFF3 goes through a stream that puts each record's features in order.
    Gff3Order order;
    FILE* ordered = nullptr;
};

// Opens `path` (null: standard output) as `output`, its temporary file
// noted for the signal handler in slot `slot` (0 or 1) while it has a name;
// `behind`: written behind on a thread of its own where one can be had.
int open_output(const char* path, bool behind, int slot, Output& output);

// Writes out what `sink` holds and closes the output, telling a failure
// that no earlier one explains; returns the run's status.
int close_output(Output& output, RecordSink& sink, int status);

// On success (status 0 or 3) the temporary file takes the output's name;
// otherwise it is removed and an existing file stays as it was.
int replace_output(Output& output, int status);

// Says that `path` cannot be opened; the status of a refused option.
int report_open_error(const char* path, int error);
