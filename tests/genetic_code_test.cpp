// The base filter, complement_base(), translate_codon() and the codon pairs,
// checked against well-known coding sequences and against the standard code
// written here in another layout than the program's own table.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "input/base_filter.h"
#include "test_support.h"
#include "translate/genetic_code.h"

namespace {

// The code of each base letter in either case, and BASE_SKIP for any other byte.
uint8_t code_of(char letter)
{
    switch (letter) {
    case 'A': case 'a': return BASE_A;
    case 'C': case 'c': return BASE_C;
    case 'G': case 'g': return BASE_G;
    case 'T': case 't': return BASE_T;
    default: return BASE_SKIP;
    }
}

// What the filter makes of `count` copies of one byte: the codes it keeps.
std::string filtered(uint8_t byte, size_t count)
{
    const std::string text(count, static_cast<char>(byte));
    std::string codes(count, '\xFF');
    const size_t kept = filter_bases(DIALOGUE_BASE_CODES, reinterpret_cast<const uint8_t*>(text.data()), count,
                                     reinterpret_cast<uint8_t*>(codes.data()));
    codes.resize(kept);
    return codes;
}

// Translates a coding sequence codon by codon, as the program reads one strand.
std::string translate(const std::string& dna)
{
    std::string protein;
    for (size_t at = 0; at + 3 <= dna.size(); at += 3)
        protein += translate_codon(code_of(dna[at]), code_of(dna[at + 1]), code_of(dna[at + 2]));
    return protein;
}

// Translates the opposite strand: the bases taken from the end and complemented.
std::string translate_other_strand(const std::string& dna)
{
    std::string protein;
    for (size_t at = dna.size(); at >= 3; at -= 3)
        protein += translate_codon(complement_base(code_of(dna[at - 1])), complement_base(code_of(dna[at - 2])),
                                   complement_base(code_of(dna[at - 3])));
    return protein;
}

struct KnownGene {
    const char* name;
    const char* dna;
    const char* protein;
};

std::ostream& operator<<(std::ostream& stream, const KnownGene& gene) { return stream << gene.name; }

const KnownGene KNOWN_GENES[] = {
    // Human preproinsulin, signal peptide and the start of the B chain.
    {"human_insulin", "ATGGCCCTGTGGATGCGCCTCCTGCCCCTGCTGGCGCTGCTGGCCCTCTGGGGACCTGACCCAGCCGCAGCC",
     "MALWMRLLPLLALLALWGPDPAAA"},
    // Enhanced green fluorescent protein: its first 42 codons, then its last 7 and the stop.
    {"egfp_start",
     "ATGGTGAGCAAGGGCGAGGAGCTGTTCACCGGGGTGGTGCCCATCCTGGTCGAGCTGGACGGCGACGTAAACGGCCACAAGTTCAGCGTGTCCGGCGAGGGC"
     "GAGGGCGATGCCACCTACGGCAAG",
     "MVSKGEELFTGVVPILVELDGDVNGHKFSVSGEGEGDATYGK"},
    {"egfp_end", "GGCATGGACGAGCTGTACAAGTAA", "GMDELYK*"},
    // E. coli beta-galactosidase (lacZ), first 21 codons.
    {"lacz_start", "ATGACCATGATTACGGATTCACTGGCCGTCGTTTTACAACGTCGTGACTGGGAAAACCCTGGC",
     "MTMITDSLAVVLQRRDWENPG"},
    // The same in lowercase: the filter folds case.
    {"lacz_start_lowercase", "atgaccatgattacggattcactggccgtcgttttacaacgtcgtgactgggaaaaccctggc",
     "MTMITDSLAVVLQRRDWENPG"},
};

class KnownGeneTranslation : public testing::TestWithParam<KnownGene> {};

TEST_P(KnownGeneTranslation, GivesItsProtein) { EXPECT_EQ(translate(GetParam().dna), GetParam().protein); }

INSTANTIATE_TEST_SUITE_P(GeneticCode, KnownGeneTranslation, testing::ValuesIn(KNOWN_GENES),
                         [](const testing::TestParamInfo<KnownGene>& info) { return std::string(info.param.name); });

struct OtherStrandCase {
    const char* name;
    const char* dna; // as it stands on the given strand
    const char* protein;
};

std::ostream& operator<<(std::ostream& stream, const OtherStrandCase& strand) { return stream << strand.name; }

const OtherStrandCase OTHER_STRAND_CASES[] = {
    // ATGAAACTGTAA read from the other strand.
    {"mkl_stop", "TTACAGTTTCAT", "MKL*"},
    // The first nine insulin codons above, reverse-complemented by hand.
    {"insulin_start", "GGGCAGGAGGCGCATCCACAGGGCCAT", "MALWMRLLP"},
};

class OtherStrandTranslation : public testing::TestWithParam<OtherStrandCase> {};

TEST_P(OtherStrandTranslation, GivesItsProtein)
{
    EXPECT_EQ(translate_other_strand(GetParam().dna), GetParam().protein);
}

INSTANTIATE_TEST_SUITE_P(GeneticCode, OtherStrandTranslation, testing::ValuesIn(OTHER_STRAND_CASES),
                         [](const testing::TestParamInfo<OtherStrandCase>& info) {
                             return std::string(info.param.name);
                         });

// The standard code (translation table 1) in the usual four-line layout:
// the base lines give each codon's first, second and third base in T, C, A,
// G order, and the residue line the amino acid of that column.
const char RESIDUES[] = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";
const char FIRST[] = "TTTTTTTTTTTTTTTTCCCCCCCCCCCCCCCCAAAAAAAAAAAAAAAAGGGGGGGGGGGGGGGG";
const char SECOND[] = "TTTTCCCCAAAAGGGGTTTTCCCCAAAAGGGGTTTTCCCCAAAAGGGGTTTTCCCCAAAAGGGG";
const char THIRD[] = "TCAGTCAGTCAGTCAGTCAGTCAGTCAGTCAGTCAGTCAGTCAGTCAGTCAGTCAGTCAGTCAG";

TEST(GeneticCode, AllSixtyFourCodonsFollowTheStandardCode)
{
    for (int column = 0; column < 64; ++column) {
        const std::string codon = {FIRST[column], SECOND[column], THIRD[column]};
        EXPECT_EQ(translate(codon), std::string(1, RESIDUES[column])) << codon;
    }
}

// The residue of a codon in the layout above.
char standard_residue(const std::string& codon)
{
    for (int column = 0; column < 64; ++column)
        if (codon == std::string{FIRST[column], SECOND[column], THIRD[column]}) return RESIDUES[column];
    return '?';
}

// The codon code of three bases as the main loop builds it, one base at a time.
unsigned codon_code(uint8_t first, uint8_t second, uint8_t third)
{
    return next_codon_code(next_codon_code(next_codon_code(0, first), second), third);
}

TEST(GeneticCode, CodonPairsGiveBothStrandsOfEveryCodon)
{
    static CodonPair pairs[CODON_CODE_COUNT];
    fill_codon_pairs(CODON_RESIDUE, pairs);
    const std::string bases = "ACGT";
    for (char first : bases)
        for (char second : bases)
            for (char third : bases) {
                const std::string codon = {first, second, third};
                const CodonPair& pair = pairs[codon_code(code_of(first), code_of(second), code_of(third))];
                const char forward = standard_residue(codon);
                const char reverse = standard_residue(reverse_complement(codon));
                EXPECT_EQ(pair.forward, forward) << codon;
                EXPECT_EQ(pair.reverse, reverse) << codon;
                EXPECT_EQ(pair.has_stop, forward == '*' || reverse == '*') << codon;
            }
}

TEST(GeneticCode, ACodonWithAnUnknownBaseReadsXOnBothStrands)
{
    static CodonPair pairs[CODON_CODE_COUNT];
    fill_codon_pairs(CODON_RESIDUE, pairs);
    for (uint8_t a = 0; a <= BASE_UNKNOWN; ++a)
        for (uint8_t b = 0; b <= BASE_UNKNOWN; ++b)
            for (uint8_t c = 0; c <= BASE_UNKNOWN; ++c) {
                if (a != BASE_UNKNOWN && b != BASE_UNKNOWN && c != BASE_UNKNOWN) continue;
                const CodonPair& pair = pairs[codon_code(a, b, c)];
                EXPECT_EQ(pair.forward, 'X') << int{a} << int{b} << int{c};
                EXPECT_EQ(pair.reverse, 'X') << int{a} << int{b} << int{c};
                EXPECT_FALSE(pair.has_stop) << int{a} << int{b} << int{c};
            }
}

TEST(GeneticCode, StopsAreTaaTagTgaAndAtgIsTheOnlyM)
{
    const std::string bases = "ACGT";
    std::string stops, methionines;
    for (char first : bases)
        for (char second : bases)
            for (char third : bases) {
                const std::string codon = {first, second, third};
                const std::string residue = translate(codon);
                if (residue == "*") stops += codon + " ";
                if (residue == "M") methionines += codon + " ";
            }
    EXPECT_EQ(stops, "TAA TAG TGA ");
    EXPECT_EQ(methionines, "ATG ");
}

TEST(GeneticCode, ComplementPairsAWithTAndCWithG)
{
    const struct {
        char base, complement;
    } pairs[] = {{'A', 'T'}, {'T', 'A'}, {'C', 'G'}, {'G', 'C'}};
    for (const auto& pair : pairs) EXPECT_EQ(complement_base(code_of(pair.base)), code_of(pair.complement));
}

TEST(BaseFilter, OnlyACGTInEitherCaseAreBases)
{
    // One byte alone, and a block of sixteen equal bytes as a line of a
    // sequence file brings them.
    const std::string bases = "ACGTacgt";
    for (int byte = 0; byte < 256; ++byte) {
        const bool is_base = byte != 0 && bases.find(static_cast<char>(byte)) != std::string::npos;
        const uint8_t code = code_of(static_cast<char>(byte));
        for (size_t count : {size_t{1}, size_t{16}}) {
            if (is_base)
                EXPECT_EQ(filtered(static_cast<uint8_t>(byte), count), std::string(count, static_cast<char>(code)))
                    << "byte " << byte << " times " << count;
            else
                EXPECT_EQ(filtered(static_cast<uint8_t>(byte), count), "") << "byte " << byte << " times " << count;
        }
    }
    for (char upper : std::string("ACGT"))
        EXPECT_EQ(filtered(static_cast<uint8_t>(upper), 1), filtered(static_cast<uint8_t>(upper - 'A' + 'a'), 1))
            << upper;
}

TEST(BaseFilter, FilterKeepsBasesInOrder)
{
    const std::string text = std::string("A-C G\r\nT\0n\x1A\xC1" "a", 13);
    uint8_t codes[16];
    const size_t count = filter_bases(DIALOGUE_BASE_CODES, reinterpret_cast<const uint8_t*>(text.data()), text.size(), codes);
    ASSERT_EQ(count, 5u);
    const char expected[] = "ACGTA";
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(codes[i], code_of(expected[i])) << i;
}

} // namespace
