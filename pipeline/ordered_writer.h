// Writes the threads' chunks in input order, as their ordered stage
// (ordered_stage.h) passes them on: records, coding sequences and stretch
// messages alike. A worker whose chunk outgrows its output room waits for
// its turn and writes the rest straight out.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "chunk.h"
#include "ordered_stage.h"

struct OrderedWriter {
    OrderedStage stage; // the chunks' hand-offs; it calls on the writer for each chunk in order
    FILE* output = nullptr;
    FILE* cds_output = nullptr; // the coding sequences (--cds), or null

    std::atomic<bool> failed{false};
    int output_error = 0;
    int cds_error = 0;
    // Counted by the thread writing, read once the threads have ended.
    uint64_t long_regions = 0;
    std::atomic<uint64_t> proteins{0};
    // The first base of each frame's stretch being left out, as the chunks
    // written so far tell it (only the thread writing uses it).
    uint64_t stretch_first[6] = {};
    // Bytes written, and up to where the kernel was asked to write them out
    // (only the thread writing uses them).
    uint64_t offset = 0;
    uint64_t synced = 0;
    uint64_t cds_offset = 0;
    uint64_t cds_synced = 0;
};

// Makes the writer write each chunk its stage passes on to `output` (and its
// coding sequences to `cds_output`, or null).
void start_ordered_writer(OrderedWriter& writer, FILE* output, FILE* cds_output);

// The drain of a worker's record sink (output/record_format.h) while it
// translates `chunk`: records go to the chunk's output room, or straight
// out once the chunk's turn has come. With `cds`, the same for the sink of
// its coding sequences.
int drain_into_chunk(OrderedWriter& writer, Chunk& chunk, const char* bytes, size_t size, bool cds = false);
