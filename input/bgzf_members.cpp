#include "bgzf_members.h"

#include <cstring>

namespace {

uint32_t little_endian_32(const uint8_t* bytes)
{
    return bytes[0] | static_cast<uint32_t>(bytes[1]) << 8 | static_cast<uint32_t>(bytes[2]) << 16 |
           static_cast<uint32_t>(bytes[3]) << 24;
}

// Decodes a whole member with `inflater`'s state into out[0 .. out_size),
// and then into one byte beyond it, which must stay empty: decoders may stop
// short of the member's end when the output is exactly full.
bool inflate_whole(MemberInflater& inflater, const uint8_t* raw, size_t size, uint8_t* out, size_t out_size)
{
    uint8_t beyond;
    size_t used = 0, made = 0;
    bool ended = false;
    for (int round = 0; round < 4 && !ended; ++round) {
        const bool past = made == out_size;
        uint8_t* to = past ? &beyond : out + made;
        DecodeStep step = {raw + used, size - used, to, past ? 1 : out_size - made, true};
        const StepResult result = DECODERS[inflater.kind].step(inflater.decoder, step);
        if (result == STEP_FAILED || (past && step.made > 0)) return false;
        used += step.used;
        made += step.made;
        ended = result == STEP_STREAM_END;
    }
    return ended && used == size && made == out_size;
}

} // namespace

MemberRead read_bgzf_member(ByteSource& source, uint8_t* raw, size_t* size, uint32_t* inflated_size)
{
    *size = 0;
    *inflated_size = 0;
    // The header as bgzip writes it: no name or comment, and one extra
    // subfield, "BC", whose two bytes give the member's size less one.
    constexpr size_t HEADER = 18, TRAILER = 8;
    if (source.error != nullptr || !look_ahead(source, HEADER)) return MEMBER_NONE;
    const uint8_t* header = source.input + source.input_next;
    static const uint8_t BGZF_HEADER[] = {0x1f, 0x8b, 8, 4};
    static const uint8_t BC_FIELD[] = {6, 0, 'B', 'C', 2, 0};
    if (memcmp(header, BGZF_HEADER, sizeof BGZF_HEADER) != 0 ||
        memcmp(header + 10, BC_FIELD, sizeof BC_FIELD) != 0)
        return MEMBER_NONE;
    const size_t length = (header[16] | static_cast<size_t>(header[17]) << 8) + 1;
    if (length < HEADER + TRAILER) return MEMBER_NONE;
    while (*size < length) {
        fill_input(source);
        const size_t available = source.input_end - source.input_next;
        if (available == 0) return MEMBER_CUT;
        const size_t n = available < length - *size ? available : length - *size;
        memcpy(raw + *size, source.input + source.input_next, n);
        source.input_next += n;
        *size += n;
    }
    *inflated_size = little_endian_32(raw + length - 4);
    return MEMBER_WHOLE;
}

void resume_decoding(ByteSource& source, bool after_member, uint32_t last_output,
                     size_t (*replay)(void* context, uint8_t* into, size_t count), void* replay_context,
                     uint64_t replay_size, uint8_t* spare)
{
    if (after_member) {
        source.stream_ended = true;
        source.stream_output = last_output;
    }
    // The members come before what is left of the input block.
    source.kept_size = source.input_end - source.input_next;
    memcpy(spare, source.input + source.input_next, source.kept_size);
    source.kept = spare;
    source.replay_offset = source.consumed - source.kept_size - replay_size;
    source.input_next = source.input_end = 0;
    source.replaying = true;
    source.replay = replay_size > 0 ? replay : nullptr;
    source.replay_context = replay_context;
    source.file_ended = source.at_eof;
    source.at_eof = false;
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

bool inflate_member(MemberInflater& inflater, const uint8_t* raw, size_t size, uint8_t* out, size_t out_size)
{
    const Decoder& decoder = DECODERS[inflater.kind];
    return inflater.ready && decoder.reset(inflater.decoder) && inflate_whole(inflater, raw, size, out, out_size);
}
