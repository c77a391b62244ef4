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

// A set of start codons: bit 16 * first + 4 * second + third for each codon
// that begins a protein.
constexpr uint64_t ATG_START = uint64_t{1} << (BASE_A << 4 | BASE_T << 2 | BASE_G);

// A start codon is written into a frame as a letter of its own, so that the
// scanner finds it and the record can name its codon: ATG as 'M'; any other
// as its residue's letter with the top three bits one of START_SLOT_BITS, the
// first start codon of a residue (in codon order) taking the first, and so on.
// The low five bits stay those of the residue, so the weight tables (indexed
// by them) weigh it as the residue it codes inside a protein.
constexpr unsigned START_SLOTS = 3;
constexpr uint8_t START_SLOT_BITS[START_SLOTS] = {0x60, 0xc0, 0xe0};

// Whether a frame letter is a start codon's.
struct StartLetterTable {
    bool is[256];
};
constexpr StartLetterTable make_start_letters()
{
    StartLetterTable table{};
    table.is[static_cast<unsigned char>('M')] = true;
    for (uint8_t bits : START_SLOT_BITS)
        for (unsigned low = 1; low <= 26; ++low) table.is[bits | low] = true;
    return table;
}
constexpr StartLetterTable START_LETTERS = make_start_letters();
inline bool is_start_letter(char letter) { return START_LETTERS.is[static_cast<unsigned char>(letter)]; }

// The residue a frame letter codes inside a protein, as it is written and
// excluded: a start letter's residue, INNER_M as M; '*' and uppercase letters
// as they are.
inline char inner_residue(char letter)
{
    if (letter == '*') return letter;
    const char residue = static_cast<char>((static_cast<unsigned char>(letter) & 31) | 0x40);
    return residue == INNER_M ? 'M' : residue;
}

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
