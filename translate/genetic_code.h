// The genetic code and codon codes.
//
// Bases are carried as codes A = 0, C = 1, G = 2, T = 3, so that the
// complement of a base is 3 - code; the command line also has an unknown base,
// code 4 (N and the other IUPAC letters), whose codons translate to X.
#pragma once

#include <array>
#include <cstdint>

#include "../core/run.h"

enum BaseCode : uint8_t { BASE_A = 0, BASE_C = 1, BASE_G = 2, BASE_T = 3, BASE_N = 4 };

// Residue letter of every codon of the standard genetic code (NCBI
// translation table 1), indexed by 16 * first + 4 * second + third; '*' marks
// a stop.
extern const char CODON_RESIDUE[64];

// The reverse strand reads the reverse complement of the same three bases, so
// a forward codon fixes the reverse one: complement each base and swap the
// first and the third.
inline uint8_t reverse_complement_codon(uint8_t codon)
{
    return static_cast<uint8_t>(63 - ((codon & 3) << 4 | (codon & 12) | codon >> 4));
}

// Both strands' residues of every codon of the standard code, indexed by
// 16 * first + 4 * second + third.
extern const std::array<CodonPair, 64> CODON_PAIR;

// The codon code of the last three bases after `base` follows `code`
// (three bits per base, first base highest; see core/run.h).
inline unsigned next_codon_code(unsigned code, uint8_t base) { return (code << 3 | base) & (CODON_CODE_COUNT - 1); }

// Fills `pairs` for the genetic code whose 64 residues are given in the order
// of CODON_RESIDUE: a codon with an unknown base reads X on both strands.
void fill_codon_pairs(const char residues[64], CodonPair pairs[CODON_CODE_COUNT]);

inline uint8_t complement_base(uint8_t base) { return 3 - base; }

inline char translate_codon(uint8_t first, uint8_t second, uint8_t third)
{
    return CODON_RESIDUE[first << 4 | second << 2 | third];
}
