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

// Reads the next input block once the last is used up; sets at_eof at the
// end of the file.
void fill_input(ByteSource& source)
{
    if (source.input_next < source.input_end || source.at_eof) return;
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
