// Read-ahead: decompression on a second thread, so that it overlaps with the
// work done on the bytes instead of adding to it (inflate_bench: gzip with a
// translation stand-in behind it runs about 1.6 times as fast this way).
//
// The thread fills a ring of twelve fixed blocks from a ByteSource; the
// reading thread takes them in order and holds one at a time. Without a
// thread (not asked for, as by the thread pipeline, whose workers decompress
// in turn; or none could be started) the same calls read each block on the
// caller's thread.
//
// The thread pipeline's workers share the inflating of a bgzip file instead
// (DECOMPRESS_SHARED): the reading thread only takes the next members from
// the file, whole, and any thread that calls inflate_waiting_member()
// inflates one, outside the reader's turn, into a ring of the same twelve
// blocks where its bytes belong; the reading thread inflates a member itself
// only when no other thread has taken it yet. The blocks handed out are the
// same as on one thread. A damaged member ends the reading once every byte
// before it is handed out, with the same message as where the ByteSource
// reads the members itself (bgzf_members.h); what follows the last member
// bgzip wrote goes to the ByteSource's own decoder.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "../core/threads.h"
#include "bgzf_members.h"

enum Decompression {
    DECOMPRESS_AHEAD,  // on a thread of its own, when one can be started
    DECOMPRESS_SHARED, // on the thread that asks for the next block, but bgzip members on any
                       // thread that offers (inflate_waiting_member)
};

struct MemberQueue;

struct ReadAhead {
    static constexpr int SLOTS = 12; // 1.5 MiB, touched only where the input is compressed
    static constexpr size_t SLOT_SIZE = 1 << 17; // 128 KiB: fewer hand-overs than 64 KiB, gzip read faster
    ByteSource* source;
    bool threaded;
    bool holding;           // the reading thread holds the block emptied % SLOTS
    bool done;              // the source gave its last block (or an error)
    bool stop;              // the reading thread wants no more blocks
    uint64_t filled;        // blocks handed over so far
    uint64_t emptied;       // blocks given back so far
    uint64_t consumed;      // the source's file bytes read, as of the last block handed over
    MemberQueue* members = nullptr; // bgzip members being inflated (DECOMPRESS_SHARED)
    Thread thread;
    mutable std::mutex mutex;
    std::condition_variable changed;
    size_t sizes[SLOTS];
    uint8_t slots[SLOTS][SLOT_SIZE];
};

// Starts handing out the bytes of `source`, which must be open, decompressed
// as `how` says. False when the memory for shared inflating cannot be had.
bool start_read_ahead(ReadAhead& ahead, ByteSource& source, Decompression how);

// Gives back the block handed out last and hands out the next: *block gets
// its start, the return value its length, valid until the next call. 0 at
// the end of the input or on an error; then byte_source_error() of the
// source may be read.
size_t next_block(ReadAhead& ahead, const uint8_t** block);

// The file bytes read so far, safe to ask while the thread runs.
uint64_t read_ahead_consumed(const ReadAhead& ahead);

// With DECOMPRESS_SHARED on a bgzip file, inflates the oldest member the
// reading thread has taken and no thread has begun, with `inflater`; any
// thread may call it at any time. False when no member waits.
bool inflate_waiting_member(ReadAhead& ahead, MemberInflater& inflater);

// Ends the thread, after the read it may be in has returned, or waits for
// the members being inflated.
void stop_read_ahead(ReadAhead& ahead);
