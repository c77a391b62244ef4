// The NCBI translation tables, checked against Biopython's copy of the same
// tables (run at test time by tests/biopython_codes.py), and the reverse-strand
// table CODON_PAIR against a layout written out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "translate/codon_marks.h"
#include "translate/genetic_code.h"
#include "translate/genetic_codes.h"
#include "select/weight_tables.h"

namespace {

// NCBI number -> Biopython's 64 letters in the program's codon order, or
// "ambiguous" for a table whose stop codons also code amino acids.
std::map<int, std::string> biopython_starts; // NCBI number -> sorted start codons, "ATG,CTG,TTG"

std::map<int, std::string> biopython_tables()
{
    std::map<int, std::string> tables;
    const std::string command = "/usr/bin/python3 " ORFWEIGH_SOURCE_DIR "/tests/biopython_codes.py";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return tables;
    int number;
    char letters[128], starts[512];
    while (fscanf(pipe, "%d %127s %511s", &number, letters, starts) == 3) {
        tables[number] = letters;
        biopython_starts[number] = starts;
    }
    pclose(pipe);
    return tables;
}

std::string residues_of(int number)
{
    char residues[64];
    if (!genetic_code_residues(number, residues)) return "unknown";
    return std::string(residues, 64);
}

TEST(GeneticCodes, EveryTableMatchesBiopython)
{
    const std::map<int, std::string> tables = biopython_tables();
    ASSERT_GE(tables.size(), 25u)
        << "tests/biopython_codes.py gave no tables; is python3-biopython installed?";
    for (const auto& [number, letters] : tables) {
        if (letters == "ambiguous") {
            EXPECT_EQ(residues_of(number), "unknown") << "table " << number;
            EXPECT_EQ(genetic_code_name(number), nullptr) << "table " << number;
        } else {
            EXPECT_EQ(residues_of(number), letters) << "table " << number;
            EXPECT_NE(genetic_code_name(number), nullptr) << "table " << number;
        }
    }
    // And no table here that Biopython lacks.
    for (int number = -1; number <= 100; ++number) {
        if (tables.count(number) == 0) {
            EXPECT_EQ(residues_of(number), "unknown") << "table " << number;
        }
    }
}

// Each table's start codons are Biopython's, and each start codon gets a
// letter of its own that the scanner finds as a start, that is written and
// weighed as the residue it codes, and that names its codon again.
TEST(GeneticCodes, StartCodonsMatchBiopythonAndKeepTheirLetters)
{
    const std::map<int, std::string> tables = biopython_tables();
    ASSERT_GE(tables.size(), 25u);
    const std::string bases = "ACGT";
    for (const auto& [number, letters] : tables) {
        const char* list = genetic_code_starts(number);
        if (letters == "ambiguous") {
            EXPECT_EQ(list, nullptr) << "table " << number;
            continue;
        }
        ASSERT_NE(list, nullptr) << "table " << number;
        std::vector<std::string> codons;
        uint64_t starts = 0;
        for (const char* c = list; *c != '\0'; c += *c == ',' ? 1 : 3) {
            if (*c == ',') continue;
            codons.emplace_back(c, 3);
            starts |= uint64_t{1} << (bases.find(c[0]) << 4 | bases.find(c[1]) << 2 | bases.find(c[2]));
        }
        std::sort(codons.begin(), codons.end());
        std::string sorted;
        for (const std::string& codon : codons) sorted += (sorted.empty() ? "" : ",") + codon;
        EXPECT_EQ(sorted, biopython_starts[number]) << "table " << number;

        char residues[64];
        ASSERT_TRUE(genetic_code_residues(number, residues));
        ASSERT_TRUE(start_codons_fit(residues, starts)) << "table " << number;
        CodonPair pairs[CODON_CODE_COUNT];
        CodonMeaning meaning;
        fill_codon_pairs(residues, starts, pairs);
        fill_codon_meaning(pairs, meaning);
        for (unsigned codon = 0; codon < 64; ++codon) {
            const char letter = pairs[codon_code_of_short(codon)].forward;
            const bool start = (starts >> codon & 1) != 0;
            const std::string where = "table " + std::to_string(number) + ", codon " + std::to_string(codon);
            EXPECT_EQ(is_start_letter(letter), start) << where;
            EXPECT_EQ(inner_residue(letter), residues[codon]) << where;
            if (start) {
                EXPECT_EQ(meaning.start_codon[static_cast<unsigned char>(letter)], codon) << where;
            }
            if (residues[codon] == '*') continue;
            for (int table = 0; table < 3; ++table) {
                const char window[2] = {letter, '\0'}, plain[2] = {residues[codon], '\0'};
                EXPECT_EQ(window_weight(table, window, 1), window_weight(table, plain, 1)) << where;
            }
        }
    }
}

TEST(GeneticCodes, StandardTableIsTheProgramsOwn)
{
    EXPECT_EQ(residues_of(1), std::string(CODON_RESIDUE, 64));
    EXPECT_STREQ(genetic_code_name(1), "Standard");
    EXPECT_STREQ(genetic_code_name(11), "Bacterial, Archaeal and Plant Plastid");
}

TEST(GeneticCodes, UnknownNumberLeavesTheTableAlone)
{
    char residues[64];
    for (char& residue : residues) residue = '.';
    EXPECT_FALSE(genetic_code_residues(7, residues));
    EXPECT_EQ(std::string(residues, 64), std::string(64, '.'));
}

TEST(GeneticCodes, NumbersTextListsRanges)
{
    char text[128];
    const size_t length = genetic_code_numbers_text(text, sizeof text);
    EXPECT_STREQ(text, "1-6, 9-16, 21-26, 29, 30, 32, 33");
    EXPECT_EQ(length, strlen(text));
}

TEST(GeneticCodes, NumbersTextIsCutToTheBuffer)
{
    char text[8];
    const size_t length = genetic_code_numbers_text(text, sizeof text);
    EXPECT_STREQ(text, "1-6, 9-");
    EXPECT_EQ(length, strlen("1-6, 9-16, 21-26, 29, 30, 32, 33"));
    EXPECT_EQ(genetic_code_numbers_text(nullptr, 0), length);
}

struct PairRow {
    const char* codon;
    char forward, reverse;
};

// Every codon with its residue and the residue of its reverse complement under
// the standard code, in the program's codon order.
// One line per first and second base; clang-format would reflow it.
// clang-format off
const PairRow PAIR_ROWS[64] = {
    {"AAA", 'K', 'F'}, {"AAC", 'N', 'V'}, {"AAG", 'K', 'L'}, {"AAT", 'N', 'I'},
    {"ACA", 'T', 'C'}, {"ACC", 'T', 'G'}, {"ACG", 'T', 'R'}, {"ACT", 'T', 'S'},
    {"AGA", 'R', 'S'}, {"AGC", 'S', 'A'}, {"AGG", 'R', 'P'}, {"AGT", 'S', 'T'},
    {"ATA", 'I', 'Y'}, {"ATC", 'I', 'D'}, {"ATG", 'M', 'H'}, {"ATT", 'I', 'N'},
    {"CAA", 'Q', 'L'}, {"CAC", 'H', 'V'}, {"CAG", 'Q', 'L'}, {"CAT", 'H', 'M'},
    {"CCA", 'P', 'W'}, {"CCC", 'P', 'G'}, {"CCG", 'P', 'R'}, {"CCT", 'P', 'R'},
    {"CGA", 'R', 'S'}, {"CGC", 'R', 'A'}, {"CGG", 'R', 'P'}, {"CGT", 'R', 'T'},
    {"CTA", 'L', '*'}, {"CTC", 'L', 'E'}, {"CTG", 'L', 'Q'}, {"CTT", 'L', 'K'},
    {"GAA", 'E', 'F'}, {"GAC", 'D', 'V'}, {"GAG", 'E', 'L'}, {"GAT", 'D', 'I'},
    {"GCA", 'A', 'C'}, {"GCC", 'A', 'G'}, {"GCG", 'A', 'R'}, {"GCT", 'A', 'S'},
    {"GGA", 'G', 'S'}, {"GGC", 'G', 'A'}, {"GGG", 'G', 'P'}, {"GGT", 'G', 'T'},
    {"GTA", 'V', 'Y'}, {"GTC", 'V', 'D'}, {"GTG", 'V', 'H'}, {"GTT", 'V', 'N'},
    {"TAA", '*', 'L'}, {"TAC", 'Y', 'V'}, {"TAG", '*', 'L'}, {"TAT", 'Y', 'I'},
    {"TCA", 'S', '*'}, {"TCC", 'S', 'G'}, {"TCG", 'S', 'R'}, {"TCT", 'S', 'R'},
    {"TGA", '*', 'S'}, {"TGC", 'C', 'A'}, {"TGG", 'W', 'P'}, {"TGT", 'C', 'T'},
    {"TTA", 'L', '*'}, {"TTC", 'F', 'E'}, {"TTG", 'L', 'Q'}, {"TTT", 'F', 'K'},
};
// clang-format on

// Proteins start at ATG in every code: where another codon codes M (ATA in
// the vertebrate mitochondrial code), it reads as an M that starts nothing,
// yet weighs as M.
TEST(GeneticCodes, OnlyAtgStartsAProtein)
{
    char residues[64];
    ASSERT_TRUE(genetic_code_residues(2, residues));
    static CodonPair pairs[CODON_CODE_COUNT];
    fill_codon_pairs(residues, pairs);
    const auto code = [](const char* codon) {
        unsigned value = 0;
        for (int i = 0; i < 3; ++i) value = next_codon_code(value, static_cast<uint8_t>(std::string("ACGT").find(codon[i])));
        return value;
    };
    EXPECT_EQ(pairs[code("ATG")].forward, 'M');
    EXPECT_EQ(pairs[code("ATA")].forward, INNER_M);
    EXPECT_EQ(pairs[code("TAT")].reverse, INNER_M); // ATA on the other strand
    EXPECT_EQ(pairs[code("CAT")].reverse, 'M');
    for (int table = 0; table < 3; ++table)
        EXPECT_EQ(window_weight(table, "KJJLLAVAGSALLLL", 15), window_weight(table, "KMMLLAVAGSALLLL", 15)) << table;
}

TEST(CodonPair, MatchesTheLayoutRowByRow)
{
    for (int index = 0; index < 64; ++index) {
        const PairRow& row = PAIR_ROWS[index];
        const auto code = [&](int at) {
            return static_cast<int>(std::string("ACGT").find(row.codon[at]));
        };
        ASSERT_EQ(code(0) << 4 | code(1) << 2 | code(2), index) << row.codon << " is out of order";
        const CodonPair& pair = CODON_PAIR[index];
        EXPECT_EQ(pair.forward, row.forward) << row.codon;
        EXPECT_EQ(pair.reverse, row.reverse) << row.codon;
        EXPECT_EQ(pair.has_stop, row.forward == '*' || row.reverse == '*') << row.codon;
    }
}

} // namespace
