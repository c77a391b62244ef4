// The dialogue's base stream: the input file is read in large blocks,
// decompressed when it is compressed, and each block is filtered at once into
// a run of base codes (A, C, G and T in either case; every other byte is
// skipped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// What next_base() returns besides a base code.
constexpr int END_OF_INPUT = -1;
constexpr int INPUT_ERROR = -2; // see base_stream_error()

struct BaseStream {
    const uint8_t* next;
    const uint8_t* end;
};

extern BaseStream base_stream;

// Starts reading `input` from its current position, through its own stdio
// buffer, so that bytes already buffered (standard input after the answers)
// are read too.
void start_base_stream(FILE* input);

// Reads and filters the next block; returns false at end of input or on a
// read error (see base_stream_error()).
bool refill_base_stream();

// Why reading failed (the system's reason, or what was wrong with compressed
// input), or nullptr while nothing has failed.
const char* base_stream_error();

// Frees what a decompressor holds; the FILE* stays open.
void stop_base_stream();

// Returns the code of the next base of the input, END_OF_INPUT or INPUT_ERROR.
inline int next_base()
{
    while (base_stream.next == base_stream.end)
        if (!refill_base_stream()) return base_stream_error() != nullptr ? INPUT_ERROR : END_OF_INPUT;
    return *base_stream.next++;
}
