#include "read_ahead.h"

namespace {

// The second thread: fills every free slot in turn until the source ends or
// the reading thread stops it.
void* fill_slots(void* argument)
{
    ReadAhead& ahead = *static_cast<ReadAhead*>(argument);
    for (;;) {
        int slot;
        {
            std::unique_lock<std::mutex> lock(ahead.mutex);
            ahead.changed.wait(lock, [&] { return ahead.stop || ahead.filled - ahead.emptied < ReadAhead::SLOTS; });
            if (ahead.stop) return nullptr;
            slot = static_cast<int>(ahead.filled % ReadAhead::SLOTS);
        }
        const size_t size = read_bytes(*ahead.source, ahead.slots[slot], ReadAhead::SLOT_SIZE);
        std::lock_guard<std::mutex> lock(ahead.mutex);
        ahead.consumed = ahead.source->consumed;
        if (size == 0) {
            ahead.done = true;
            ahead.changed.notify_all();
            return nullptr;
        }
        ahead.sizes[slot] = size;
        ++ahead.filled;
        ahead.changed.notify_all();
    }
}

} // namespace

void start_read_ahead(ReadAhead& ahead, ByteSource& source, bool threaded)
{
    ahead.source = &source;
    ahead.holding = ahead.done = ahead.stop = false;
    ahead.filled = ahead.emptied = 0;
    ahead.consumed = source.consumed;
    ahead.threaded = threaded && pthread_create(&ahead.thread, nullptr, fill_slots, &ahead) == 0;
}

size_t next_block(ReadAhead& ahead, const uint8_t** block)
{
    if (!ahead.threaded) {
        const size_t size = read_bytes(*ahead.source, ahead.slots[0], ReadAhead::SLOT_SIZE);
        ahead.consumed = ahead.source->consumed;
        *block = ahead.slots[0];
        return size;
    }
    std::unique_lock<std::mutex> lock(ahead.mutex);
    if (ahead.holding) {
        ++ahead.emptied;
        ahead.holding = false;
        ahead.changed.notify_all();
    }
    ahead.changed.wait(lock, [&] { return ahead.filled > ahead.emptied || ahead.done; });
    if (ahead.filled == ahead.emptied) return 0;
    const int slot = static_cast<int>(ahead.emptied % ReadAhead::SLOTS);
    ahead.holding = true;
    *block = ahead.slots[slot];
    return ahead.sizes[slot];
}

uint64_t read_ahead_consumed(const ReadAhead& ahead)
{
    std::lock_guard<std::mutex> lock(ahead.mutex);
    return ahead.consumed;
}

void stop_read_ahead(ReadAhead& ahead)
{
    if (!ahead.threaded) return;
    {
        std::lock_guard<std::mutex> lock(ahead.mutex);
        ahead.stop = true;
        ahead.changed.notify_all();
    }
    pthread_join(ahead.thread, nullptr);
    ahead.threaded = false;
}
