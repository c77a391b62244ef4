// The decompressors behind one interface: a row of DECODERS per library,
// each with start, reset, step and end over a state kept in the caller's
// memory (DECODER_STATE_SIZE bytes, 16-aligned), so that the readers need
// none of the libraries' headers and handle every format alike.
#pragma once

#include <cstddef>
#include <cstdint>

enum DecoderKind { DECODER_ZLIB_GZIP, DECODER_ISAL_GZIP, DECODER_BZIP2, DECODER_XZ, DECODER_ZSTD, DECODER_KINDS };

constexpr size_t DECODER_STATE_SIZE = 96 << 10; // ISA-L's inflate state is the largest, 85 KiB

// Whether the build has ISA-L's igzip.
bool isal_available();

enum StepResult { STEP_GOING, STEP_STREAM_END, STEP_FAILED };

// One call of a decoder: what it may read and write, and, set by it, what it
// used and made, and on STEP_FAILED why (`detail` may be null).
struct DecodeStep {
    const uint8_t* in;
    size_t in_length;
    uint8_t* out;
    size_t out_length;
    bool input_ended; // nothing follows `in` (xz and zstd end a stream only then)
    size_t used = 0, made = 0;
    const char* reason = nullptr;
    const char* detail = nullptr;
};

struct Decoder {
    bool (*start)(void* state);  // sets the state up in place; false without memory
    bool (*reset)(void* state);  // ready for a new stream, the state kept
    StepResult (*step)(void* state, DecodeStep& step);
    void (*end)(void* state);    // frees what the library allocated
};

extern const Decoder DECODERS[DECODER_KINDS];
