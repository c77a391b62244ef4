// The dialogue's base stream: the input file is read in large blocks,
// decompressed when it is compressed, and each block is filtered at once into
// a run of base codes (A, C, G and T in either case; every other byte is
// skipped). The caller owns the stream: open_base_stream() gives it,
// close_base_stream() frees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "byte_source.h"

// What next_base() returns besides a base code.
constexpr int END_OF_INPUT = -1;
constexpr int INPUT_ERROR = -2; // see base_stream_error()

struct BaseStream {
    // 128 KiB blocks: large enough that a read call is rare (2-3% faster than
    // 64 KiB here), small enough to stay in the second-level cache together
    // with a span's codon marks (256 KiB blocks were no faster).
    static constexpr size_t BLOCK_SIZE = 1 << 17;
    const uint8_t* next; // the base codes not yet taken
    const uint8_t* end;
    ByteSource source;
    uint8_t raw_block[BLOCK_SIZE];
    uint8_t base_block[BLOCK_SIZE];
};

// Starts reading `input` from its current position, through its own stdio
// buffer, so that bytes already buffered (standard input after the answers)
// are read too. Returns nullptr when there is no memory for the stream.
BaseStream* open_base_stream(FILE* input);

// Reads and filters the next block; returns false at end of input or on a
// read error (see base_stream_error()).
bool refill_base_stream(BaseStream& stream);

// Why reading failed (the system's reason, or what was wrong with compressed
// input), or nullptr while nothing has failed.
const char* base_stream_error(const BaseStream& stream);

// Frees the stream and what its decompressor holds; the FILE* stays open.
void close_base_stream(BaseStream* stream);

// Returns the code of the next base of the input, END_OF_INPUT or INPUT_ERROR.
inline int next_base(BaseStream& stream)
{
    while (stream.next == stream.end)
        if (!refill_base_stream(stream)) return base_stream_error(stream) != nullptr ? INPUT_ERROR : END_OF_INPUT;
    return *stream.next++;
}
