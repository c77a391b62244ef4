// The command line's input: the FILEs in order, each read record by record.
// The single-thread loop and the threads' chunker both read through this,
// with the same messages and statuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "../core/settings.h"
#include "../input/sequence_reader.h"
#include "../output/progress.h"
#include "record_names.h"

enum InputEvent {
    INPUT_RECORD,   // a record begins; identify_input_record() names it
    INPUT_BASES,    // the next run of the record's base codes
    INPUT_FILE_END, // the current FILE ended cleanly (and so did its last record)
    INPUT_DONE,     // every FILE is read
    INPUT_FAILED,   // a FILE could not be opened or read: `status` and `message` tell
};

// About 1.8 MiB (the reader): keep it on the heap, not on a thread's stack.
struct InputFiles {
    const RunSettings* settings = nullptr;
    RecordNames* names = nullptr;
    Progress* progress = nullptr;
    char* const* files = nullptr;
    int file_count = 0;
    int index = -1;      // the FILE being read
    bool open = false;
    // A compressed FILE is decompressed ahead on a thread of its own (one
    // thread translating), or by whoever reads it (the workers, in turn,
    // and a bgzip FILE's members by any worker that offers).
    Decompression decompression = DECOMPRESS_AHEAD;
    // What the records are read as: settings.sequence_kind until the first
    // record is judged (judge_input_kind()), then what it was judged.
    SequenceKind kind = KIND_AUTO;
    // An event read ahead by judge_input_kind(), which next_input() gives
    // next; INPUT_DONE when none waits.
    InputEvent pending = INPUT_DONE;
    bool has_pending = false;
    SequenceReader reader;
    uint64_t bases_done = 0; // bases of every FILE so far, for the progress display
    uint64_t records = 0;          // records begun, for the closing summary
    uint64_t circular_records = 0; // of them, read as circular
    // The record begun last: whether it is read as circular (at INPUT_RECORD),
    // and its name and identifier (after identify_input_record()).
    bool circular = false;
    char name[SequenceReader::NAME_CAPACITY + 1];
    char id[RECORD_ID_CAPACITY];
    // What ended the reading, at INPUT_FAILED: the status to end with and
    // the message for standard error, a whole line.
    int status = STATUS_NORMAL;
    std::string message;
};

// Prepares to read `files` in order; nothing is opened yet.
void start_input(InputFiles& input, const RunSettings& settings, RecordNames& names, Progress& progress,
                 char* const* files, int file_count);

// The next event; after INPUT_DONE or INPUT_FAILED, the same again. Bases
// come as the reader gives them (at input.reader.out when they fit there).
InputEvent next_input(InputFiles& input, const uint8_t** bases, size_t* count);

// Reads up to the first record (or the end, or a failure), which
// next_input() then gives, so that the run knows what the records are
// before it chooses how to read them: KIND_DNA or KIND_PROTEIN. Files
// without a record before it are passed over.
SequenceKind judge_input_kind(InputFiles& input);

// The FILE being read.
const char* input_file(const InputFiles& input);

// Copies the name of the record begun last and gives it its identifier
// (record_names.h), which may say on standard error that the name repeats.
// Called after the record before it is done with its own name.
void identify_input_record(InputFiles& input);

// Bytes read of the current FILE, for the progress display.
uint64_t input_bytes_consumed(const InputFiles& input);

// Inflates a member of the bgzip FILE being read that the reading will
// need, when one waits (DECOMPRESS_SHARED); any thread may call it, whether
// or not another reads meanwhile. False when none waits.
bool inflate_waiting_input(InputFiles& input, MemberInflater& inflater);

// Stops reading early (the output failed): closes the FILE being read.
void stop_input(InputFiles& input);
