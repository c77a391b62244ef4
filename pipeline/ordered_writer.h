// Writes the threads' chunks in input order, whichever worker finishes
// them, and keeps the chunks that are free to fill again.
//
// A chunk gets its place in the order when it is handed out. Whichever
// worker finishes the chunk next in order writes it, and every finished
// chunk after it, records and stretch messages alike; a chunk finished
// early waits in memory. A worker whose chunk outgrows its output room waits
// for its turn and writes the rest straight out. A written chunk is free
// again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <vector>

#include "chunk.h"

struct OrderedWriter {
    FILE* output = nullptr;
    std::mutex mutex;
    std::condition_variable chunk_freed;  // for a chunker waiting for a free chunk
    std::condition_variable chunk_written; // for a worker waiting for its turn to write
    std::deque<Chunk*> unwritten;         // handed out and not yet written, in input order
    std::vector<Chunk*> free;
    uint64_t handed_out = 0;
    uint64_t written = 0;
    bool writing = false;                 // a worker is writing the finished chunks at the head
    // Kept only for the checks of the hand-offs (assert, on in Debug and
    // sanitizer builds), under the mutex like the rest: the chunks given to
    // the writer (add_free_chunk), those the chunker has taken and not yet
    // handed out, and the chunk whose worker writes it straight out.
    size_t pool = 0;
    size_t in_chunker = 0;
    const Chunk* writing_directly = nullptr;

    FILE* cds_output = nullptr;           // the coding sequences (--cds), or null

    std::atomic<bool> failed{false};
    int output_error = 0;
    int cds_error = 0;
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

// Gives the writer a chunk of its pool, free to be filled; before any is
// taken.
void add_free_chunk(OrderedWriter& writer, Chunk& chunk);

// Takes an empty chunk, waiting until one is free: the one `user` filled
// last if free, whose memory is likely still in its core's cache, else the
// latest freed.
Chunk* take_free_chunk(OrderedWriter& writer, const void* user);

// Gives the chunk its place in input order. Chunks must be handed out in
// input order.
void hand_out_chunk(OrderedWriter& writer, Chunk& chunk);

// Marks the chunk finished and, unless another worker is at it, writes the
// finished chunks at the head of the input order.
void finish_chunk(OrderedWriter& writer, Chunk& chunk);

// The drain of a worker's record sink (output/record_format.h) while it
// translates `chunk`: records go to the chunk's output room, or straight
// out once the chunk's turn has come. With `cds`, the same for the sink of
// its coding sequences.
int drain_into_chunk(OrderedWriter& writer, Chunk& chunk, const char* bytes, size_t size, bool cds = false);
