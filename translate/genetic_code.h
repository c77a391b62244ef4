// The genetic code: the residues of the 64 codons, and the codon-pair table
// the translation reads, start codons included (codons and letters:
// core/codons.h).
#pragma once

#include <array>
#include <cstdint>

#include "../core/codons.h"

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

// A set of start codons: bit 16 * first + 4 * second + third for each codon
// that begins a protein.
constexpr uint64_t ATG_START = uint64_t{1} << (BASE_A << 4 | BASE_T << 2 | BASE_G);

// Whether `starts` fits the letters: no residue of `residues` is coded by
// more than START_SLOTS start codons besides ATG.
bool start_codons_fit(const char residues[64], uint64_t starts);

// Fills `pairs` for the genetic code whose 64 residues are given in the order
// of CODON_RESIDUE, with the start codons `starts` (which must fit): a codon
// with an unknown base reads X on both strands; a stop stays a stop; an M
// coded by a codon that starts nothing reads INNER_M.
void fill_codon_pairs(const char residues[64], uint64_t starts, CodonPair pairs[CODON_CODE_COUNT]);

// The same with ATG as the only start codon.
inline void fill_codon_pairs(const char residues[64], CodonPair pairs[CODON_CODE_COUNT])
{
    fill_codon_pairs(residues, ATG_START, pairs);
}

inline uint8_t complement_base(uint8_t base) { return 3 - base; }

inline char translate_codon(uint8_t first, uint8_t second, uint8_t third)
{
    return CODON_RESIDUE[first << 4 | second << 2 | third];
}
