// One record of the command line, base run by base run: its six frames start
// afresh at its first base, and its end closes them all. The single-thread
// loop and every worker of a threaded run go through these same functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "../core/run.h"
#include "../input/sequence_reader.h"

// A stretch without a stop that outgrew its frame and was left out: bases
// `first` to `last` of the record (first <= last on either strand), either
// ended by a stop codon or cut by the record's end.
struct LongStretch {
    const char* file;
    const char* name;
    int frame;      // 0-5
    uint64_t first; // 0 where the stretch began before the bases at hand (a thread's chunk)
    uint64_t last;
    bool cut_by_record_end;
};

// Writes the one-line message for `stretch` to `stream`.
void print_long_stretch(FILE* stream, const LongStretch& stretch);

// The record being translated: the position of its last base so far and the
// codon code of the last three.
struct RecordState {
    const char* file = nullptr;
    // Where stretches left out are told once they end; null: silently, and
    // not counted.
    void (*report_stretch)(void* context, const LongStretch& stretch) = nullptr;
    void* report_context = nullptr;
    uint64_t stretch_first[6] = {}; // first base of each frame's stretch being left out; 0: not known here
    uint64_t bases = 0;             // position of the last base translated
    unsigned codon = 0;
    unsigned codon_bases = 0; // bases in `codon` so far, up to 2: the first two only start a codon
    bool open = false;
};

// A record begins at base 1: every frame is emptied. `name` is the record's
// name as written, `id` its name in identifiers (driver/record_names.h).
void start_record(Run& run, RecordState& record, const char* name, const char* id);

// Translation picks up inside a record at base `position`, with empty frames:
// a worker does so at the start of the bases it is given before its chunk.
void resume_record(Run& run, RecordState& record, const char* name, const char* id, uint64_t position);

void translate_record_bases(const RunSettings& settings, Run& run, RecordState& record, const uint8_t* bases,
                            size_t count);

// The end of a record closes every frame, as the end of input does in the
// dialogue, but at true positions.
void finish_record(const RunSettings& settings, Run& run, RecordState& record);

// Opens FILE ('-' is standard input) for `reader`. Returns nullptr, or why it
// cannot be read: a folder is refused as one, before the reader tries it.
const char* open_input_file(SequenceReader& reader, const char* path);

// The size in bytes of FILE when it is a regular file, else 0 (unknown), for
// the progress display's share of the file.
uint64_t known_file_size(const char* path);
