// The two base code tables byte by byte, and the vector path of
// filter_bases() against a plain loop on long random text of the kinds a
// sequence file holds.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "input/base_filter.h"

namespace {

// The rules written out once more: which letters are which base.
uint8_t expected_code(int byte, bool sequence_table)
{
    const char* const bases = "AaCcGgTt";
    if (byte != 0 && strchr(bases, byte) != nullptr) return static_cast<uint8_t>((strchr(bases, byte) - bases) / 2);
    const bool letter = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
    if (!sequence_table || !letter) return BASE_SKIP;
    return byte == 'U' || byte == 'u' ? 3 : BASE_UNKNOWN;
}

struct TableCase {
    const char* name;
    const std::array<uint8_t, 256>* table;
    bool sequence;
};

std::ostream& operator<<(std::ostream& stream, const TableCase& table) { return stream << table.name; }

const TableCase TABLES[] = {{"dialogue", &DIALOGUE_BASE_CODES, false}, {"sequence", &SEQUENCE_BASE_CODES, true}};

class BaseFilterTable : public testing::TestWithParam<TableCase> {};

TEST_P(BaseFilterTable, EveryByteHasItsCode)
{
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ((*GetParam().table)[byte], expected_code(byte, GetParam().sequence)) << "byte " << byte;
}

// Text as sequence files hold it: lines of bases in either case, runs of N,
// other IUPAC letters, U, CR LF, blanks, digits, '>' and bytes >= 128.
std::vector<uint8_t> sequence_like_text(size_t length, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> text;
    const char* const odd = "NNNNnRYKMSWBDHVuU \t\r0123456789>-*\x80\xff";
    size_t line = 0;
    while (text.size() < length) {
        const unsigned roll = rng() % 100;
        if (roll < 2) { // a run of N, as in assembly gaps
            text.insert(text.end(), rng() % 100, 'N');
        } else if (roll < 6) {
            text.push_back(static_cast<uint8_t>(odd[rng() % strlen(odd)]));
        } else if (++line % 61 == 0) {
            text.push_back('\n');
        } else {
            const char base = "ACGT"[rng() % 4];
            text.push_back(static_cast<uint8_t>(roll < 30 ? base | 0x20 : base));
        }
    }
    text.resize(length);
    return text;
}

TEST_P(BaseFilterTable, VectorPathMatchesPlainLoop)
{
    const auto& table = *GetParam().table;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const std::vector<uint8_t> text = sequence_like_text(200000 + seed * 7, seed);
        // Every start offset within 16 bytes and lengths that are no multiple of 16.
        for (size_t offset = 0; offset < 17; ++offset) {
            const size_t length = text.size() - offset - seed;
            std::vector<uint8_t> expected, got(length + 16, 0xAA);
            for (size_t i = 0; i < length; ++i) {
                const uint8_t code = expected_code(text[offset + i], GetParam().sequence);
                if (code != BASE_SKIP) expected.push_back(code);
            }
            const size_t count = filter_bases(table, text.data() + offset, length, got.data());
            got.resize(count);
            ASSERT_EQ(got, expected) << "seed " << seed << " offset " << offset;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(base_filter, BaseFilterTable, testing::ValuesIn(TABLES),
                         [](const testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

TEST(base_filter, ShortAndEmptyInputs)
{
    const struct {
        const char* text;
        const char* codes; // as digits; 4 is BASE_UNKNOWN
    } cases[] = {{"", ""}, {"\n", ""}, {"acgtu", "01233"}, {"ACGTACGTACGTACGTN", "01230123012301234"},
                 {"NNNNNNNNNNNNNNNNACGT", "44444444444444440123"}, {"ACGTACGTACG\nACGTAC>", "01230123012012301"}};
    for (const auto& c : cases) {
        uint8_t out[64];
        const size_t count = filter_bases(SEQUENCE_BASE_CODES, reinterpret_cast<const uint8_t*>(c.text),
                                          strlen(c.text), out);
        std::string digits;
        for (size_t i = 0; i < count; ++i) digits += static_cast<char>('0' + out[i]);
        EXPECT_EQ(digits, c.codes) << c.text;
    }
}

} // namespace
