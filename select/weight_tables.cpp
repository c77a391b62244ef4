#include "weight_tables.h"

#include "../core/codons.h"

#if defined(__SSE2__) && !defined(ORFWEIGH_NO_SIMD)
#include <emmintrin.h>
#endif

// Signal-sequence weights: one row per letter 'A' to 'Z', one column per
// window position 1 to 15. Letters that name no amino acid weigh nothing.
const uint32_t WEIGHT_TABLES[3][26][WINDOW_LENGTH] = {
    // table 0, eukaryotic
    {
        //      1    2    3    4    5    6    7    8    9   10   11   12   13   14   15
        { 101, 112, 106, 100, 158, 128, 107, 149, 146, 107, 258,  80, 458, 141,  55},  // A
        {   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0},  // B
        {  36,  32,  34,  31,  42,  66,  57,  39,  30,  34,  68,  21,  50,  23,  27},  // C
        {   2,   0,   3,   0,   3,   2,   4,   5,  25,  14,   4,  44,   6,  68,  66},  // D
        {   1,   2,   4,   5,   4,   6,  13,   9,  28,  27,   7,  66,   6,  92,  88},  // E
        {  75,  67,  80,  81,  65,  58,  92,  67,  25,  34,   7,  46,   6,  34,  28},  // F
        {  39,  24,  26,  34,  36,  50,  40,  29, 108, 125,  74,  38, 184,  52,  57},  // G
        {   5,   3,   4,   2,   4,  10,  14,   7,  23,  12,   5,  53,   2,  23,  22},  // H
        {  73,  67,  82,  59,  52,  52,  47,  69,  22,  43,  41,  18,   4,  37,  34},  // I
        {   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0},  // J
        {   4,   1,   1,   2,   0,   3,   3,   3,  20,  19,   7,  24,   4,  52,  40},  // K
        { 376, 432, 397, 449, 386, 329, 333, 280,  98, 147,  65, 165,  21,  60,  51},  // L
        {  26,  15,  21,  19,  11,  30,  20,  11,   5,  12,   9,  14,   3,  14,  12},  // M
        {   2,   4,   4,   6,   7,   7,   8,   7,  25,  14,   9,  37,   9,  26,  53},  // N
        {   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0},  // O
        {  23,  13,  17,   9,  12,  13,  24,  60,  98,  74,   7,  17,  27,  11, 166},  // P
        {   3,   6,   4,   9,  11,  19,  18,  13,  55,  40,   5,  72,  15, 135,  42},  // Q
        {   7,   4,   4,   2,   3,   7,   9,   6,  34,  38,   5,  56,  20,  33,  40},  // R
        {  57,  47,  40,  44,  65,  76,  67,  66, 117,  97, 142, 112, 141,  91,  88},  // S
        {  32,  39,  30,  38,  38,  49,  42,  35,  70,  70, 103,  44,  43,  39,  57},  // T
        {   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0},  // U
        { 112, 124, 127, 100,  99,  86,  79, 129,  60,  72, 191,  45,   8,  50,  56},  // V
        {  16,  13,  20,  11,   9,  13,  24,  21,  13,  13,   2,  33,   2,   9,   6},  // W
        {   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0},  // X
        {  17,   3,   6,   9,   6,   7,  10,   6,   8,  19,   2,  26,   2,  21,  23},  // Y
        {   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0},  // Z
    },
    // table 1, gram-negative
    {
        //      1    2    3    4    5    6    7    8    9   10   11   12   13   14   15
        {  63,  58,  56,  64,  63,  39,  41,  78,  34,  41, 156,  20, 229, 102,  19},  // A
        {   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0},  // B
        {  10,   6,   5,   5,   6,   5,   4,   7,   3,   0,   3,   3,   0,   4,   0},  // C
        {   0,   1,   1,   2,   1,   2,   2,   0,   0,   1,   2,   2,   0,  17,  43},  // D
        {   0,   0,   0,   1,   1,   0,   1,   0,   1,   2,   1,   4,   1,  21,  40},  // E
        {  15,  12,  18,  12,  17,  32,  31,   7,  17,  13,   1,  28,   0,   2,   1},  // F
        {  20,  22,  17,  13,  11,  29,  19,  13,  41,  15,   5,   5,  11,  12,  15},  // G
        {   1,   0,   0,   0,   1,   0,   2,   1,   7,   1,   1,  32,   0,   2,   0},  // H
        {  17,  22,  16,  15,  16,   5,  25,  11,   4,   9,   3,   5,   0,   3,   9},  // I
        {   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0},  // J
        {   0,   1,   2,   0,   0,   0,   1,   0,   1,   4,   1,   3,   0,  12,   4},  // K
        {  60,  61,  71,  63,  67,  82,  44,   7,  31,  12,  15,  42,   4,   8,  11},  // L
        {  11,   9,   9,   8,  17,  12,  17,   9,   4,   2,   0,  19,   0,   3,   2},  // M
        {   2,   1,   2,   2,   3,   0,   2,   5,   5,  13,   2,  15,   3,  10,  13},  // N
        {   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0},  // O
        {   2,   4,   6,   6,   5,   3,   4,  19,  16,  40,   1,   0,   1,   1,  23},  // P
        {   0,   0,   0,   2,   2,   1,   0,   1,  13,  12,   3,  25,   0,  30,  15},  // Q
        {   3,   2,   1,   1,   2,   3,   2,   0,   6,   5,   3,   4,   1,   3,   2},  // R
        {  16,  21,  19,  30,  20,  17,  29,  72,  39,  53,  25,  18,  11,  12,  16},  // S
        {  15,  11,  20,  17,  13,  15,  18,  23,  26,  19,  10,  13,   3,   6,  32},  // T
        {   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0},  // U
        {  28,  32,  21,  21,  16,  18,  18,  11,  16,  14,  33,  14,   2,  12,  17},  // V
        {   0,   0,   1,   1,   1,   1,   2,   1,   1,   0,   0,   5,   0,   1,   3},  // W
        {   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0},  // X
        {   1,   1,   0,   2,   3,   2,   4,   1,   0,  10,   1,   9,   0,   5,   1},  // Y
        {   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0},  // Z
    },
    // table 2, gram-positive
    {
        //      1    2    3    4    5    6    7    8    9   10   11   12   13   14   15
        {  29,  27,  17,  32,  25,  17,  19,  27,  14,  13,  77,  18, 114,  58,  15},  // A
        {   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0},  // B
        {   2,   2,   2,   1,   1,   1,   1,   0,   0,   0,   0,   1,   0,   0,   0},  // C
        {   0,   1,   1,   0,   1,   0,   0,   4,   3,   7,   1,   3,   0,  15,  13},  // D
        {   2,   0,   1,   1,   1,   1,   1,   3,   4,   3,   5,  11,   2,  13,  15},  // E
        {   8,   8,   6,  11,  14,   5,  12,   1,   1,   3,   2,  10,   0,   2,   0},  // F
        {   6,  13,  14,  14,  12,  17,  12,   9,  16,   7,   4,  11,   5,   1,  10},  // G
        {   0,   0,   0,   0,   1,   0,   2,   3,   1,   2,   1,   8,   0,   1,   4},  // H
        {  10,  10,  14,  10,   7,   8,   6,   8,   2,   5,   4,   2,   0,   3,   4},  // I
        {   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0},  // J
        {   1,   0,   1,   0,   0,   0,   0,   2,   6,   7,   0,  12,   2,   8,   4},  // K
        {  26,  31,  26,  27,  31,  32,  18,  10,   5,   5,   3,   5,   0,   1,   1},  // L
        {   3,   5,   4,   3,   2,   7,   3,   3,   0,   5,   0,   1,   0,   0,   0},  // M
        {   1,   1,   0,   1,   5,   2,   7,   3,  13,   9,   1,   6,   1,   6,   5},  // N
        {   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0},  // O
        {   3,   3,   5,   3,   9,   6,  16,  22,  20,  15,   1,   2,   0,   2,  16},  // P
        {   0,   3,   0,   0,   0,   4,   7,   5,   8,   5,   0,  17,   1,   8,   6},  // Q
        {   1,   0,   0,   2,   0,   1,   0,   1,   1,   3,   2,   1,   3,   1,   1},  // R
        {  14,  11,  17,  13,  13,  14,  12,  11,  18,  13,  12,  19,   8,  14,  17},  // S
        {  17,  13,  14,   7,   7,  12,   9,  16,  19,  28,   1,   4,   1,   4,  21},  // T
        {   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0},  // U
        {  18,  12,  18,  15,  11,  10,  14,  12,  10,   9,  27,   3,   3,   2,   8},  // V
        {   0,   0,   0,   1,   1,   2,   1,   0,   0,   0,   0,   2,   0,   1,   0},  // W
        {   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0},  // X
        {   0,   1,   1,   0,   0,   2,   1,   1,   0,   2,   0,   5,   1,   1,   1},  // Y
        {   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0},  // Z
    },
};

namespace {

// The same weights by window position first and by the letter's low five
// bits ('A' is 1, 'Z' 26) second, so that a full window is fifteen plain
// lookups. INNER_M weighs as M.
struct PositionWeights {
    uint16_t weight[WINDOW_LENGTH][32];
};

struct AllPositionWeights {
    PositionWeights table[3];
};

AllPositionWeights make_position_weights()
{
    AllPositionWeights all{};
    for (int t = 0; t < 3; ++t)
        for (uint32_t letter = 0; letter < 26; ++letter)
            for (uint32_t i = 0; i < WINDOW_LENGTH; ++i)
                all.table[t].weight[i][('A' + letter) & 31] =
                    static_cast<uint16_t>(WEIGHT_TABLES[t][letter == INNER_M - 'A' ? 'M' - 'A' : letter][i]);
    return all;
}

const AllPositionWeights POSITION_WEIGHTS = make_position_weights();

// The weights of each letter laid out so that one load gives what a residue
// adds to sixteen neighbouring windows. The residue at offset d from the
// first window's start sits at position d - s of window s, so window s gets
// weight[d - s]: lanes s = 0 .. 15 of the sixteen values from
// along[letter] + SPREAD_END - d. along[letter][SPREAD_END - i] is the weight
// at window position i, and every other entry is 0.
constexpr uint32_t SPREAD_END = WINDOWS_AT_ONCE - 1 + WINDOW_LENGTH - 1; // the largest d
struct SpreadWeights {
    alignas(16) uint16_t along[32][SPREAD_END + WINDOWS_AT_ONCE + 2];
};

struct AllSpreadWeights {
    SpreadWeights table[3];
};

AllSpreadWeights make_spread_weights()
{
    AllSpreadWeights all{};
    for (int t = 0; t < 3; ++t)
        for (uint32_t letter = 0; letter < 32; ++letter)
            for (uint32_t i = 0; i < WINDOW_LENGTH; ++i)
                all.table[t].along[letter][SPREAD_END - i] = POSITION_WEIGHTS.table[t].weight[i][letter];
    return all;
}

const AllSpreadWeights SPREAD_WEIGHTS = make_spread_weights();

} // namespace

void window_weights(int table_index, const char* residues, uint32_t n, uint32_t count, uint16_t* weights)
{
    // One window alone (one slide) is cheaper as fifteen plain lookups.
    if (count == 1) {
        weights[0] = static_cast<uint16_t>(window_weight(table_index, residues, n));
        return;
    }
    // Every residue from the first window's start to the last one's end adds
    // its weight to each window that holds it; a window reaching the end of a
    // stop-terminated region leaves the stop mark out, so the residues end
    // there.
    uint32_t end = count - 1 + WINDOW_LENGTH;
    const uint32_t weighed = n - (residues[n - 1] == '*');
    if (end > weighed) end = weighed;
    const SpreadWeights& spread = SPREAD_WEIGHTS.table[table_index];
#if defined(__SSE2__) && !defined(ORFWEIGH_NO_SIMD)
    __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128();
    for (uint32_t d = 0; d < end; ++d) {
        const uint16_t* lanes = spread.along[static_cast<unsigned char>(residues[d]) & 31] + SPREAD_END - d;
        low = _mm_add_epi16(low, _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes)));
        high = _mm_add_epi16(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 8)));
    }
    alignas(16) uint16_t all[WINDOWS_AT_ONCE];
    _mm_store_si128(reinterpret_cast<__m128i*>(all), low);
    _mm_store_si128(reinterpret_cast<__m128i*>(all + 8), high);
    for (uint32_t s = 0; s < count; ++s) weights[s] = all[s];
#else
    uint16_t all[WINDOWS_AT_ONCE] = {};
    for (uint32_t d = 0; d < end; ++d) {
        const uint16_t* lanes = spread.along[static_cast<unsigned char>(residues[d]) & 31] + SPREAD_END - d;
        for (uint32_t s = 0; s < WINDOWS_AT_ONCE; ++s) all[s] = static_cast<uint16_t>(all[s] + lanes[s]);
    }
    for (uint32_t s = 0; s < count; ++s) weights[s] = all[s];
#endif
}

uint32_t window_weight(int table_index, const char* residues, uint32_t n)
{
    const uint16_t(*weight)[32] = POSITION_WEIGHTS.table[table_index].weight;
    const auto at = [&](uint32_t i) -> uint32_t { return weight[i][static_cast<unsigned char>(residues[i]) & 31]; };
    if (n > WINDOW_LENGTH) {
        return at(0) + at(1) + at(2) + at(3) + at(4) + at(5) + at(6) + at(7) + at(8) + at(9) + at(10) + at(11) +
               at(12) + at(13) + at(14);
    }
    // A window that reaches the end of a stop-terminated region leaves the
    // stop mark out.
    const uint32_t length = n - (residues[n - 1] == '*');
    uint32_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) sum += at(i);
    return sum;
}
