#include "bgzf_members.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace {

// The header as bgzip writes it: no name or comment, and one extra
// subfield, "BC", whose two bytes give the member's size less one.
constexpr size_t HEADER = 18, TRAILER = 8;
constexpr uint8_t BGZF_HEADER[] = {0x1f, 0x8b, 8, 4};
constexpr size_t BC_AT = 10;
constexpr uint8_t BC_FIELD[] = {6, 0, 'B', 'C', 2, 0};

// How each fault is told.
const char* const FAULT_REASONS[] = {
    "no fault", "corrupt data", "checksum mismatch", "length mismatch", "size mismatch", "unexpected end of file",
    "read error",
};
static_assert(sizeof FAULT_REASONS / sizeof FAULT_REASONS[0] == MEMBER_UNREADABLE + 1);

uint32_t little_endian_32(const uint8_t* bytes)
{
    return bytes[0] | static_cast<uint32_t>(bytes[1]) << 8 | static_cast<uint32_t>(bytes[2]) << 16 |
           static_cast<uint32_t>(bytes[3]) << 24;
}

// Whether bytes[0 .. count) agree with a bgzip header as far as they go.
bool begins_bgzf_header(const uint8_t* bytes, size_t count)
{
    for (size_t at = 0; at < count && at < HEADER; ++at) {
        if (at < sizeof BGZF_HEADER && bytes[at] != BGZF_HEADER[at]) return false;
        if (at >= BC_AT && at < BC_AT + sizeof BC_FIELD && bytes[at] != BC_FIELD[at - BC_AT]) return false;
    }
    return true;
}

MemberRead broken(BgzfMember* member, MemberFault fault)
{
    member->fault = fault;
    return MEMBER_BROKEN;
}

// What the decoder did with a member: how far it went and how it stopped.
struct Inflated {
    bool failed;   // the decoder refused the data
    bool ended;    // the gzip stream ended, its own checks passed
    bool overflow; // it gave more bytes than out_size
    size_t used, made;
};

// Decodes a whole member with the state into out[0 .. out_size), and then
// into one byte beyond it, which must stay empty: decoders may stop short of
// the member's end when the output is exactly full.
Inflated inflate_whole(DecoderKind kind, void* state, const uint8_t* raw, size_t size, uint8_t* out,
                       size_t out_size)
{
    Inflated result = {false, false, false, 0, 0};
    uint8_t beyond;
    for (int round = 0; round < 4 && !result.ended; ++round) {
        const bool past = result.made == out_size;
        uint8_t* to = past ? &beyond : out + result.made;
        DecodeStep step = {raw + result.used, size - result.used, to, past ? 1 : out_size - result.made, true};
        const StepResult stepped = DECODERS[kind].step(state, step);
        result.used += step.used;
        if (past && step.made > 0) {
            result.overflow = true;
            return result;
        }
        result.made += step.made;
        if (stepped == STEP_FAILED) {
            result.failed = true;
            return result;
        }
        result.ended = stepped == STEP_STREAM_END;
    }
    return result;
}

// What is wrong with a member the decoder did not take whole, told from what
// it made and the member's own trailer rather than from the decoder's words,
// so that every decoder names the same fault: bytes that agree with the
// CRC-32 are whole, so the fault lies in the length or the size.
MemberFault judge(const Inflated& inflated, const uint8_t* raw, size_t size, const uint8_t* out, size_t out_size)
{
    if (inflated.overflow) return MEMBER_LENGTH;
    const bool whole = crc32(0, out, static_cast<uInt>(inflated.made)) == little_endian_32(raw + size - TRAILER);
    if (inflated.made == out_size) return whole ? MEMBER_SIZE : MEMBER_CHECKSUM;
    return whole ? MEMBER_LENGTH : MEMBER_CORRUPT;
}

} // namespace

MemberRead take_bgzf_member(ByteSource& source, BgzfMember* member)
{
    *member = {nullptr, 0, 0, source.consumed - (source.input_end - source.input_next), MEMBER_SOUND};
    if (source.error != nullptr) return MEMBER_NONE;
    if (!look_ahead(source, HEADER)) {
        // A file that ends (or fails) within a header is cut within a member.
        const size_t left = source.input_end - source.input_next;
        if (source.error != nullptr) return broken(member, MEMBER_UNREADABLE);
        return left > 0 && begins_bgzf_header(source.input + source.input_next, left) ? broken(member, MEMBER_CUT)
                                                                                        : MEMBER_NONE;
    }
    const uint8_t* header = source.input + source.input_next;
    if (!begins_bgzf_header(header, HEADER)) return MEMBER_NONE;
    member->size = (header[16] | static_cast<size_t>(header[17]) << 8) + 1;
    if (member->size < HEADER + TRAILER) return broken(member, MEMBER_SIZE);
    // A member fits in the input block, which is as large as the largest.
    if (!look_ahead(source, member->size))
        return broken(member, source.error != nullptr ? MEMBER_UNREADABLE : MEMBER_CUT);
    member->raw = source.input + source.input_next;
    member->inflated_size = little_endian_32(member->raw + member->size - 4);
    if (member->inflated_size > BGZF_MEMBER_MAX) return broken(member, MEMBER_LENGTH);
    source.input_next += member->size;
    source.stream_ended = true;
    source.stream_output = member->inflated_size;
    return MEMBER_WHOLE;
}

void resume_decoding(ByteSource& source) { source.splitting = false; }

void fail_member(ByteSource& source, MemberFault fault, uint64_t offset)
{
    char text[sizeof source.error_text];
    const int length = snprintf(text, sizeof text, "%s in the bgzip member at offset %llu", FAULT_REASONS[fault],
                                static_cast<unsigned long long>(offset));
    // After a read error the source's message holds the system's reason.
    if (fault == MEMBER_UNREADABLE && source.error != nullptr && length > 0 &&
        static_cast<size_t>(length) < sizeof text)
        snprintf(text + length, sizeof text - static_cast<size_t>(length), " (%s)", source.error);
    memcpy(source.error_text, text, sizeof text);
    source.error = source.error_text;
}

bool start_member_inflater(MemberInflater& inflater, GzipInflater kind)
{
    inflater.kind = kind == INFLATE_FASTEST && isal_available() ? DECODER_ISAL_GZIP : DECODER_ZLIB_GZIP;
    inflater.ready = DECODERS[inflater.kind].start(inflater.decoder);
    return inflater.ready;
}

void end_member_inflater(MemberInflater& inflater)
{
    if (inflater.ready) DECODERS[inflater.kind].end(inflater.decoder);
    inflater.ready = false;
}

MemberFault inflate_member(DecoderKind kind, void* state, const uint8_t* raw, size_t size, uint8_t* out,
                           size_t out_size)
{
    if (!DECODERS[kind].reset(state)) return MEMBER_CORRUPT;
    const Inflated inflated = inflate_whole(kind, state, raw, size, out, out_size);
    if (inflated.ended && inflated.used == size && inflated.made == out_size) return MEMBER_SOUND;
    return judge(inflated, raw, size, out, out_size);
}

MemberFault inflate_member(MemberInflater& inflater, const uint8_t* raw, size_t size, uint8_t* out, size_t out_size)
{
    if (!inflater.ready) return MEMBER_CORRUPT;
    return inflate_member(inflater.kind, inflater.decoder, raw, size, out, out_size);
}
