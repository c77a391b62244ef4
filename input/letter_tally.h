// Telling DNA from protein by a record's letters: how many are letters, how
// many name no single base, and how many no nucleotide code uses at all.
#pragma once

#include <cstddef>
#include <cstdint>

// A record is judged nucleotide or protein on its first 1000 letters, or at
// its end on all of them when it has 10 to 999.
constexpr uint32_t PROTEIN_CHECK_LETTERS = 1000;
constexpr uint32_t PROTEIN_CHECK_MIN_LETTERS = 10;

// The letters of a record counted so far, up to PROTEIN_CHECK_LETTERS.
struct LetterTally {
    uint32_t letters, other_letters, protein_letters;
};

// Most letters name no single base, and at least one in ten is a letter no
// nucleotide code uses. Ambiguity codes alone (a record rich in them, as
// some test data and low-quality consensus sequences are) never make
// protein, nor do N and X however many there are.
bool looks_like_protein(const LetterTally& tally);

// In a file of proteins, a record looks like nucleotide sequence when more
// than nine letters in ten are A, C, G, T, U, N or X: no protein is made of
// those alone, while a protein rich in A and G (collagen, silk) between that
// and looks_like_protein() is read as the file's other records are.
bool looks_like_nucleotide(const LetterTally& tally);

// Counts the letters of bytes[0 .. length) into `tally` until it holds
// PROTEIN_CHECK_LETTERS.
void tally_letters(LetterTally& tally, const uint8_t* bytes, size_t length);
