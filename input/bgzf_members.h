// bgzip members read whole from a byte source (byte_source.h) and inflated
// apart from each other, on any thread: the size of each is in its header.
// The byte source reads a bgzip file so itself, one member after another,
// and at -j N the read-ahead thread and the workers inflate them side by
// side (read_ahead.h). Either way a member is checked whole before any of
// its bytes is used, and a damaged one ends the reading with the same
// message, naming the member by its offset in the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_source.h"

// What is wrong with a member, if anything.
enum MemberFault {
    MEMBER_SOUND,
    MEMBER_CORRUPT,   // its deflate data cannot be inflated
    MEMBER_CHECKSUM,  // it inflates, but not to its trailer's CRC-32
    MEMBER_LENGTH,    // it inflates to another length than its trailer gives, or the trailer gives over 64 KiB
    MEMBER_SIZE,      // its data does not end where its header's size does
    MEMBER_CUT,       // the file ends within it
    MEMBER_UNREADABLE, // reading the file failed within it
};

enum MemberRead {
    MEMBER_WHOLE,  // a whole member, its trailer's length within BGZF_MEMBER_MAX
    MEMBER_BROKEN, // a member damaged before any inflating (cut, unreadable, impossible size or length)
    MEMBER_NONE,   // the next bytes begin no member written by bgzip, or there are none: nothing taken
};

struct BgzfMember {
    const uint8_t* raw;     // the member, in the source's input block until the source reads on
    size_t size;            // its size in bytes, as its header gives it
    uint32_t inflated_size; // the length its trailer gives
    uint64_t offset;        // the file offset of its first byte
    MemberFault fault;      // for MEMBER_BROKEN
};

// Takes the next member of a bgzip file from the source's input block,
// unread. The member counts as a gzip stream that the source has read (its
// length is the stream's output), so that after resume_decoding() the
// decoder goes on after it. From the first call on read_bytes() may not be
// called until resume_decoding() has been.
MemberRead take_bgzf_member(ByteSource& source, BgzfMember* member);

// Hands the file back to read_bytes()'s own decoder once the next bytes are
// not a bgzip member (MEMBER_NONE): it goes on after the last member taken,
// or at the file's start when none was, as after any gzip stream. Members
// are not taken again from that source.
void resume_decoding(ByteSource& source);

// Ends the source's reading with the error of the member at `offset`:
// "REASON in the bgzip member at offset N", with the system's reason after a
// read error. It replaces any error that reading the member has set.
void fail_member(ByteSource& source, MemberFault fault, uint64_t offset);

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

// Inflates the gzip member raw[0 .. size) into out[0 .. out_size), where
// out_size is its trailer's length (at most BGZF_MEMBER_MAX), with the
// decoder state `state` of kind `kind` (reset first). MEMBER_SOUND when it
// ends exactly at the end of `raw`, gives exactly out_size bytes and its
// checksum agrees; otherwise what is wrong, the same whichever decoder reads
// it. Nothing beyond out[out_size) is written.
MemberFault inflate_member(DecoderKind kind, void* state, const uint8_t* raw, size_t size, uint8_t* out,
                           size_t out_size);
MemberFault inflate_member(MemberInflater& inflater, const uint8_t* raw, size_t size, uint8_t* out, size_t out_size);
