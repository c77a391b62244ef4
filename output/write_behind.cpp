/*
 * A stream made by fopencookie copies each write into a ring of BUFFERS buffers, and write_buffers
 * writes them out on its own thread in the order they were handed over. `filled` and `written`
 * only grow, and the slot of either is its value mod BUFFERS. hand_over keeps filled - written
 * below BUFFERS, so the stream never copies into a slot the thread still holds. `used` and
 * `seen_error` belong to the stream and `offset` and `synced` to the thread, so neither takes the
 * lock. finish_write_behind must come after the last write.
 */
#include "write_behind.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t BUFFER_BYTES = WriteBehind::BUFFERS * WriteBehind::BUFFER_SIZE;
// 8 buffers of 256 KiB make 2 MiB, which must fill whole huge pages.
static_assert(BUFFER_BYTES % HUGE_PAGE == 0);

// Writes all `size` bytes; 0 or the errno of the failure.
int write_all(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t done = write(fd, bytes, size);
        if (done < 0 && errno == EINTR) continue;
        // A write that returns 0, or fails with errno still 0, counts as EIO so that the loop
        // cannot spin forever.
        if (done <= 0) return done < 0 && errno != 0 ? errno : EIO;
        bytes += done;
        size -= static_cast<size_t>(done);
    }
    return 0;
}

void* write_buffers(void* argument)
{
    WriteBehind& behind = *static_cast<WriteBehind*>(argument);
    for (;;) {
        int slot;
        size_t size;
        bool failed;
        {
            std::unique_lock<std::mutex> lock(behind.mutex);
            behind.changed.wait(lock, [&] { return behind.stop || behind.written < behind.filled; });
            // Once stopped, the thread still writes every buffer already handed over, and returns
            // only when none is left.
            if (behind.written == behind.filled) return nullptr;
            // For example, written = 9 with 8 buffers gives slot 1.
            slot = static_cast<int>(behind.written % WriteBehind::BUFFERS);
            size = behind.sizes[slot];
            failed = behind.error != 0;
        }
        // After a failure the rest is only given back: the run is ending.
        const int error = failed ? 0 : write_all(behind.fd, behind.buffers + slot * WriteBehind::BUFFER_SIZE, size);
        behind.offset += size;
        // SYNC_STEP is 8 MiB, so writeback is asked for about every 32 full buffers.
        if (error == 0 && behind.start_writeback && behind.offset - behind.synced >= WriteBehind::SYNC_STEP) {
            // Only starts the writeback; errors show in the final fsync.
            sync_file_range(behind.fd, static_cast<off64_t>(behind.synced),
                            static_cast<off64_t>(behind.offset - behind.synced), SYNC_FILE_RANGE_WRITE);
            behind.synced = behind.offset;
        }
        std::lock_guard<std::mutex> lock(behind.mutex);
        if (error != 0 && behind.error == 0) behind.error = error;
        // Counted only after the write, so the stream cannot refill this slot while its bytes are
        // still going out.
        ++behind.written;
        behind.changed.notify_all();
    }
}

// Hands the buffer being filled to the thread and waits for a free one;
// false (with seen_error set) once the thread has failed.
bool hand_over(WriteBehind& behind)
{
    std::unique_lock<std::mutex> lock(behind.mutex);
    behind.sizes[behind.filled % WriteBehind::BUFFERS] = behind.used;
    ++behind.filled;
    behind.used = 0;
    behind.changed.notify_all();
    // For example, filled = 9 and written = 1 leaves 8 in flight, which is not below 8, so the
    // stream waits until slot 9 mod 8 = 1 is free.
    behind.changed.wait(lock, [&] { return behind.filled - behind.written < WriteBehind::BUFFERS; });
    behind.seen_error = behind.error;
    return behind.seen_error == 0;
}

ssize_t write_to_buffers(void* cookie, const char* bytes, size_t size)
{
    WriteBehind& behind = *static_cast<WriteBehind*>(cookie);
    const size_t total = size;
    // After a failure nothing more is copied, and every later write fails with the same errno.
    while (behind.seen_error == 0 && size > 0) {
        char* buffer = behind.buffers + (behind.filled % WriteBehind::BUFFERS) * WriteBehind::BUFFER_SIZE;
        const size_t room = WriteBehind::BUFFER_SIZE - behind.used;
        const size_t n = size < room ? size : room;
        memcpy(buffer + behind.used, bytes, n);
        behind.used += n;
        bytes += n;
        size -= n;
        // Its result is not checked here: the seen_error it sets ends the loop.
        if (behind.used == WriteBehind::BUFFER_SIZE) hand_over(behind);
    }
    if (behind.seen_error == 0) return static_cast<ssize_t>(total);
    // A cookie stream takes 0, not -1, as a failed write.
    errno = behind.seen_error;
    return 0;
}

void unmap(WriteBehind& behind)
{
    unmap_huge_pages(behind.pages);
    behind.buffers = nullptr;
}

} // namespace

FILE* open_write_behind(WriteBehind& behind, int fd, bool start_writeback)
{
    behind.fd = fd;
    behind.start_writeback = start_writeback;
    behind.used = behind.offset = behind.synced = behind.filled = behind.written = 0;
    behind.seen_error = behind.error = 0;
    behind.stop = false;
    if (!map_huge_pages(behind.pages, BUFFER_BYTES)) return nullptr;
    behind.buffers = behind.pages.memory;
    FILE* stream = fopencookie(&behind, "w", cookie_io_functions_t{nullptr, write_to_buffers, nullptr, nullptr});
    if (stream == nullptr) {
        unmap(behind);
        return nullptr;
    }
    // Unbuffered, so each write reaches write_to_buffers at once and is not copied twice.
    setvbuf(stream, nullptr, _IONBF, 0);
    if (!start_thread(behind.thread, write_buffers, &behind)) {
        fclose(stream);
        unmap(behind);
        return nullptr;
    }
    return stream;
}

int finish_write_behind(WriteBehind& behind)
{
    // No thread means the stream was never opened, so there is nothing to finish.
    if (!behind.thread.running) return 0;
    // A partly filled buffer goes out too, unless a failure has already ended the run.
    if (behind.used > 0 && behind.seen_error == 0) hand_over(behind);
    {
        std::lock_guard<std::mutex> lock(behind.mutex);
        behind.stop = true;
        behind.changed.notify_all();
    }
    join_thread(behind.thread);
    unmap(behind);
    return behind.error;
}
