#include "ordered_writer.h"

#include <fcntl.h>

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

void wait_for_turn(OrderedWriter& writer, uint64_t number)
{
    std::unique_lock<std::mutex> lock(writer.mutex);
    writer.chunk_written.wait(lock, [&writer, number] { return writer.written == number; });
}

} // namespace

Chunk* take_free_chunk(OrderedWriter& writer, const void* user)
{
    std::unique_lock<std::mutex> lock(writer.mutex);
    writer.chunk_freed.wait(lock, [&writer] { return !writer.free.empty(); });
    size_t pick = writer.free.size() - 1;
    for (size_t i = 0; i < writer.free.size(); ++i)
        if (writer.free[i]->user == user) pick = i;
    Chunk* chunk = writer.free[pick];
    writer.free[pick] = writer.free.back();
    writer.free.pop_back();
    chunk->user = user;
    return chunk;
}

void hand_out_chunk(OrderedWriter& writer, Chunk& chunk)
{
    std::lock_guard<std::mutex> lock(writer.mutex);
    chunk.number = writer.handed_out++;
    writer.unwritten.push_back(&chunk);
}

// The head is checked and `writing` given up under one hold of the lock, so
// a chunk finished meanwhile is never left behind.
void finish_chunk(OrderedWriter& writer, Chunk& chunk)
{
    std::unique_lock<std::mutex> lock(writer.mutex);
    chunk.done = true;
    if (writer.writing) return;
    writer.writing = true;
    while (!writer.unwritten.empty() && writer.unwritten.front()->done) {
        Chunk* head = writer.unwritten.front();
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
        writer.free.push_back(head);
        ++writer.written;
        writer.chunk_freed.notify_one();
        writer.chunk_written.notify_all();
    }
    writer.writing = false;
}

int drain_into_chunk(OrderedWriter& writer, Chunk& chunk, const char* bytes, size_t size, bool cds)
{
    char* const room = cds ? chunk.cds_output : chunk.output;
    size_t& used = cds ? chunk.cds_used : chunk.output_used;
    if (!chunk.writes_directly && used + size > (cds ? CHUNK_CDS_BYTES : CHUNK_OUTPUT_BYTES)) {
        // Every chunk before is written to both files: both go straight
        // out from here on.
        wait_for_turn(writer, chunk.number);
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
