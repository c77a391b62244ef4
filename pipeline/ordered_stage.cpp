#include "ordered_stage.h"

#include <cassert>

namespace {

// The checks below (assert) are made with the stage's lock held, on the
// state it guards.

// Every chunk of the pool is free, with the chunker, or handed out and not
// yet written: none is lost, none counted twice.
[[maybe_unused]] bool pool_whole(const OrderedStage& stage)
{
    return stage.free.size() + stage.in_chunker + stage.unwritten.size() == stage.pool;
}

// Every chunk handed out is written or waits, in the order of its ticket,
// so the head is the next to write.
[[maybe_unused]] bool tickets_in_order(const OrderedStage& stage)
{
    return stage.written + stage.unwritten.size() == stage.handed_out &&
           (stage.unwritten.empty() || (stage.unwritten.front()->number == stage.written &&
                                         stage.unwritten.back()->number + 1 == stage.handed_out));
}

// Why nothing waits forever: the oldest unwritten chunk is being translated,
// and its worker waits for nothing (its turn to write straight out has come),
// or it is finished and a worker is writing the head. Either way it is
// written and freed, and the next one becomes the head.
[[maybe_unused]] bool head_moves_on(const OrderedStage& stage)
{
    if (stage.unwritten.empty()) return true;
    const ChunkStage head = stage.unwritten.front()->stage;
    return head == ChunkStage::TRANSLATING || (head == ChunkStage::FINISHED && stage.writing);
}

} // namespace

void add_free_chunk(OrderedStage& stage, Chunk& chunk)
{
    std::lock_guard<std::mutex> lock(stage.mutex);
    // The pool is filled before any chunk is taken.
    assert(stage.in_chunker == 0 && stage.handed_out == 0);
    chunk.stage = ChunkStage::FREE;
    stage.free.push_back(&chunk);
    ++stage.pool;
}

Chunk* take_free_chunk(OrderedStage& stage, const void* user)
{
    std::unique_lock<std::mutex> lock(stage.mutex);
    // The chunker asks for a chunk only with at most the full one it is about
    // to hand back: it never holds more than two.
    assert(stage.in_chunker <= 1);
    // With no chunk free, one is handed out and will be freed: the chunker
    // never waits for a chunk that no worker will write.
    assert(!stage.free.empty() || (!stage.unwritten.empty() && head_moves_on(stage)));
    stage.chunk_freed.wait(lock, [&stage] { return !stage.free.empty(); });
    size_t pick = stage.free.size() - 1;
    for (size_t i = 0; i < stage.free.size(); ++i)
        if (stage.free[i]->user == user) pick = i;
    Chunk* chunk = stage.free[pick];
    stage.free[pick] = stage.free.back();
    stage.free.pop_back();
    chunk->user = user;
    // A free chunk is one that was written, or never used.
    assert(chunk->stage == ChunkStage::FREE);
    chunk->stage = ChunkStage::FILLING;
    ++stage.in_chunker;
    assert(pool_whole(stage));
    return chunk;
}

void hand_out_chunk(OrderedStage& stage, Chunk& chunk)
{
    std::lock_guard<std::mutex> lock(stage.mutex);
    // Handed out once, after the chunker took and filled it; the worker that
    // hands it out translates it next.
    assert(chunk.stage == ChunkStage::FILLING && stage.in_chunker > 0);
    chunk.stage = ChunkStage::TRANSLATING;
    --stage.in_chunker;
    chunk.number = stage.handed_out++;
    stage.unwritten.push_back(&chunk);
    assert(tickets_in_order(stage) && pool_whole(stage));
}

void wait_for_turn(OrderedStage& stage, const Chunk& chunk)
{
    std::unique_lock<std::mutex> lock(stage.mutex);
    // Only a chunk being translated writes straight out, and its turn comes
    // once the head moves on to it.
    assert(chunk.stage == ChunkStage::TRANSLATING && chunk.number >= stage.written && head_moves_on(stage));
    stage.chunk_written.wait(lock, [&stage, &chunk] { return stage.written == chunk.number; });
    // One thread writes at a time: the finished chunks before this one are
    // written, and nobody writes those after it while it is unfinished.
    assert(stage.unwritten.front() == &chunk && !stage.writing && stage.writing_directly == nullptr);
    stage.writing_directly = &chunk;
}

// The head is checked and `writing` given up under one hold of the lock, so
// a chunk finished meanwhile is never left behind.
void finish_chunk(OrderedStage& stage, Chunk& chunk)
{
    std::unique_lock<std::mutex> lock(stage.mutex);
    // Finished once, by the worker it was handed out to.
    assert(chunk.stage == ChunkStage::TRANSLATING);
    chunk.stage = ChunkStage::FINISHED;
    // A chunk written straight out ends its worker's turn at writing.
    if (stage.writing_directly == &chunk) stage.writing_directly = nullptr;
    if (stage.writing) {
        // The worker writing will find this chunk when its turn comes.
        assert(head_moves_on(stage));
        return;
    }
    stage.writing = true;
    while (!stage.unwritten.empty() && stage.unwritten.front()->stage == ChunkStage::FINISHED) {
        Chunk* head = stage.unwritten.front();
        // Chunks are passed on in the order they were handed out.
        assert(head->number == stage.written && tickets_in_order(stage));
        // One thread writes at a time: no worker writes straight out while
        // this one passes on the head (that worker's unfinished chunk would be
        // the head), and the lock let only this one take up `writing`.
        assert(stage.writing_directly == nullptr);
        lock.unlock();
        stage.pass_on(stage.context, *head);
        lock.lock();
        stage.unwritten.pop_front();
        head->stage = ChunkStage::FREE;
        stage.free.push_back(head);
        ++stage.written;
        assert(tickets_in_order(stage) && pool_whole(stage));
        stage.chunk_freed.notify_one();
        stage.chunk_written.notify_all();
    }
    stage.writing = false;
    // No finished chunk is left at the head with nobody to write it.
    assert(head_moves_on(stage));
}

