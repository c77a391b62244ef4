#include "ordered_writer.h"

#include <fcntl.h>

#include <cassert>
#include <cerrno>
#include <cstring>

namespace {

// Every so many bytes the kernel is asked to start writing the file out, so
// that the sync before it replaces the old file finds little left to do.
constexpr uint64_t WRITEBACK_STEP = uint64_t{8} << 20;

// Writes to the output, or with `cds` to the coding sequences' file.
void write_output(OrderedWriter& writer, const char* bytes, size_t size, bool cds = false)
{
    if (size == 0 || writer.failed.load()) return;
    FILE* const stream = cds ? writer.cds_output : writer.output;
    uint64_t& offset = cds ? writer.cds_offset : writer.offset;
    uint64_t& synced = cds ? writer.cds_synced : writer.synced;
    if (fwrite(bytes, 1, size, stream) != size) {
        (cds ? writer.cds_error : writer.output_error) = errno != 0 ? errno : EIO;
        writer.failed.store(true);
        return;
    }
    offset += size;
    if (offset - synced >= WRITEBACK_STEP && fflush(stream) == 0) {
        // Only a start; where it does not apply (a pipe, a device) it fails
        // harmlessly, and errors show in the final sync.
        sync_file_range(fileno(stream), static_cast<off64_t>(synced), static_cast<off64_t>(offset - synced),
                        SYNC_FILE_RANGE_WRITE);
        synced = offset;
    }
}

// The checks below (assert) are made with the writer's lock held, on the
// state it guards.

// Every chunk of the pool is free, with the chunker, or handed out and not
// yet written: none is lost, none counted twice.
[[maybe_unused]] bool pool_whole(const OrderedWriter& writer)
{
    return writer.free.size() + writer.in_chunker + writer.unwritten.size() == writer.pool;
}

// Every chunk handed out is written or waits, in the order of its ticket,
// so the head is the next to write.
[[maybe_unused]] bool tickets_in_order(const OrderedWriter& writer)
{
    return writer.written + writer.unwritten.size() == writer.handed_out &&
           (writer.unwritten.empty() || (writer.unwritten.front()->number == writer.written &&
                                         writer.unwritten.back()->number + 1 == writer.handed_out));
}

// Why nothing waits forever: the oldest unwritten chunk is being translated,
// and its worker waits for nothing (its turn to write straight out has come),
// or it is finished and a worker is writing the head. Either way it is
// written and freed, and the next one becomes the head.
[[maybe_unused]] bool head_moves_on(const OrderedWriter& writer)
{
    if (writer.unwritten.empty()) return true;
    const ChunkStage head = writer.unwritten.front()->stage;
    return head == ChunkStage::TRANSLATING || (head == ChunkStage::FINISHED && writer.writing);
}

// Waits until every chunk before `chunk` is written; from then on its
// worker alone writes, straight out, until it finishes the chunk.
void wait_for_turn(OrderedWriter& writer, const Chunk& chunk)
{
    std::unique_lock<std::mutex> lock(writer.mutex);
    // Only a chunk being translated writes straight out, and its turn comes
    // once the head moves on to it.
    assert(chunk.stage == ChunkStage::TRANSLATING && chunk.number >= writer.written && head_moves_on(writer));
    writer.chunk_written.wait(lock, [&writer, &chunk] { return writer.written == chunk.number; });
    // One thread writes at a time: the finished chunks before this one are
    // written, and nobody writes those after it while it is unfinished.
    assert(writer.unwritten.front() == &chunk && !writer.writing && writer.writing_directly == nullptr);
    writer.writing_directly = &chunk;
}

} // namespace

void add_free_chunk(OrderedWriter& writer, Chunk& chunk)
{
    std::lock_guard<std::mutex> lock(writer.mutex);
    // The pool is filled before any chunk is taken.
    assert(writer.in_chunker == 0 && writer.handed_out == 0);
    chunk.stage = ChunkStage::FREE;
    writer.free.push_back(&chunk);
    ++writer.pool;
}

Chunk* take_free_chunk(OrderedWriter& writer, const void* user)
{
    std::unique_lock<std::mutex> lock(writer.mutex);
    // The chunker asks for a chunk only with at most the full one it is about
    // to hand back: it never holds more than two.
    assert(writer.in_chunker <= 1);
    // With no chunk free, one is handed out and will be freed: the chunker
    // never waits for a chunk that no worker will write.
    assert(!writer.free.empty() || (!writer.unwritten.empty() && head_moves_on(writer)));
    writer.chunk_freed.wait(lock, [&writer] { return !writer.free.empty(); });
    size_t pick = writer.free.size() - 1;
    for (size_t i = 0; i < writer.free.size(); ++i)
        if (writer.free[i]->user == user) pick = i;
    Chunk* chunk = writer.free[pick];
    writer.free[pick] = writer.free.back();
    writer.free.pop_back();
    chunk->user = user;
    // A free chunk is one that was written, or never used.
    assert(chunk->stage == ChunkStage::FREE);
    chunk->stage = ChunkStage::FILLING;
    ++writer.in_chunker;
    assert(pool_whole(writer));
    return chunk;
}

void hand_out_chunk(OrderedWriter& writer, Chunk& chunk)
{
    std::lock_guard<std::mutex> lock(writer.mutex);
    // Handed out once, after the chunker took and filled it; the worker that
    // hands it out translates it next.
    assert(chunk.stage == ChunkStage::FILLING && writer.in_chunker > 0);
    chunk.stage = ChunkStage::TRANSLATING;
    --writer.in_chunker;
    chunk.number = writer.handed_out++;
    writer.unwritten.push_back(&chunk);
    assert(tickets_in_order(writer) && pool_whole(writer));
}

// The head is checked and `writing` given up under one hold of the lock, so
// a chunk finished meanwhile is never left behind.
void finish_chunk(OrderedWriter& writer, Chunk& chunk)
{
    std::unique_lock<std::mutex> lock(writer.mutex);
    // Finished once, by the worker it was handed out to.
    assert(chunk.stage == ChunkStage::TRANSLATING);
    chunk.stage = ChunkStage::FINISHED;
    // A chunk written straight out ends its worker's turn at writing.
    if (writer.writing_directly == &chunk) writer.writing_directly = nullptr;
    if (writer.writing) {
        // The worker writing will find this chunk when its turn comes.
        assert(head_moves_on(writer));
        return;
    }
    writer.writing = true;
    while (!writer.unwritten.empty() && writer.unwritten.front()->stage == ChunkStage::FINISHED) {
        Chunk* head = writer.unwritten.front();
        // Chunks are written in the order they were handed out.
        assert(head->number == writer.written && tickets_in_order(writer));
        // One thread writes at a time: no worker writes straight out while
        // this one writes the head (that worker's unfinished chunk would be
        // the head), and the lock let only this one take up `writing`.
        assert(writer.writing_directly == nullptr);
        lock.unlock();
        write_output(writer, head->output, head->output_used);
        write_output(writer, head->cds_output, head->cds_used, true);
        // After a failed write the run ends, as on one thread, with the
        // messages up to it.
        if (!writer.failed.load()) tell_chunk_stretches(writer.stretch_first, *head, stderr);
        writer.proteins.fetch_add(head->proteins);
        lock.lock();
        writer.long_regions += head->long_regions;
        writer.unwritten.pop_front();
        head->stage = ChunkStage::FREE;
        writer.free.push_back(head);
        ++writer.written;
        assert(tickets_in_order(writer) && pool_whole(writer));
        writer.chunk_freed.notify_one();
        writer.chunk_written.notify_all();
    }
    writer.writing = false;
    // No finished chunk is left at the head with nobody to write it.
    assert(head_moves_on(writer));
}

int drain_into_chunk(OrderedWriter& writer, Chunk& chunk, const char* bytes, size_t size, bool cds)
{
    char* const room = cds ? chunk.cds_output : chunk.output;
    size_t& used = cds ? chunk.cds_used : chunk.output_used;
    if (!chunk.writes_directly && used + size > (cds ? CHUNK_CDS_BYTES : CHUNK_OUTPUT_BYTES)) {
        // Every chunk before is written to both files: both go straight
        // out from here on.
        wait_for_turn(writer, chunk);
        write_output(writer, chunk.output, chunk.output_used);
        write_output(writer, chunk.cds_output, chunk.cds_used, true);
        chunk.output_used = 0;
        chunk.cds_used = 0;
        chunk.writes_directly = true;
    }
    if (chunk.writes_directly) {
        write_output(writer, bytes, size, cds);
    } else {
        memcpy(room + used, bytes, size);
        used += size;
    }
    return 0;
}
