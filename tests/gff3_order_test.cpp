// The stream that puts GFF3 in order: the header, every record's
// ##sequence-region line, then each record's features by start (a region
// feature first among equal starts, otherwise as they came), records without
// features left out; the same whether the lines are held in memory or go
// through sorted runs in a scratch file and merges of merges, and whatever
// the sizes of the writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "output/gff3_order.h"

namespace {

struct Bounds {
    size_t group_bytes, lines, runs;
};

// What `input` comes out as, written in pieces of `piece` bytes.
std::string ordered(const std::string& input, size_t piece, Bounds bounds = {GFF3_GROUP_BYTES, GFF3_GROUP_LINES,
                                                                             GFF3_MERGE_RUNS})
{
    FILE* destination = tmpfile();
    EXPECT_NE(destination, nullptr);
    Gff3Order order;
    order.group_limit = bounds.group_bytes;
    order.lines_limit = bounds.lines;
    order.runs_limit = bounds.runs;
    FILE* stream = open_gff3_order(order, destination);
    EXPECT_NE(stream, nullptr);
    for (size_t at = 0; at < input.size(); at += piece)
        EXPECT_EQ(fwrite(input.data() + at, 1, std::min(piece, input.size() - at), stream),
                  std::min(piece, input.size() - at));
    EXPECT_EQ(close_gff3_order(order, stream), 0);
    std::string output(static_cast<size_t>(ftell(destination)), '\0');
    rewind(destination);
    EXPECT_EQ(fread(output.data(), 1, output.size(), destination), output.size());
    fclose(destination);
    return output;
}

std::string feature(const std::string& seqid, const char* type, uint64_t start, const std::string& id)
{
    return seqid + "\torfweigh\t" + type + "\t" + std::to_string(start) + "\t" + std::to_string(start + 99) +
           "\t.\t+\t0\tID=" + id + "\n";
}

struct OrderCase {
    const char* name;
    std::string input, expected;
};

const std::string HEAD = "##gff-version 3\n# orfweigh; command line: orfweigh -f gff3 x.fa\n";

const OrderCase ORDER_CASES[] = {
    {"region_line_after_features_goes_first",
     HEAD + feature("a", "CDS", 50, "2") + feature("a", "signal_peptide", 50, "2s") + feature("a", "CDS", 7, "1") +
         "##sequence-region a 1 900\n",
     HEAD + "##sequence-region a 1 900\n" + feature("a", "CDS", 7, "1") + feature("a", "CDS", 50, "2") +
         feature("a", "signal_peptide", 50, "2s")},
    {"region_lines_all_before_the_features",
     HEAD + "##sequence-region a 1 900\n" + feature("a", "CDS", 500, "2") + feature("a", "CDS", 9, "1") +
         feature("b", "CDS", 3, "3") + "##sequence-region b 1 80\n",
     HEAD + "##sequence-region a 1 900\n##sequence-region b 1 80\n" + feature("a", "CDS", 9, "1") +
         feature("a", "CDS", 500, "2") + feature("b", "CDS", 3, "3")},
    {"records_without_features_get_no_line",
     HEAD + "##sequence-region a 1 900\n##sequence-region b 1 5\n" + feature("c", "CDS", 2, "1") +
         "##sequence-region c 1 70\n##sequence-region d 1 10\n",
     HEAD + "##sequence-region c 1 70\n" + feature("c", "CDS", 2, "1")},
    {"circular_region_first_among_equal_starts",
     HEAD + feature("p", "CDS", 1, "1") + feature("p", "CDS", 3000, "2") + feature("p", "region", 1, "r") +
         "##sequence-region p 1 4000\n",
     HEAD + "##sequence-region p 1 4000\n" + feature("p", "region", 1, "r") + feature("p", "CDS", 1, "1") +
         feature("p", "CDS", 3000, "2")},
    {"starts_compared_as_numbers", feature("a", "CDS", 10, "1") + feature("a", "CDS", 9, "2"),
     feature("a", "CDS", 9, "2") + feature("a", "CDS", 10, "1")},
    {"comment_after_features_stays_after_them",
     HEAD + feature("a", "CDS", 9, "1") + "# a note\n" + feature("b", "CDS", 4, "2"),
     HEAD + feature("a", "CDS", 9, "1") + "# a note\n" + feature("b", "CDS", 4, "2")},
    {"last_line_without_line_end",
     "##sequence-region a 1 9\n" + feature("a", "CDS", 6, "2") + feature("a", "CDS", 3, "1") + "a\tx\tCDS\t5\t7",
     "##sequence-region a 1 9\n" + feature("a", "CDS", 3, "1") + "a\tx\tCDS\t5\t7" + feature("a", "CDS", 6, "2")},
    {"nothing", "", ""},
};

class Gff3OrderCases : public testing::TestWithParam<OrderCase> {};

TEST_P(Gff3OrderCases, WritesEachRecordInStartOrder)
{
    const OrderCase& c = GetParam();
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{1} << 20}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(ordered(c.input, piece), c.expected);
        EXPECT_EQ(ordered(c.input, piece, {64, 2, 2}), c.expected) << "through the scratch file";
    }
}

INSTANTIATE_TEST_SUITE_P(Gff3Order, Gff3OrderCases, testing::ValuesIn(ORDER_CASES),
                         [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// Many features of three records in random order, with many equal starts:
// held in memory, in runs merged once, and in runs merged many times over,
// they come out as a stable sort by start.
TEST(Gff3Order, RunsAndMergesGiveAStableSort)
{
    std::mt19937 random(7);
    std::string input = HEAD, regions, features;
    for (const char* seqid : {"one", "two", "three"}) {
        std::vector<std::pair<uint64_t, std::string>> lines;
        for (int i = 0; i < 3000; ++i) {
            const uint64_t start = random() % 400 + 1;
            lines.emplace_back(start, feature(seqid, "CDS", start, std::to_string(i)));
        }
        for (const auto& line : lines) input += line.second;
        const std::string region = std::string("##sequence-region ") + seqid + " 1 1000\n";
        input += region;
        std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        regions += region;
        for (const auto& line : lines) features += line.second;
    }
    const std::string expected = HEAD + regions + features;
    EXPECT_EQ(ordered(input, 4096), expected);
    EXPECT_EQ(ordered(input, 4096, {GFF3_GROUP_BYTES, 500, 64}), expected) << "six runs, merged once";
    EXPECT_EQ(ordered(input, 333, {1000, 1000, 3}), expected) << "runs of a few lines, merged as they pile up";
}

// A comment longer than a line's room (a long command line) passes on whole.
TEST(Gff3Order, PassesOnAnyLongComment)
{
    const std::string comment = "# orfweigh; command line: " + std::string(3 * GFF3_LINE_BYTES, 'x') + "\n";
    const std::string input = "##gff-version 3\n" + comment + feature("a", "CDS", 9, "2") + feature("a", "CDS", 2, "1");
    EXPECT_EQ(ordered(input, 5000), "##gff-version 3\n" + comment + feature("a", "CDS", 2, "1") +
                                        feature("a", "CDS", 9, "2"));
}

} // namespace
