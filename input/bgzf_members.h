// bgzip members read whole from a byte source (byte_source.h) and inflated
// apart from each other, on any thread: the size of each is in its header.
// The read-ahead thread and the workers inflate them side by side; the byte
// source's own decoder takes over where a member cannot be inflated so, and
// finds what is wrong with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_source.h"

enum MemberRead {
    MEMBER_WHOLE, // a whole member
    MEMBER_CUT,   // the file ended (or failed) within the member
    MEMBER_NONE,  // the next bytes begin no member written by bgzip, or there are none: nothing taken
};

// Takes the next member of a bgzip file from the file into raw[0 ..
// BGZF_MEMBER_MAX), unread: *size gets its size in bytes and, for a whole
// member, *inflated_size the size its trailer gives. From the first call on
// read_bytes() may not be called until resume_decoding() has been.
MemberRead read_bgzf_member(ByteSource& source, uint8_t* raw, size_t* size, uint32_t* inflated_size);

// Hands the file back to read_bytes() after members taken with
// read_bgzf_member(), as if it had decoded them itself: `after_member` when
// it resumes after a member that gave `last_output` bytes (else it begins the
// file's first member). `replay` first gives back the `replay_size` bytes of
// members taken that it is to decode itself, copying up to `count` of them
// `into` at each call; `spare` (INPUT_SIZE bytes) keeps meanwhile the bytes
// read from the file but not yet taken. The decoder then reads the file in
// the same blocks as if it had read every byte itself, so that it finds
// damage at the same place.
void resume_decoding(ByteSource& source, bool after_member, uint32_t last_output,
                     size_t (*replay)(void* context, uint8_t* into, size_t count), void* replay_context,
                     uint64_t replay_size, uint8_t* spare);

// Inflates one gzip member whole, on whichever thread has it: its own
// decoder state, set up by start_member_inflater() and freed by
// end_member_inflater().
struct MemberInflater {
    DecoderKind kind;
    bool ready;
    alignas(16) unsigned char decoder[DECODER_STATE_SIZE];
};

bool start_member_inflater(MemberInflater& inflater, GzipInflater kind = INFLATE_FASTEST);

void end_member_inflater(MemberInflater& inflater);

// Inflates the gzip member raw[0 .. size) into out[0 .. out_size). True when
// it ends exactly at the end of `raw`, gives exactly out_size bytes and its
// checksum and length agree; otherwise the decoder reading the file decides
// what the member holds and what is wrong with it.
bool inflate_member(MemberInflater& inflater, const uint8_t* raw, size_t size, uint8_t* out, size_t out_size);
