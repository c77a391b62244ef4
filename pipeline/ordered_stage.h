// The threads' one hand-off: chunks from a bounded free list, a ticket for
// each as it is handed out, and each finished chunk passed on in ticket
// order, whichever worker finishes it (in the manner of minimap2's
// kt_pipeline).
//
// A chunk is taken free by the chunker, handed out (its ticket is its place
// in input order), translated by the worker that cut it, and finished. The
// worker that finishes the chunk whose ticket is next calls `pass_on` for it
// and for every finished chunk after it, outside the lock, one thread at a
// time; a chunk finished early waits. A passed-on chunk is free again.
// A worker may also wait for its chunk's turn before it is finished
// (wait_for_turn()): from then on it alone writes, until it finishes.
//
// The hand-offs' invariants are checked with assert (on in Debug and
// sanitizer builds): one thread passes chunks on at a time, in ticket order,
// none is lost, and the oldest unwritten chunk is always being translated or
// passed on, so nothing waits forever.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "chunk.h"

struct OrderedStage {
    // Called for each finished chunk in ticket order, without the lock.
    void (*pass_on)(void* context, Chunk& chunk) = nullptr;
    void* context = nullptr;

    std::mutex mutex;
    std::condition_variable chunk_freed;   // for a chunker waiting for a free chunk
    std::condition_variable chunk_written; // for a worker waiting for its turn
    std::deque<Chunk*> unwritten;          // handed out and not yet passed on, in ticket order
    std::vector<Chunk*> free;
    uint64_t handed_out = 0;
    uint64_t written = 0;
    bool writing = false; // a worker is passing on the finished chunks at the head
    // Kept only for the checks (assert), under the mutex like the rest: the
    // chunks given to the stage, those the chunker has taken and not yet
    // handed out, and the chunk whose worker has its turn before finishing.
    size_t pool = 0;
    size_t in_chunker = 0;
    const Chunk* writing_directly = nullptr;
};

// Gives the stage a chunk of its pool, free to be filled; before any is
// taken.
void add_free_chunk(OrderedStage& stage, Chunk& chunk);

// Takes an empty chunk, waiting until one is free: the one `user` filled
// last if free, whose memory is likely still in its core's cache, else the
// latest freed.
Chunk* take_free_chunk(OrderedStage& stage, const void* user);

// Gives the chunk its ticket. Chunks must be handed out in input order.
void hand_out_chunk(OrderedStage& stage, Chunk& chunk);

// Waits until every chunk before `chunk` is passed on; from then on its
// worker alone writes, until it finishes the chunk.
void wait_for_turn(OrderedStage& stage, const Chunk& chunk);

// Marks the chunk finished and, unless another worker is at it, passes on
// the finished chunks at the head of the ticket order and frees them.
void finish_chunk(OrderedStage& stage, Chunk& chunk);
