// The three signal-sequence weight tables and window_weight().
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "select/weight_tables.h"

namespace {

const char AMINO_ACIDS[] = "ACDEFGHIKLMNPQRSTVWY";
const char NO_AMINO_ACID[] = "BJOUXZ";

class WindowWeight : public ::testing::Test {
protected:
    static uint32_t weigh(int32_t table, const std::string& window)
    {
        return window_weight(table, window.data(), static_cast<uint32_t>(window.size()));
    }
};

struct WindowCase {
    const char* name;
    int32_t table;
    std::string window; // the characters from the window's start to the region's end
    uint32_t weight;
};

// Eleven L at positions 1-11 weigh 3292 under table 0; A, V, A, G at 12-15
// add 80, 8, 141 and 57.
const WindowCase WINDOW_CASES[] = {
    {"fifteen residues", 0, "LLLLLLLLLLLAVAG", 3578},
    {"stop mark after one residue", 0, "L*", 376},
    {"open window of one residue", 0, "L", 376},
    {"stop mark alone", 0, "*", 0},
    {"twenty residues weigh their first fifteen", 0, "LLLLLLLLLLLAVAGWWWWW", 3578},
    {"a stop mark past position 15 changes nothing", 0, "LLLLLLLLLLLAVAGKKKK*", 3578},
    {"a stop mark at position 16 changes nothing", 0, "LLLLLLLLLLLAVAG*", 3578},
    {"a stop mark at position 15 is left out", 0, "LLLLLLLLLLLAVA*", 3578 - 57},
    {"short open window", 0, "MKL", 26 + 1 + 397},
    {"short window ending in a stop mark", 0, "MKL*", 26 + 1 + 397},
    // Table 1: L 60+61+71+63+67+82+44+7+31+12+15 = 513, then A 20, V 2, A 102, G 15.
    {"gram-negative, fifteen residues", 1, "LLLLLLLLLLLAVAG", 513 + 20 + 2 + 102 + 15},
    {"gram-negative, stop mark after one residue", 1, "L*", 60},
    {"gram-negative, last column", 1, "AAAAAAAAAAAAAAD", 63 + 58 + 56 + 64 + 63 + 39 + 41 + 78 + 34 + 41 + 156 + 20 + 229 + 102 + 43},
    // Table 2: L 26+31+26+27+31+32+18+10+5+5+3 = 214, then A 18, V 3, A 58, G 10.
    {"gram-positive, fifteen residues", 2, "LLLLLLLLLLLAVAG", 214 + 18 + 3 + 58 + 10},
    {"gram-positive, stop mark after one residue", 2, "L*", 26},
    {"gram-positive, position 13", 2, "CCCCCCCCCCCCA*", 2 + 2 + 2 + 1 + 1 + 1 + 1 + 0 + 0 + 0 + 0 + 1 + 114},
};

TEST_F(WindowWeight, WorkedExamplesAndEdges)
{
    for (const WindowCase& c : WINDOW_CASES) EXPECT_EQ(weigh(c.table, c.window), c.weight) << c.name;
}

TEST_F(WindowWeight, ReadsOnlyTheWindowsCharacters)
{
    // The characters past n lie outside the region and must not count.
    EXPECT_EQ(window_weight(0, "LLLL", 1), 376u);
    EXPECT_EQ(window_weight(0, "L*LL", 2), 376u);
}

struct EntryCase {
    int table;
    char letter;
    int position; // 1 to 15
    uint32_t weight;
};

const EntryCase ENTRY_CASES[] = {
    {0, 'A', 13, 458}, {0, 'L', 1, 376}, {0, 'L', 4, 449}, {0, 'D', 2, 0},  {0, 'P', 15, 166},
    {0, 'Y', 1, 17},   {1, 'A', 13, 229}, {1, 'S', 8, 72},  {1, 'C', 10, 0}, {1, 'D', 15, 43},
    {1, 'W', 12, 5},   {2, 'A', 13, 114}, {2, 'T', 10, 28}, {2, 'R', 15, 1}, {2, 'L', 6, 32},
    {2, 'Y', 12, 5},
};

TEST(WeightTables, HandPickedEntries)
{
    for (const EntryCase& c : ENTRY_CASES)
        EXPECT_EQ(WEIGHT_TABLES[c.table][c.letter - 'A'][c.position - 1], c.weight)
            << "table " << c.table << ", " << c.letter << " at " << c.position;
}

TEST(WeightTables, LettersThatNameNoAminoAcidWeighNothing)
{
    for (int table = 0; table < 3; ++table)
        for (const char* letter = NO_AMINO_ACID; *letter != '\0'; ++letter)
            for (uint32_t i = 0; i < WINDOW_LENGTH; ++i)
                EXPECT_EQ(WEIGHT_TABLES[table][*letter - 'A'][i], 0u) << table << " " << *letter << " " << i;
}

// Row sums of the printed tables, in the order of AMINO_ACIDS. A mistyped
// entry changes its row's sum.
const uint32_t ROW_SUMS[3][20] = {
    {2206, 590, 246, 358, 765, 916, 189, 700, 183, 3589, 222, 218, 571, 447, 268, 1250, 729, 1338, 205, 165},
    {1063, 61, 74, 73, 206, 248, 48, 160, 29, 578, 122, 78, 131, 104, 38, 398, 241, 273, 17, 40},
    {502, 11, 49, 63, 83, 151, 23, 93, 43, 221, 36, 61, 123, 64, 17, 206, 173, 172, 8, 16},
};

TEST(WeightTables, RowSums)
{
    for (int table = 0; table < 3; ++table)
        for (int row = 0; row < 20; ++row) {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < WINDOW_LENGTH; ++i) sum += WEIGHT_TABLES[table][AMINO_ACIDS[row] - 'A'][i];
            EXPECT_EQ(sum, ROW_SUMS[table][row]) << "table " << table << ", row " << AMINO_ACIDS[row];
        }
}

TEST(WeightTables, LargestEntryAndLargestWindowSums)
{
    // The heaviest window takes the largest entry of every column.
    const uint32_t LARGEST_SUM[3] = {4463, 1196, 564};
    uint32_t largest_entry = 0;
    for (int table = 0; table < 3; ++table) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < WINDOW_LENGTH; ++i) {
            uint32_t column_max = 0;
            for (int letter = 0; letter < 26; ++letter) {
                const uint32_t entry = WEIGHT_TABLES[table][letter][i];
                if (entry > column_max) column_max = entry;
                if (entry > largest_entry) largest_entry = entry;
            }
            sum += column_max;
        }
        EXPECT_EQ(sum, LARGEST_SUM[table]) << "table " << table;
    }
    EXPECT_EQ(largest_entry, 458u);
}

// window_weights() weighs up to sixteen neighbouring windows at once; each
// must weigh what window_weight() gives it alone, near a region's end too,
// with or without a stop mark, and with letters that weigh nothing.
TEST(WindowWeights, AgreeWithOneWindowAtATime)
{
    const std::string letters = std::string(AMINO_ACIDS) + "JX";
    std::mt19937 random(7);
    for (int table = 0; table < 3; ++table) {
        for (uint32_t n = 1; n <= 40; ++n) {
            for (int stop_mark = 0; stop_mark < 2; ++stop_mark) {
                for (int trial = 0; trial < 20; ++trial) {
                    std::string region;
                    for (uint32_t i = 0; i < n; ++i) region += letters[random() % letters.size()];
                    if (stop_mark) region.back() = '*';
                    for (uint32_t count = 1; count <= WINDOWS_AT_ONCE && count <= n; ++count) {
                        uint16_t weights[WINDOWS_AT_ONCE];
                        window_weights(table, region.data(), n, count, weights);
                        for (uint32_t s = 0; s < count; ++s)
                            ASSERT_EQ(weights[s], window_weight(table, region.data() + s, n - s))
                                << "table " << table << ", region " << region << ", count " << count << ", start " << s;
                    }
                }
            }
        }
    }
}

} // namespace
