#include "read_ahead.h"

#include <cstdlib>
#include <cstring>
#include <new>

// The members of a bgzip file between the file and the blocks handed out,
// in file order: member i at members[i % COUNT], its raw bytes at raw[i %
// COUNT]. Its inflated bytes go to their place in the output, in the ring
// of the read-ahead's twelve blocks (a member that runs past the ring's end
// is inflated into `wrapped` and copied to both ends).
struct MemberQueue {
    static constexpr int COUNT = 12; // 768 KiB of members raw, half of the ring inflated
    static constexpr size_t RING = sizeof ReadAhead::slots;
    enum State : uint8_t {
        WAITING,   // taken from the file, not yet inflated
        INFLATING, // on some thread
        INFLATED,
        FAILED, // damaged: `fault` says how, and the reading ends at it
    };
    struct Member {
        size_t raw_size;
        uint32_t output_size;
        uint64_t output_start; // where its bytes begin in the whole output
        uint64_t offset;       // where it begins in the file
        State state;
        MemberFault fault;
    };
    uint64_t taken = 0;        // members taken from the file
    uint64_t claimed = 0;      // members given to a thread to inflate (in order)
    uint64_t retired = 0;      // members inflated, with every one before them
    int inflating = 0;         // threads inflating a member
    uint64_t output_end = 0;   // where the next member's bytes go
    uint64_t output_ready = 0; // the end of the bytes ready in order
    bool taking_done = false;  // no more members to take: the last was damaged, or none follows
    bool stopped = false;      // no more members are claimed: the decoder has taken over, or the reading ended
    Member members[COUNT];
    MemberInflater inflater; // the reading thread's own
    uint8_t wrapped[BGZF_MEMBER_MAX];
    uint8_t raw[COUNT][BGZF_MEMBER_MAX];
};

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

// The twelve blocks as one ring of bytes.
uint8_t* ring(ReadAhead& ahead)
{
    return reinterpret_cast<uint8_t*>(ahead.slots);
}

// Inflates member `index` on the calling thread, which has claimed it.
MemberFault inflate_in_place(ReadAhead& ahead, uint64_t index, MemberInflater& inflater)
{
    MemberQueue& queue = *ahead.members;
    const MemberQueue::Member& member = queue.members[index % MemberQueue::COUNT];
    const uint8_t* raw = queue.raw[index % MemberQueue::COUNT];
    const size_t at = member.output_start % MemberQueue::RING;
    if (at + member.output_size <= MemberQueue::RING)
        return inflate_member(inflater, raw, member.raw_size, ring(ahead) + at, member.output_size);
    const MemberFault fault = inflate_member(inflater, raw, member.raw_size, queue.wrapped, member.output_size);
    if (fault != MEMBER_SOUND) return fault;
    const size_t before_end = MemberQueue::RING - at;
    memcpy(ring(ahead) + at, queue.wrapped, before_end);
    memcpy(ring(ahead), queue.wrapped + before_end, member.output_size - before_end);
    return MEMBER_SOUND;
}

// Claims the next member, when it waits to be inflated. Under the mutex.
bool claim_member(MemberQueue& queue, uint64_t* index)
{
    if (queue.stopped || queue.claimed == queue.taken) return false;
    MemberQueue::Member& member = queue.members[queue.claimed % MemberQueue::COUNT];
    if (member.state != MemberQueue::WAITING) return false;
    member.state = MemberQueue::INFLATING;
    *index = queue.claimed++;
    ++queue.inflating;
    return true;
}

// Claims the next member, inflates it outside the mutex and retires what is
// ready in order. Under the mutex (held by `lock`).
bool inflate_next(ReadAhead& ahead, std::unique_lock<std::mutex>& lock, MemberInflater& inflater)
{
    MemberQueue& queue = *ahead.members;
    uint64_t index;
    if (!claim_member(queue, &index)) return false;
    lock.unlock();
    const MemberFault fault = inflate_in_place(ahead, index, inflater);
    lock.lock();
    MemberQueue::Member& inflated = queue.members[index % MemberQueue::COUNT];
    inflated.state = fault == MEMBER_SOUND ? MemberQueue::INFLATED : MemberQueue::FAILED;
    inflated.fault = fault;
    --queue.inflating;
    while (queue.retired < queue.claimed) {
        const MemberQueue::Member& member = queue.members[queue.retired % MemberQueue::COUNT];
        if (member.state != MemberQueue::INFLATED) break;
        queue.output_ready = member.output_start + member.output_size;
        ++queue.retired;
    }
    ahead.changed.notify_all();
    return true;
}

// Takes members from the file while the queue and the ring have room for
// them. Under the mutex, released while the file is read.
void take_members(ReadAhead& ahead, std::unique_lock<std::mutex>& lock)
{
    MemberQueue& queue = *ahead.members;
    const uint64_t room_end = (ahead.emptied + ReadAhead::SLOTS) * ReadAhead::SLOT_SIZE;
    while (!queue.taking_done && queue.taken - queue.retired < MemberQueue::COUNT &&
           queue.output_end + BGZF_MEMBER_MAX <= room_end) {
        const uint64_t index = queue.taken;
        BgzfMember member;
        lock.unlock();
        const MemberRead read = take_bgzf_member(*ahead.source, &member);
        if (read == MEMBER_WHOLE) memcpy(queue.raw[index % MemberQueue::COUNT], member.raw, member.size);
        lock.lock();
        ahead.consumed = ahead.source->consumed;
        if (read == MEMBER_NONE) {
            queue.taking_done = true;
            break;
        }
        const bool whole = read == MEMBER_WHOLE;
        queue.members[index % MemberQueue::COUNT] = {
            member.size, whole ? member.inflated_size : 0, queue.output_end, member.offset,
            whole ? MemberQueue::WAITING : MemberQueue::FAILED, member.fault};
        ++queue.taken;
        if (whole)
            queue.output_end += member.inflated_size;
        else
            queue.taking_done = true;
    }
}

// Hands the file to the decoder after the last member, once no other thread
// inflates any more. Under the mutex.
void begin_decoding(ReadAhead& ahead, std::unique_lock<std::mutex>& lock)
{
    MemberQueue& queue = *ahead.members;
    queue.stopped = true;
    ahead.changed.wait(lock, [&] { return queue.inflating == 0; });
    resume_decoding(*ahead.source);
}

// next_block() on a bgzip file whose members any thread may inflate.
size_t next_shared_block(ReadAhead& ahead, const uint8_t** block)
{
    MemberQueue& queue = *ahead.members;
    std::unique_lock<std::mutex> lock(ahead.mutex);
    if (ahead.holding) {
        ++ahead.emptied;
        ahead.holding = false;
    }
    const uint64_t start = ahead.emptied * ReadAhead::SLOT_SIZE;
    uint8_t* window = ahead.slots[ahead.emptied % ReadAhead::SLOTS];
    while (!queue.stopped) {
        take_members(ahead, lock);
        if (queue.output_ready >= start + ReadAhead::SLOT_SIZE) break;
        if (queue.retired == queue.taken && queue.taking_done) {
            begin_decoding(ahead, lock);
            break;
        }
        // A damaged member ends the reading once every byte before it is out,
        // as where one thread reads the members.
        const MemberQueue::Member& next = queue.members[queue.retired % MemberQueue::COUNT];
        if (next.state == MemberQueue::FAILED) {
            fail_member(*ahead.source, next.fault, next.offset);
            queue.stopped = true;
            break;
        }
        // The next member no thread has begun is inflated here; when none
        // waits, the thread inflating the one needed is waited for.
        if (!inflate_next(ahead, lock, queue.inflater)) ahead.changed.wait(lock);
    }
    size_t size = queue.output_ready > start ? static_cast<size_t>(queue.output_ready - start) : 0;
    if (size > ReadAhead::SLOT_SIZE) size = ReadAhead::SLOT_SIZE;
    if (queue.stopped && size < ReadAhead::SLOT_SIZE) {
        // The rest of the block from the decoder, as on one thread (nothing
        // after an error).
        lock.unlock();
        const size_t got = read_bytes(*ahead.source, window + size, ReadAhead::SLOT_SIZE - size);
        lock.lock();
        ahead.consumed = ahead.source->consumed;
        size += got;
        queue.output_ready = start + size;
    }
    if (size == 0) return 0;
    ahead.holding = true;
    *block = window;
    return size;
}

} // namespace

bool start_read_ahead(ReadAhead& ahead, ByteSource& source, Decompression how)
{
    ahead.source = &source;
    ahead.holding = ahead.done = ahead.stop = false;
    ahead.filled = ahead.emptied = 0;
    ahead.consumed = source.consumed;
    ahead.threaded = false;
    const bool compressed = byte_source_compressed(source);
    if (how == DECOMPRESS_SHARED && source.bgzf && byte_source_error(source) == nullptr) {
        // Only the pages used are touched.
        auto* queue = static_cast<MemberQueue*>(malloc(sizeof(MemberQueue)));
        if (queue == nullptr) return false;
        new (queue) MemberQueue;
        if (!start_member_inflater(queue->inflater, source.use_isal ? INFLATE_FASTEST : INFLATE_ZLIB)) {
            free(queue);
            return false;
        }
        std::lock_guard<std::mutex> lock(ahead.mutex);
        ahead.members = queue;
        return true;
    }
    ahead.threaded = how == DECOMPRESS_AHEAD && compressed &&
                     start_thread(ahead.thread, fill_slots, &ahead);
    return true;
}

bool inflate_waiting_member(ReadAhead& ahead, MemberInflater& inflater)
{
    std::unique_lock<std::mutex> lock(ahead.mutex);
    return ahead.members != nullptr && inflater.ready && inflate_next(ahead, lock, inflater);
}

size_t next_block(ReadAhead& ahead, const uint8_t** block)
{
    if (ahead.members != nullptr) return next_shared_block(ahead, block);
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
    if (ahead.members != nullptr) {
        MemberQueue* queue = ahead.members;
        {
            std::unique_lock<std::mutex> lock(ahead.mutex);
            queue->stopped = true;
            ahead.changed.wait(lock, [&] { return queue->inflating == 0; });
            ahead.members = nullptr;
        }
        end_member_inflater(queue->inflater);
        queue->~MemberQueue();
        free(queue);
    }
    if (!ahead.threaded) return;
    {
        std::lock_guard<std::mutex> lock(ahead.mutex);
        ahead.stop = true;
        ahead.changed.notify_all();
    }
    join_thread(ahead.thread);
    ahead.threaded = false;
}
