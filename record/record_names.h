// Identifiers unique in a run's output: a record whose name was seen before
// in the run (two copies of a file, or a file with a repeated name) gets its
// proteins identified as NAME_2, NAME_3, ..., the first such name not seen
// yet, so that no two features share an ID.
//
// What is kept is a 64-bit hash of every name seen (and of every name
// given out), in a table from three eighths to three quarters full: 11 to 22
// bytes per record, and up to half as much again while the table grows. Two
// names with the same hash (odds of about 1 in 2^64 per pair) would count as
// one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../core/huge_pages.h"
#include "../input/sequence_reader.h"

// Room for any identifier: a name and its suffix.
constexpr size_t RECORD_ID_CAPACITY = SequenceReader::NAME_CAPACITY + 24;
// Room for a name and its identifier, each with its terminating zero.
constexpr size_t NAME_BYTES = SequenceReader::NAME_CAPACITY + 1 + RECORD_ID_CAPACITY;

// A record's identifier, stored after its name (a chunk's names, a batch's).
inline const char* id_after(const char* name) { return name + strlen(name) + 1; }

struct RecordNames {
    HugePages pages;            // the table's memory
    uint64_t* hashes = nullptr; // open addressing over `slots`, a power of 2; 0 marks a free slot
    size_t slots = 0;
    size_t count = 0;
    bool repeat_reported = false;
    uint64_t last_repeat_hash = 0; // the name that repeated last, and the suffix it got
    uint64_t last_repeat_suffix = 0;
    // Called before the message about a repeated name, to clear a progress
    // display from the terminal's line; may be null.
    void (*before_message)(void* context) = nullptr;
    void* message_context = nullptr;

    RecordNames() = default;
    RecordNames(const RecordNames&) = delete;
    RecordNames& operator=(const RecordNames&) = delete;
    ~RecordNames();
};

// Writes the identifier of a record named `name` to `id` (RECORD_ID_CAPACITY
// bytes) and notes both as seen. The first time a name repeats in the run,
// says so on standard error (after names.before_message), naming `file`.
void identify_record(RecordNames& names, const char* file, const char* name, char* id);

// Starts loading the part of the table that identify_record() will look at
// for the name name[0 .. length), so that the look finds it in the cache:
// with millions of short records that look is most of the time per record.
void prefetch_record_name(const RecordNames& names, const char* name, size_t length);
