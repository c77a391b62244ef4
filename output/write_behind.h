// Write-behind: an output file's bytes reach the kernel on a thread of their
// own, so that copying them into the page cache and starting their writeback
// overlap with the translation instead of adding to it. On one thread and a
// 100 MB genome the records (about 70 MB) took 60% more time to a file than
// to /dev/null, a third of it in the fsync before the file replaced the old
// one: writeback left to the end.
//
// The writer's stream copies every write into the current one of a few fixed
// buffers and hands a full one to the thread, which writes it whole and,
// every SYNC_STEP bytes, starts the writeback of what it has written, so that
// the final fsync finds little left to do. Once a write of the thread fails,
// the stream's next hand-over fails with the same errno, and the run ends as
// it does on any failed write.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "../core/huge_pages.h"
#include "../core/threads.h"

struct WriteBehind {
    // 2 MiB in all, one huge page: the writer hands over a few hundred KiB
    // of records at a time and should seldom wait for the thread.
    static constexpr int BUFFERS = 8;
    static constexpr size_t BUFFER_SIZE = size_t{256} << 10;
    static constexpr uint64_t SYNC_STEP = uint64_t{8} << 20;
    int fd = -1;
    bool start_writeback = false; // ask for writeback as the file grows (a regular file)
    HugePages pages;              // the buffers, BUFFERS x BUFFER_SIZE
    char* buffers = nullptr;
    Thread thread; // running while the stream is open

    // The stream's side: bytes in the buffer being filled (filled % BUFFERS),
    // and the first failure it has seen.
    size_t used = 0;
    int seen_error = 0;

    // Shared, under `mutex`.
    std::mutex mutex;
    std::condition_variable changed;
    size_t sizes[BUFFERS] = {};
    uint64_t filled = 0;  // buffers handed to the thread
    uint64_t written = 0; // buffers the thread is done with
    bool stop = false;
    int error = 0;        // errno of the thread's first failed write

    // The thread's side: bytes written, and up to where writeback was asked.
    uint64_t offset = 0;
    uint64_t synced = 0;
};

// Starts the thread for the open file descriptor `fd` and returns the stream
// that feeds it (unbuffered: it buffers itself); null, with nothing started,
// when the thread or the buffers cannot be had. `start_writeback` asks the
// kernel to write the file out as it grows (for a file that is synced at the
// end; harmless elsewhere).
FILE* open_write_behind(WriteBehind& behind, int fd, bool start_writeback);

// Hands over what the stream holds, waits until the thread has written
// everything and ends it. Returns the errno of the first failed write, or 0.
// The stream must be flushed first and closed after; the descriptor stays
// open.
int finish_write_behind(WriteBehind& behind);
