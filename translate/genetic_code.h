// Base filter and genetic code.
//
// Bases are carried as 2-bit codes, A = 0, C = 1, G = 2, T = 3, so that the
// complement of a base is 3 - code and a codon is a 6-bit number (first base
// in the high bits) that indexes a 64-entry translation table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

enum BaseCode : uint8_t { BASE_A = 0, BASE_C = 1, BASE_G = 2, BASE_T = 3 };

// Residue letter of every codon, indexed by 16 * first + 4 * second + third
// (standard genetic code, NCBI translation table 1; '*' marks a stop).
extern const char CODON_RESIDUE[64];

// The reverse strand reads the reverse complement of the same three bases, so
// a forward codon code fixes the reverse one: complement each base and swap
// the first and the third.
inline uint8_t reverse_complement_codon(uint8_t codon)
{
    return static_cast<uint8_t>(63 - ((codon & 3) << 4 | (codon & 12) | codon >> 4));
}

// Both residue letters of the three bases whose forward codon code indexes
// the table, so that one lookup per base serves both strands.
struct CodonPair {
    char forward;  // CODON_RESIDUE[codon]
    char reverse;  // CODON_RESIDUE[reverse_complement_codon(codon)]
    bool has_stop; // either of the two is '*'
};

extern const std::array<CodonPair, 64> CODON_PAIR;

// Maps every byte to its base code, or to BASE_SKIP for a byte that is not
// A, C, G or T in either case. Case is folded for ASCII letters only.
constexpr uint8_t BASE_SKIP = 4;

constexpr std::array<uint8_t, 256> make_base_codes()
{
    std::array<uint8_t, 256> codes{};
    for (auto& code : codes) code = BASE_SKIP;
    codes['A'] = codes['a'] = BASE_A;
    codes['C'] = codes['c'] = BASE_C;
    codes['G'] = codes['g'] = BASE_G;
    codes['T'] = codes['t'] = BASE_T;
    return codes;
}

inline constexpr std::array<uint8_t, 256> BASE_CODE_OF_BYTE = make_base_codes();

inline uint8_t complement_base(uint8_t base) { return 3 - base; }

inline char translate_codon(uint8_t first, uint8_t second, uint8_t third)
{
    return CODON_RESIDUE[first << 4 | second << 2 | third];
}

// What next_base() returns besides a base code.
constexpr int END_OF_INPUT = -1;
constexpr int INPUT_ERROR = -2; // the input stream reported a read error; errno tells why

// The base stream: the input is read in large blocks, and each block is
// filtered at once into a run of base codes that next_base() hands out.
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
