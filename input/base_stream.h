// The dialogue's base stream: the input file is read in large blocks, and
// each block is filtered at once into a run of base codes (A, C, G and T in
// either case; every other byte is skipped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// What next_base() returns besides a base code.
constexpr int END_OF_INPUT = -1;
constexpr int INPUT_ERROR = -2; // the input stream reported a read error; errno tells why

// Marks a byte that is not a base in the filter's table.
constexpr uint8_t BASE_SKIP = 5;

struct BaseStream {
    FILE* input;
    const uint8_t* next;
    const uint8_t* end;
};

extern BaseStream base_stream;

// Starts reading `input` from its current position.
void start_base_stream(FILE* input);

// Reads and filters the next block; returns false at end of input or on a
// read error (see base_stream_error()).
bool refill_base_stream();

// The errno of a failed read of the input, or 0 while none has failed.
int base_stream_error();

// Copies the base codes found in bytes[0 .. length) to `bases`, in order, and
// returns how many there were. `bases` must have room for `length` codes.
size_t filter_bases(const uint8_t* bytes, size_t length, uint8_t* bases);

// Returns the code of the next base of the input, END_OF_INPUT or INPUT_ERROR.
inline int next_base()
{
    while (base_stream.next == base_stream.end)
        if (!refill_base_stream()) return base_stream_error() != 0 ? INPUT_ERROR : END_OF_INPUT;
    return *base_stream.next++;
}
