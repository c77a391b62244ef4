// Bases, codons and residue letters: the vocabulary the reader, the
// translation, the selection and the formats share.
//
// Two codon encodings, both built from base codes:
// - a codon code, three bits a base, first base highest: an unknown base has
//   a value of its own, so the codon-pair table gives its codons X. The
//   translation carries it from base to base (next_codon_code()).
// - a short code, two bits a base (16 * first + 4 * second + third), plus 64
//   when a base is unknown: one byte per codon for the fast path's marks and
//   for the start codon a record names.
#pragma once

#include <cstdint>

// Bases are carried as codes A = 0, C = 1, G = 2, T = 3, so that the
// complement of a base is 3 - code. The command line also reads an unknown
// base, code 4 (N and the other IUPAC letters), whose codons translate to X.
enum BaseCode : uint8_t { BASE_A = 0, BASE_C = 1, BASE_G = 2, BASE_T = 3, BASE_UNKNOWN = 4 };

// Codon codes take 9 bits.
constexpr unsigned CODON_CODE_COUNT = 512;

// The codon code of three base codes.
constexpr unsigned codon_code(unsigned first, unsigned second, unsigned third)
{
    return first << 6 | second << 3 | third;
}

// The codon code of the last three bases after `base` follows `code`.
inline unsigned next_codon_code(unsigned code, uint8_t base) { return (code << 3 | base) & (CODON_CODE_COUNT - 1); }

// The short code of three base codes.
inline uint8_t short_codon_code(unsigned first, unsigned second, unsigned third)
{
    return static_cast<uint8_t>(((first & 3) << 4 | (second & 3) << 2 | (third & 3)) | ((first | second | third) & 4) << 4);
}

// The codon code of a short code below 64 (one without an unknown base).
constexpr unsigned codon_code_of_short(unsigned short_code)
{
    return codon_code(short_code >> 4, short_code >> 2 & 3, short_code & 3);
}

// A short code that stands for no codon: a fast-path span's padding, or a
// start codon that is not known.
constexpr uint8_t NO_CODON = 0xff;

// Both residue letters of three bases: the forward one, and the one the
// reverse strand reads over the same bases. One lookup per base serves both
// strands. Indexed by a codon code.
struct CodonPair {
    char forward;
    char reverse;
    bool has_stop; // either of the two is '*'
};

// Residue letters of a translated frame: the 20 amino acids, X, '*' for a
// stop; INNER_M for an M coded by a codon that is not a start codon (ATA in
// some mitochondrial codes, or ATG when the start codons leave it out),
// which weighs and is written as M but starts no protein; and a start
// codon's letter. ATG is written 'M'; any other start codon as its residue's
// letter with the top three bits one of START_SLOT_BITS, the first start
// codon of a residue (in codon order) taking the first, and so on. The low
// five bits stay those of the residue, so the weight tables (indexed by
// them) weigh it as the residue it codes inside a protein.
constexpr char INNER_M = 'J';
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
constexpr char inner_residue(char letter)
{
    if (letter == '*') return letter;
    const char residue = static_cast<char>((static_cast<unsigned char>(letter) & 31) | 0x40);
    return residue == INNER_M ? 'M' : residue;
}
