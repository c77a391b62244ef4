/*
 * Puts zlib, ISA-L's igzip, bzip2, xz and zstd behind the Decoder interface, each row a set of
 * four functions over a state built in the caller's raw memory. start builds the library's stream
 * object there by placement new. step copies a DecodeStep's buffers into that object, runs the
 * library once and turns the remaining counts into `used`, `made` and a StepResult. reset readies
 * the state for the next stream, and end frees what the library allocated. zlib_start passes 16 +
 * MAX_WBITS, so zlib reads the gzip header and trailer itself.
 */
#include "decoders.h"

#include <bzlib.h>
#include <lzma.h>
#include <new>
#include <zlib.h>
#include <zstd.h>

#if defined(ORFWEIGH_HAVE_ISAL)
#include <isa-l/igzip_lib.h>
#endif

namespace {

// Each library's state must fit in the DECODER_STATE_SIZE bytes that start builds it in; otherwise
// placement new would write past the buffer.
static_assert(sizeof(z_stream) <= DECODER_STATE_SIZE && sizeof(bz_stream) <= DECODER_STATE_SIZE &&
              sizeof(lzma_stream) <= DECODER_STATE_SIZE);
#if defined(ORFWEIGH_HAVE_ISAL)
// The buffer is only 16-aligned, so igzip's state may need no stricter alignment than that.
static_assert(sizeof(inflate_state) <= DECODER_STATE_SIZE && alignof(inflate_state) <= 16);
#endif

// The pointer is to raw storage in which placement new made the object, so std::launder is needed
// to reach that object through it.
template <class State> State& state_of(void* memory) { return *std::launder(static_cast<State*>(memory)); }

// `detail` may stay null; the bzip2 and xz steps give none, and zlib's stream.msg can be null.
StepResult failed(DecodeStep& step, const char* reason, const char* detail = nullptr)
{
    step.reason = reason;
    step.detail = detail;
    return STEP_FAILED;
}

// zlib, reading the gzip wrapper.
bool zlib_start(void* memory) { return inflateInit2(new (memory) z_stream{}, 16 + MAX_WBITS) == Z_OK; }
// inflateReset keeps the window zlib allocated, so the next gzip member costs no new allocation.
bool zlib_reset(void* memory) { return inflateReset(&state_of<z_stream>(memory)) == Z_OK; }
void zlib_end(void* memory) { inflateEnd(&state_of<z_stream>(memory)); }

StepResult zlib_step(void* memory, DecodeStep& step)
{
    z_stream& stream = state_of<z_stream>(memory);
    stream.next_in = const_cast<Bytef*>(step.in);
    stream.avail_in = static_cast<uInt>(step.in_length);
    stream.next_out = step.out;
    stream.avail_out = static_cast<uInt>(step.out_length);
    const int status = inflate(&stream, Z_NO_FLUSH);
    // The counts come from what the library left: with in_length 65536 and avail_in 1000
    // afterwards, used is 64536.
    step.used = step.in_length - stream.avail_in;
    step.made = step.out_length - stream.avail_out;
    if (status == Z_STREAM_END) return STEP_STREAM_END;
    if (status == Z_OK || status == Z_BUF_ERROR) return STEP_GOING; // Z_BUF_ERROR: no progress possible yet
    return failed(step, status == Z_MEM_ERROR ? "out of memory" : "invalid compressed data", stream.msg);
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

// ISA-L's igzip: no memory of its own to free.
bool isal_reset(void* memory)
{
    inflate_state& state = state_of<inflate_state>(memory);
    // crc_flag is set after the reset, so every stream, the first included, is read with its gzip
    // header and checksum.
    isal_inflate_reset(&state);
    state.crc_flag = ISAL_GZIP;
    return true;
}

bool isal_start(void* memory)
{
    // Start goes through isal_reset so that the first stream also gets the gzip flag.
    isal_inflate_init(new (memory) inflate_state);
    return isal_reset(memory);
}

void isal_end(void*) {}

StepResult isal_step(void* memory, DecodeStep& step)
{
    inflate_state& state = state_of<inflate_state>(memory);
    state.next_in = const_cast<uint8_t*>(step.in);
    state.avail_in = static_cast<uint32_t>(step.in_length);
    state.next_out = step.out;
    state.avail_out = static_cast<uint32_t>(step.out_length);
    const int status = isal_inflate(&state);
    step.used = step.in_length - state.avail_in;
    step.made = step.out_length - state.avail_out;
    if (status < 0) return failed(step, "invalid compressed data", isal_reason(status));
    // Negative statuses are errors. Otherwise a stream has ended only when igzip reaches its final
    // block state.
    return state.block_state == ISAL_BLOCK_FINISH ? STEP_STREAM_END : STEP_GOING;
}
#endif

bool bzip2_start(void* memory) { return BZ2_bzDecompressInit(new (memory) bz_stream{}, 0, 0) == BZ_OK; }
void bzip2_end(void* memory) { BZ2_bzDecompressEnd(&state_of<bz_stream>(memory)); }

// bzip2 has no reset call, so the state is freed and built again.
bool bzip2_reset(void* memory)
{
    bzip2_end(memory);
    return bzip2_start(memory);
}

StepResult bzip2_step(void* memory, DecodeStep& step)
{
    bz_stream& stream = state_of<bz_stream>(memory);
    stream.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(step.in));
    stream.avail_in = static_cast<unsigned>(step.in_length);
    stream.next_out = reinterpret_cast<char*>(step.out);
    stream.avail_out = static_cast<unsigned>(step.out_length);
    const int status = BZ2_bzDecompress(&stream);
    step.used = step.in_length - stream.avail_in;
    step.made = step.out_length - stream.avail_out;
    if (status == BZ_STREAM_END) return STEP_STREAM_END;
    if (status == BZ_OK) return STEP_GOING;
    // BZ_STREAM_END and BZ_OK are the only statuses that go on; anything else fails.
    return failed(step, status == BZ_MEM_ERROR ? "out of memory" : "invalid compressed data");
}

// xz reads concatenated streams and their padding itself, and is told when
// the input ends.
bool xz_start(void* memory)
{
    return lzma_stream_decoder(new (memory) lzma_stream(LZMA_STREAM_INIT), UINT64_MAX, LZMA_CONCATENATED) == LZMA_OK;
}

void xz_end(void* memory) { lzma_end(&state_of<lzma_stream>(memory)); }

// As with bzip2, the xz stream is ended and started again.
bool xz_reset(void* memory)
{
    xz_end(memory);
    return xz_start(memory);
}

StepResult xz_step(void* memory, DecodeStep& step)
{
    lzma_stream& stream = state_of<lzma_stream>(memory);
    stream.next_in = step.in;
    stream.avail_in = step.in_length;
    stream.next_out = step.out;
    stream.avail_out = step.out_length;
    // LZMA_FINISH is passed only once no more input follows. Until then, LZMA_CONCATENATED keeps
    // reading further streams, and the end is not reported early.
    const lzma_ret status = lzma_code(&stream, step.input_ended ? LZMA_FINISH : LZMA_RUN);
    step.used = step.in_length - stream.avail_in;
    step.made = step.out_length - stream.avail_out;
    if (status == LZMA_STREAM_END) return STEP_STREAM_END;
    if (status == LZMA_OK || status == LZMA_BUF_ERROR) return STEP_GOING;
    return failed(step, status == LZMA_MEM_ERROR ? "out of memory" : "invalid compressed data");
}

// zstd reads one frame after another itself; the input may end only where a
// frame has ended.
struct ZstdState {
    ZSTD_DCtx* context;
};

// Fails when ZSTD_createDCtx returns null.
bool zstd_start(void* memory) { return (new (memory) ZstdState{ZSTD_createDCtx()})->context != nullptr; }
void zstd_end(void* memory) { ZSTD_freeDCtx(state_of<ZstdState>(memory).context); }

bool zstd_reset(void* memory)
{
    // session_only drops the frame in progress but keeps the context's parameters.
    return !ZSTD_isError(ZSTD_DCtx_reset(state_of<ZstdState>(memory).context, ZSTD_reset_session_only));
}

StepResult zstd_step(void* memory, DecodeStep& step)
{
    ZSTD_inBuffer input{step.in, step.in_length, 0};
    ZSTD_outBuffer output{step.out, step.out_length, 0};
    const size_t hint = ZSTD_decompressStream(state_of<ZstdState>(memory).context, &output, &input);
    step.used = input.pos;
    step.made = output.pos;
    if (ZSTD_isError(hint)) return failed(step, "invalid compressed data", ZSTD_getErrorName(hint));
    // 0: a frame is wholly out.
    const bool ended = hint == 0 && step.input_ended && input.pos == step.in_length && output.pos < step.out_length;
    return ended ? STEP_STREAM_END : STEP_GOING;
}

#if !defined(ORFWEIGH_HAVE_ISAL)
// Without ISA-L its row is zlib's; isal_available() says so.
constexpr Decoder ISAL_ROW = {zlib_start, zlib_reset, zlib_step, zlib_end};
#else
constexpr Decoder ISAL_ROW = {isal_start, isal_reset, isal_step, isal_end};
#endif

} // namespace

// Reports whether the DECODER_ISAL_GZIP row is igzip or zlib's functions.
bool isal_available()
{
#if defined(ORFWEIGH_HAVE_ISAL)
    return true;
#else
    return false;
#endif
}

// Rows are indexed by DecoderKind, so their order must follow the enum.
const Decoder DECODERS[DECODER_KINDS] = {
    {zlib_start, zlib_reset, zlib_step, zlib_end},     // DECODER_ZLIB_GZIP
    ISAL_ROW,                                          // DECODER_ISAL_GZIP
    {bzip2_start, bzip2_reset, bzip2_step, bzip2_end}, // DECODER_BZIP2
    {xz_start, xz_reset, xz_step, xz_end},             // DECODER_XZ
    {zstd_start, zstd_reset, zstd_step, zstd_end},     // DECODER_ZSTD
};
