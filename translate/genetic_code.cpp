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

// The letter of `codon` under `residues` with the start codons `starts`.
char frame_letter(const char residues[64], uint64_t starts, uint8_t codon)
{
    constexpr uint8_t ATG = BASE_A << 4 | BASE_T << 2 | BASE_G;
    const char residue = residues[codon];
    if (residue == '*') return residue;
    if ((starts >> codon & 1) == 0) return residue == 'M' ? INNER_M : residue;
    if (codon == ATG && residue == 'M') return 'M';
    // The slot: how many start codons before this one code the same residue.
    unsigned slot = 0;
    for (uint8_t before = 0; before < codon; ++before)
        slot += (starts >> before & 1) != 0 && residues[before] == residue &&
                !(before == ATG && residue == 'M');
    return static_cast<char>(START_SLOT_BITS[slot] | (residue & 31));
}

} // namespace

const std::array<CodonPair, 64> CODON_PAIR = make_standard_pairs();

bool start_codons_fit(const char residues[64], uint64_t starts)
{
    constexpr uint8_t ATG = BASE_A << 4 | BASE_T << 2 | BASE_G;
    unsigned per_residue[32] = {};
    for (uint8_t codon = 0; codon < 64; ++codon) {
        const char residue = residues[codon];
        if ((starts >> codon & 1) == 0 || residue == '*' || (codon == ATG && residue == 'M')) continue;
        if (++per_residue[residue & 31] > START_SLOTS) return false;
    }
    return true;
}

void fill_codon_pairs(const char residues[64], uint64_t starts, CodonPair pairs[CODON_CODE_COUNT])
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
        const char forward = frame_letter(residues, starts, codon);
        const char reverse = frame_letter(residues, starts, reverse_codon);
        pairs[code] = CodonPair{forward, reverse, forward == '*' || reverse == '*'};
    }
}
