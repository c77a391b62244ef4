#include "byte_source.h"

#include <bzlib.h>
#include <cerrno>
#include <cstring>
#include <lzma.h>
#include <new>
#include <zlib.h>
#include <zstd.h>

#if defined(ORFWEIGH_HAVE_ISAL)
#include <isa-l/igzip_lib.h>
#endif

namespace {

static_assert(sizeof(z_stream) <= ByteSource::DECODER_SIZE && sizeof(bz_stream) <= ByteSource::DECODER_SIZE &&
              sizeof(lzma_stream) <= ByteSource::DECODER_SIZE);
#if defined(ORFWEIGH_HAVE_ISAL)
static_assert(sizeof(inflate_state) <= ByteSource::DECODER_SIZE && alignof(inflate_state) <= 16);
#endif

template <class State> State& decoder(ByteSource& source) { return *std::launder(reinterpret_cast<State*>(source.decoder)); }

struct ZstdState {
    ZSTD_DCtx* context;
    size_t hint; // ZSTD_decompressStream's last answer: 0 once a frame is wholly out
};

void fail(ByteSource& source, const char* reason, const char* detail = nullptr)
{
    if (source.error != nullptr) return;
    if (detail != nullptr && *detail != 0)
        snprintf(source.error_text, sizeof source.error_text, "%s (%s)", reason, detail);
    else
        snprintf(source.error_text, sizeof source.error_text, "%s", reason);
    source.error = source.error_text;
}

// The next input block when the decoder takes over from read_bgzf_member():
// the bytes taken ahead of it, then the file's, in blocks that end where
// they would have had the decoder read the file from its start.
void replay_input(ByteSource& source)
{
    const size_t want = ByteSource::INPUT_SIZE - source.replay_offset % ByteSource::INPUT_SIZE;
    size_t have = 0;
    if (source.replay != nullptr) {
        have = source.replay(source.replay_context, source.input, want);
        if (have < want) source.replay = nullptr;
    }
    const size_t from_kept = source.kept_size < want - have ? source.kept_size : want - have;
    memcpy(source.input + have, source.kept, from_kept);
    source.kept += from_kept;
    source.kept_size -= from_kept;
    have += from_kept;
    if (source.replay == nullptr && source.kept_size == 0) {
        source.replaying = false;
        source.at_eof = source.file_ended;
        if (have < want && !source.at_eof) {
            errno = 0;
            const size_t got = fread(source.input + have, 1, want - have, source.file);
            source.consumed += got;
            if (got < want - have) {
                source.at_eof = true;
                if (ferror(source.file)) fail(source, strerror(errno != 0 ? errno : EIO));
            }
            have += got;
        }
    }
    source.replay_offset += have;
    source.input_next = 0;
    source.input_end = have;
}

// Reads the next input block once the last is used up; sets at_eof at the
// end of the file.
void fill_input(ByteSource& source)
{
    if (source.input_next < source.input_end) return;
    if (source.replaying) {
        replay_input(source);
        return;
    }
    if (source.at_eof) return;
    errno = 0;
    const size_t got = fread(source.input, 1, ByteSource::INPUT_SIZE, source.file);
    source.consumed += got;
    source.input_next = 0;
    source.input_end = got;
    if (got < ByteSource::INPUT_SIZE) {
        source.at_eof = true;
        if (ferror(source.file)) fail(source, strerror(errno != 0 ? errno : EIO));
    }
}

// How one call of a decoder went: `used` input bytes taken, `made` output
// bytes given.
enum StepResult { STEP_GOING, STEP_STREAM_END, STEP_FAILED };

StepResult zlib_step(ByteSource& source, const uint8_t* in, size_t in_length, uint8_t* out, size_t out_length,
                     size_t& used, size_t& made)
{
    z_stream& stream = decoder<z_stream>(source);
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = static_cast<uInt>(in_length);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(out_length);
    const int status = inflate(&stream, Z_NO_FLUSH);
    used = in_length - stream.avail_in;
    made = out_length - stream.avail_out;
    if (status == Z_STREAM_END) return STEP_STREAM_END;
    if (status == Z_OK || status == Z_BUF_ERROR) return STEP_GOING; // Z_BUF_ERROR: no progress possible yet
    fail(source, status == Z_MEM_ERROR ? "out of memory" : "invalid compressed data", stream.msg);
    return STEP_FAILED;
}

#if defined(ORFWEIGH_HAVE_ISAL)
const char* isal_reason(int status)
{
    switch (status) {
    case ISAL_INVALID_WRAPPER: return "incorrect header";
    case ISAL_UNSUPPORTED_METHOD: return "unknown compression method";
    case ISAL_INCORRECT_CHECKSUM: return "incorrect checksum";
    default: return "invalid deflate data";
    }
}

StepResult isal_step(ByteSource& source, const uint8_t* in, size_t in_length, uint8_t* out, size_t out_length,
                     size_t& used, size_t& made)
{
    inflate_state& state = decoder<inflate_state>(source);
    state.next_in = const_cast<uint8_t*>(in);
    state.avail_in = static_cast<uint32_t>(in_length);
    state.next_out = out;
    state.avail_out = static_cast<uint32_t>(out_length);
    const int status = isal_inflate(&state);
    used = in_length - state.avail_in;
    made = out_length - state.avail_out;
    if (status < 0) {
        fail(source, "invalid compressed data", isal_reason(status));
        return STEP_FAILED;
    }
    return state.block_state == ISAL_BLOCK_FINISH ? STEP_STREAM_END : STEP_GOING;
}
#endif

StepResult bzip2_step(ByteSource& source, const uint8_t* in, size_t in_length, uint8_t* out, size_t out_length,
                      size_t& used, size_t& made)
{
    bz_stream& stream = decoder<bz_stream>(source);
    stream.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(in));
    stream.avail_in = static_cast<unsigned>(in_length);
    stream.next_out = reinterpret_cast<char*>(out);
    stream.avail_out = static_cast<unsigned>(out_length);
    const int status = BZ2_bzDecompress(&stream);
    used = in_length - stream.avail_in;
    made = out_length - stream.avail_out;
    if (status == BZ_STREAM_END) return STEP_STREAM_END;
    if (status == BZ_OK) return STEP_GOING;
    fail(source, status == BZ_MEM_ERROR ? "out of memory" : "invalid compressed data");
    return STEP_FAILED;
}

// xz reads concatenated streams and their padding itself, and is told when
// the input ends.
StepResult xz_step(ByteSource& source, const uint8_t* in, size_t in_length, uint8_t* out, size_t out_length,
                   size_t& used, size_t& made)
{
    lzma_stream& stream = decoder<lzma_stream>(source);
    stream.next_in = in;
    stream.avail_in = in_length;
    stream.next_out = out;
    stream.avail_out = out_length;
    const lzma_ret status = lzma_code(&stream, source.at_eof ? LZMA_FINISH : LZMA_RUN);
    used = in_length - stream.avail_in;
    made = out_length - stream.avail_out;
    if (status == LZMA_STREAM_END) return STEP_STREAM_END;
    if (status == LZMA_OK || status == LZMA_BUF_ERROR) return STEP_GOING;
    fail(source, status == LZMA_MEM_ERROR ? "out of memory" : "invalid compressed data");
    return STEP_FAILED;
}

// zstd reads one frame after another itself; the input may end only where a
// frame has ended.
StepResult zstd_step(ByteSource& source, const uint8_t* in, size_t in_length, uint8_t* out, size_t out_length,
                     size_t& used, size_t& made)
{
    ZstdState& state = decoder<ZstdState>(source);
    ZSTD_inBuffer input{in, in_length, 0};
    ZSTD_outBuffer output{out, out_length, 0};
    const size_t hint = ZSTD_decompressStream(state.context, &output, &input);
    used = input.pos;
    made = output.pos;
    if (ZSTD_isError(hint)) {
        fail(source, "invalid compressed data", ZSTD_getErrorName(hint));
        return STEP_FAILED;
    }
    state.hint = hint;
    return hint == 0 && source.at_eof && input.pos == in_length && made < out_length ? STEP_STREAM_END : STEP_GOING;
}

bool start_decoder(ByteSource& source)
{
    switch (source.format) {
    case BYTES_GZIP:
#if defined(ORFWEIGH_HAVE_ISAL)
        if (source.use_isal) {
            inflate_state& state = *new (source.decoder) inflate_state;
            isal_inflate_init(&state);
            state.crc_flag = ISAL_GZIP;
            return true;
        }
#endif
        return inflateInit2(new (source.decoder) z_stream{}, 16 + MAX_WBITS) == Z_OK;
    case BYTES_BZIP2: return BZ2_bzDecompressInit(new (source.decoder) bz_stream{}, 0, 0) == BZ_OK;
    case BYTES_XZ:
        return lzma_stream_decoder(new (source.decoder) lzma_stream(LZMA_STREAM_INIT), UINT64_MAX,
                                   LZMA_CONCATENATED) == LZMA_OK;
    case BYTES_ZSTD: {
        ZstdState& state = *new (source.decoder) ZstdState{ZSTD_createDCtx(), 0};
        return state.context != nullptr;
    }
    case BYTES_PLAIN: return true;
    }
    return false;
}

void end_decoder(ByteSource& source)
{
    if (!source.decoder_ready) return;
    source.decoder_ready = false;
    switch (source.format) {
    case BYTES_GZIP:
        if (!source.use_isal) inflateEnd(&decoder<z_stream>(source));
        break;
    case BYTES_BZIP2: BZ2_bzDecompressEnd(&decoder<bz_stream>(source)); break;
    case BYTES_XZ: lzma_end(&decoder<lzma_stream>(source)); break;
    case BYTES_ZSTD: ZSTD_freeDCtx(decoder<ZstdState>(source).context); break;
    case BYTES_PLAIN: break;
    }
}

StepResult decode_step(ByteSource& source, uint8_t* out, size_t out_length, size_t& made)
{
    const uint8_t* in = source.input + source.input_next;
    const size_t in_length = source.input_end - source.input_next;
    size_t used = 0;
    StepResult result = STEP_FAILED;
    switch (source.format) {
    case BYTES_GZIP:
#if defined(ORFWEIGH_HAVE_ISAL)
        if (source.use_isal) {
            result = isal_step(source, in, in_length, out, out_length, used, made);
            break;
        }
#endif
        result = zlib_step(source, in, in_length, out, out_length, used, made);
        break;
    case BYTES_BZIP2: result = bzip2_step(source, in, in_length, out, out_length, used, made); break;
    case BYTES_XZ: result = xz_step(source, in, in_length, out, out_length, used, made); break;
    case BYTES_ZSTD: result = zstd_step(source, in, in_length, out, out_length, used, made); break;
    case BYTES_PLAIN: break;
    }
    source.input_next += used;
    return result;
}

// After the end of a gzip or bzip2 stream the file may hold another stream
// (bgzip and `cat a.gz b.gz` write many), zero bytes up to its end (as tape
// blocks pad it; gzip ignores them too), or nothing. Anything else is an
// error rather than data silently dropped. Returns true when a new stream
// begins.
bool begin_next_stream(ByteSource& source)
{
    source.stream_ended = false;
    if (source.format == BYTES_XZ || source.format == BYTES_ZSTD) {
        source.finished = true; // their libraries read what follows a stream themselves
        return false;
    }
    bool padded = false;
    for (;;) {
        fill_input(source);
        if (source.error != nullptr) return false;
        if (source.input_next == source.input_end) {
            // bgzip ends every file with an empty member, so that a file cut
            // at a member boundary is still found out.
            if (source.bgzf && source.stream_output != 0) {
                fail(source, "unexpected end of file", "no BGZF end-of-file block");
                return false;
            }
            source.finished = true;
            return false;
        }
        while (source.input_next < source.input_end && source.input[source.input_next] == 0) {
            ++source.input_next;
            padded = true;
        }
        if (source.input_next < source.input_end) break;
    }
    const uint8_t first = source.format == BYTES_GZIP ? 0x1f : 'B';
    if (padded || source.input[source.input_next] != first) {
        fail(source, "trailing data after compressed stream");
        return false;
    }
    end_decoder(source);
    source.stream_output = 0;
    source.decoder_ready = start_decoder(source);
    if (!source.decoder_ready) fail(source, "out of memory");
    return source.decoder_ready;
}

size_t read_compressed(ByteSource& source, uint8_t* out, size_t capacity)
{
    size_t total = 0;
    while (total < capacity && source.error == nullptr && !source.finished) {
        if (source.stream_ended && !begin_next_stream(source)) break;
        fill_input(source);
        if (source.error != nullptr) break;
        const size_t before = source.input_next;
        size_t made = 0;
        const StepResult result = decode_step(source, out + total, capacity - total, made);
        total += made;
        source.stream_output += made;
        if (result == STEP_FAILED) break;
        if (result == STEP_STREAM_END) {
            source.stream_ended = true;
            continue;
        }
        // No progress with all input given: the stream stops short.
        if (made == 0 && source.input_next == before && source.input_next == source.input_end && source.at_eof)
            fail(source, "unexpected end of file");
    }
    return total;
}

// Makes at least `count` unread bytes lie together in the input block,
// unless the file ends first: false then.
bool look_ahead(ByteSource& source, size_t count)
{
    size_t have = source.input_end - source.input_next;
    if (have >= count) return true;
    if (source.at_eof) return false;
    memmove(source.input, source.input + source.input_next, have);
    source.input_next = 0;
    source.input_end = have;
    errno = 0;
    const size_t got = fread(source.input + have, 1, ByteSource::INPUT_SIZE - have, source.file);
    source.consumed += got;
    source.input_end += got;
    if (have + got < ByteSource::INPUT_SIZE) {
        source.at_eof = true;
        if (ferror(source.file)) fail(source, strerror(errno != 0 ? errno : EIO));
    }
    return source.input_end >= count;
}

uint32_t little_endian_32(const uint8_t* bytes)
{
    return bytes[0] | static_cast<uint32_t>(bytes[1]) << 8 | static_cast<uint32_t>(bytes[2]) << 16 |
           static_cast<uint32_t>(bytes[3]) << 24;
}

// Decodes a whole member with `inflater`'s state into out[0 .. out_size),
// and then into one byte beyond it, which must stay empty: decoders may stop
// short of the member's end when the output is exactly full.
template <class Step>
bool inflate_whole(const uint8_t* raw, size_t size, uint8_t* out, size_t out_size, Step step)
{
    uint8_t beyond;
    size_t used = 0, made = 0;
    bool ended = false;
    for (int round = 0; round < 4 && !ended; ++round) {
        const bool past = made == out_size;
        uint8_t* to = past ? &beyond : out + made;
        size_t step_used = 0, step_made = 0;
        const int result =
            step(raw + used, size - used, to, past ? 1 : out_size - made, step_used, step_made);
        if (result < 0 || (past && step_made > 0)) return false;
        used += step_used;
        made += step_made;
        ended = result > 0;
    }
    return ended && used == size && made == out_size;
}

bool starts_with(const ByteSource& source, const char* magic, size_t length)
{
    return source.input_end >= length && memcmp(source.input, magic, length) == 0;
}

} // namespace

void open_byte_source(ByteSource& source, FILE* file, GzipInflater inflater)
{
    source.file = file;
    source.format = BYTES_PLAIN;
#if defined(ORFWEIGH_HAVE_ISAL)
    source.use_isal = inflater == INFLATE_FASTEST;
#else
    (void)inflater;
    source.use_isal = false;
#endif
    source.decoder_ready = source.at_eof = source.finished = source.stream_ended = false;
    source.consumed = source.stream_output = 0;
    source.bgzf = false;
    source.input_next = source.input_end = 0;
    source.replaying = source.file_ended = false;
    source.replay = nullptr;
    source.replay_context = nullptr;
    source.kept = nullptr;
    source.kept_size = 0;
    source.replay_offset = 0;
    source.error = nullptr;
    fill_input(source);
    if (source.error != nullptr) return;
    if (starts_with(source, "\x1f\x8b", 2)) {
        source.format = BYTES_GZIP;
        // bgzip's members carry an extra field with the subfield "BC".
        source.bgzf = source.input_end >= 14 && (source.input[3] & 4) != 0 && source.input[12] == 'B' &&
                      source.input[13] == 'C';
    }
    else if (starts_with(source, "BZh", 3))
        source.format = BYTES_BZIP2;
    else if (starts_with(source, "\xfd" "7zXZ\0", 6))
        source.format = BYTES_XZ;
    else if (starts_with(source, "\x28\xb5\x2f\xfd", 4))
        source.format = BYTES_ZSTD;
    source.decoder_ready = start_decoder(source);
    if (!source.decoder_ready) fail(source, "out of memory");
}

size_t read_bytes(ByteSource& source, uint8_t* out, size_t capacity)
{
    if (source.error != nullptr || capacity == 0) return 0;
    if (source.format != BYTES_PLAIN) return read_compressed(source, out, capacity);
    // Plain: first what the format check read, then straight into `out`.
    if (source.input_next < source.input_end) {
        size_t count = source.input_end - source.input_next;
        count = count < capacity ? count : capacity;
        memcpy(out, source.input + source.input_next, count);
        source.input_next += count;
        return count;
    }
    if (source.at_eof) return 0;
    errno = 0;
    const size_t got = fread(out, 1, capacity, source.file);
    source.consumed += got;
    if (got < capacity) {
        source.at_eof = true;
        if (ferror(source.file)) fail(source, strerror(errno != 0 ? errno : EIO));
    }
    return got;
}

const char* byte_source_error(const ByteSource& source) { return source.error; }

bool byte_source_compressed(const ByteSource& source) { return source.format != BYTES_PLAIN; }

void close_byte_source(ByteSource& source) { end_decoder(source); }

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
#if defined(ORFWEIGH_HAVE_ISAL)
    inflater.use_isal = kind == INFLATE_FASTEST;
    if (inflater.use_isal) {
        isal_inflate_init(new (inflater.decoder) inflate_state);
        return inflater.ready = true;
    }
#else
    (void)kind;
    inflater.use_isal = false;
#endif
    inflater.ready = inflateInit2(new (inflater.decoder) z_stream{}, 16 + MAX_WBITS) == Z_OK;
    return inflater.ready;
}

void end_member_inflater(MemberInflater& inflater)
{
    if (inflater.ready && !inflater.use_isal)
        inflateEnd(std::launder(reinterpret_cast<z_stream*>(inflater.decoder)));
    inflater.ready = false;
}

bool inflate_member(MemberInflater& inflater, const uint8_t* raw, size_t size, uint8_t* out, size_t out_size)
{
    if (!inflater.ready) return false;
    // Each step gives -1 on an error, 1 once the member has ended, else 0.
#if defined(ORFWEIGH_HAVE_ISAL)
    if (inflater.use_isal) {
        inflate_state& state = *std::launder(reinterpret_cast<inflate_state*>(inflater.decoder));
        isal_inflate_reset(&state);
        state.crc_flag = ISAL_GZIP;
        return inflate_whole(
            raw, size, out, out_size,
            [&](const uint8_t* in, size_t in_length, uint8_t* to, size_t room, size_t& used, size_t& made) {
                state.next_in = const_cast<uint8_t*>(in);
                state.avail_in = static_cast<uint32_t>(in_length);
                state.next_out = to;
                state.avail_out = static_cast<uint32_t>(room);
                const int status = isal_inflate(&state);
                used = in_length - state.avail_in;
                made = room - state.avail_out;
                if (status < 0) return -1;
                return state.block_state == ISAL_BLOCK_FINISH ? 1 : 0;
            });
    }
#endif
    z_stream& stream = *std::launder(reinterpret_cast<z_stream*>(inflater.decoder));
    if (inflateReset(&stream) != Z_OK) return false;
    return inflate_whole(
        raw, size, out, out_size,
        [&](const uint8_t* in, size_t in_length, uint8_t* to, size_t room, size_t& used, size_t& made) {
            stream.next_in = const_cast<Bytef*>(in);
            stream.avail_in = static_cast<uInt>(in_length);
            stream.next_out = to;
            stream.avail_out = static_cast<uInt>(room);
            const int status = inflate(&stream, Z_NO_FLUSH);
            used = in_length - stream.avail_in;
            made = room - stream.avail_out;
            if (status == Z_STREAM_END) return 1;
            return status == Z_OK || status == Z_BUF_ERROR ? 0 : -1;
        });
}
