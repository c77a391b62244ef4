// Base filter: bytes of sequence text to base codes.
//
// A code table maps every byte to a base code A = 0, C = 1, G = 2, T = 3, to
// BASE_UNKNOWN for a letter that stands for no single base (N and the other
// IUPAC codes), or to BASE_SKIP for a byte that is dropped (line ends, blanks,
// digits). filter_bases() keeps every code but BASE_SKIP, in order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "../core/codons.h"

constexpr uint8_t BASE_SKIP = 5;

// The answers-on-the-console reading: A, C, G and T in either case are
// bases, every other byte (U, N and all other letters too) is skipped.
extern const std::array<uint8_t, 256> DIALOGUE_BASE_CODES;

// Sequence files named on the command line: A, C, G, T and U (read as T) in
// either case are bases, any other ASCII letter is BASE_UNKNOWN, every other
// byte is skipped.
extern const std::array<uint8_t, 256> SEQUENCE_BASE_CODES;

// Copies the codes of bytes[0 .. length) that `table` does not skip to `out`
// and returns how many there were. `out` must have room for `length` codes.
// The vector path assumes the table gives A, C, G, T in either case the codes
// 0-3, as both tables above do.
size_t filter_bases(const std::array<uint8_t, 256>& table, const uint8_t* bytes, size_t length, uint8_t* out);

// The same without the vector path: the reference the vector path must match.
size_t filter_bases_portable(const std::array<uint8_t, 256>& table, const uint8_t* bytes, size_t length,
                             uint8_t* out);

// Protein records: the twenty amino acids in either case as their uppercase
// letters, every other letter (B, J, O, U, Z and X) as X, '*' as it is; 0
// for a byte that is dropped (line ends, blanks, digits, '-').
extern const std::array<char, 256> RESIDUE_LETTERS;

// Copies the RESIDUE_LETTERS of bytes[0 .. length) that are not dropped to
// `out` and returns how many there were. `out` must have room for `length`.
size_t filter_residues(const uint8_t* bytes, size_t length, char* out);
