#include "genetic_code.h"

// One row per first base; in each row the second base runs A, C, G, T in
// groups of four, and the third base A, C, G, T within each group.
const char CODON_RESIDUE[64] = {
    'K', 'N', 'K', 'N', 'T', 'T', 'T', 'T', 'R', 'S', 'R', 'S', 'I', 'I', 'M', 'I', // first A
    'Q', 'H', 'Q', 'H', 'P', 'P', 'P', 'P', 'R', 'R', 'R', 'R', 'L', 'L', 'L', 'L', // first C
    'E', 'D', 'E', 'D', 'A', 'A', 'A', 'A', 'G', 'G', 'G', 'G', 'V', 'V', 'V', 'V', // first G
    '*', 'Y', '*', 'Y', 'S', 'S', 'S', 'S', '*', 'C', 'W', 'C', 'L', 'F', 'L', 'F', // first T
};

namespace {

std::array<CodonPair, 64> make_standard_pairs()
{
    std::array<CodonPair, 64> pairs{};
    for (uint8_t codon = 0; codon < 64; ++codon) {
        const char forward = CODON_RESIDUE[codon];
        const char reverse = CODON_RESIDUE[reverse_complement_codon(codon)];
        pairs[codon] = CodonPair{forward, reverse, forward == '*' || reverse == '*'};
    }
    return pairs;
}

// Proteins start at ATG only: an M of another codon becomes INNER_M.
char start_aware(char residue, uint8_t codon)
{
    constexpr uint8_t ATG = BASE_A << 4 | BASE_T << 2 | BASE_G;
    return residue == 'M' && codon != ATG ? INNER_M : residue;
}

} // namespace

const std::array<CodonPair, 64> CODON_PAIR = make_standard_pairs();

void fill_codon_pairs(const char residues[64], CodonPair pairs[CODON_CODE_COUNT])
{
    for (unsigned code = 0; code < CODON_CODE_COUNT; ++code) {
        const unsigned first = code >> 6, second = code >> 3 & 7, third = code & 7;
        if (first > BASE_T || second > BASE_T || third > BASE_T) {
            // Codes 5 to 7 never occur; 4 is an unknown base.
            pairs[code] = CodonPair{'X', 'X', false};
            continue;
        }
        const uint8_t codon = static_cast<uint8_t>(first << 4 | second << 2 | third);
        const uint8_t reverse_codon = reverse_complement_codon(codon);
        const char forward = start_aware(residues[codon], codon);
        const char reverse = start_aware(residues[reverse_codon], reverse_codon);
        pairs[code] = CodonPair{forward, reverse, forward == '*' || reverse == '*'};
    }
}
