// Protein records in the dialogue's format: the header line, the 60-residue
// lines and the empty line, written by write_protein() directly and through
// scan_region().
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "reference_scanner.h"
#include "output/record_format.h"
#include "select/region_scanner.h"

namespace {

// Writes records straight through write_protein() into the OutputCapture file, with no scanning,
// so each test sets every header field itself.
class ProteinRecord : public OutputCapture {
protected:
    // Returns only this record's bytes, because written() starts where its previous call stopped.
    // The length passed on is the string's size, so a trailing '*' counts as a residue.
    std::string write(int frame, uint64_t position_base, uint32_t m_offset, const std::string& protein,
                      uint32_t weight, uint32_t window_start)
    {
        write_record(frame, position_base, m_offset, protein.data(), static_cast<uint32_t>(protein.size()), weight,
                     window_start);
        return written();
    }

    // Fills the first seven fields from the arguments and gives all the remaining fields zero,
    // false or empty values.
    void write_record(int frame, uint64_t position_base, uint32_t m_offset, const char* protein, uint32_t length,
                      uint32_t weight, uint32_t window_start)
    {
        // The fixture's name hides the record type inside the fixture.
        write_protein(run.sink, ::ProteinRecord{frame, position_base, m_offset, protein, length, weight, window_start,
                                                0, 0, false, false, 0, {}});
    }
};

// A protein of `length` characters that differ from line to line, ending in
// a stop mark when `stop` is set.
std::string protein_of(uint32_t length, bool stop)
{
    // Indexed by i % 20, so the literal's terminating NUL is never read.
    static const char LETTERS[] = "ACDEFGHIKLMNPQRSTVWY";
    std::string protein;
    for (uint32_t i = 0; i < length; ++i) protein += LETTERS[i % 20];
    // The stop mark replaces the last letter instead of being appended, so the length stays as
    // asked. An empty protein gets no mark.
    if (stop && length > 0) protein.back() = '*';
    return protein;
}

struct HeaderCase {
    const char* name;
    int frame;
    uint64_t position_base;
    uint32_t m_offset;
    uint32_t length;
    uint32_t weight;
    uint32_t window_start;
    const char* header;
};

// A header shows frame + 1, then the position, then window_start + 1. For frames 0 to 2 the
// position is position_base + 3 * m_offset + 1, and for frames 3 to 5 it is position_base + 1. For
// example, frame 1, base 100 and offset 5 give 100 + 15 + 1 = 116.
const HeaderCase HEADER_CASES[] = {
    {"the worked example", 0, 0, 0, 20, 3578, 2, "> 1 / 1 (20 amino acids long, weight 3578, from position 3)"},
    {"forward frame 1 adds three per M offset", 1, 100, 5, 4, 376, 2,
     "> 2 / 116 (4 amino acids long, weight 376, from position 3)"},
    {"forward frame 2", 2, 7, 0, 4, 376, 2, "> 3 / 8 (4 amino acids long, weight 376, from position 3)"},
    {"reverse frame 3, closed by a stop", 3, 2, 0, 20, 3578, 2,
     "> 4 / 3 (20 amino acids long, weight 3578, from position 3)"},
    {"reverse frame 4 ignores the M offset", 4, 0, 7, 4, 376, 2,
     "> 5 / 1 (4 amino acids long, weight 376, from position 3)"},
    {"reverse frame 5 ignores the M offset", 5, 1000, 3, 4, 376, 2,
     "> 6 / 1001 (4 amino acids long, weight 376, from position 3)"},
    {"weight 0, window one past the end", 0, 0, 0, 4, 0, 4, "> 1 / 1 (4 amino acids long, weight 0, from position 5)"},
    {"the largest region and window start", 0, 0, 0, 8000, 6870, 7999,
     "> 1 / 1 (8000 amino acids long, weight 6870, from position 8000)"},
    // Positions are 64-bit: genomes above 2^32 bases are placed exactly.
    {"position just above 2^32", 0, 4294967295u, 0, 4, 376, 2,
     "> 1 / 4294967296 (4 amino acids long, weight 376, from position 3)"},
    {"M offset carried above 2^32", 0, 4294967295u, 1, 4, 376, 2,
     "> 1 / 4294967299 (4 amino acids long, weight 376, from position 3)"},
    {"position near 2^40 with the last M offset", 1, uint64_t{1} << 40, 7999, 1, 0, 1,
     "> 2 / 1099511651774 (1 amino acids long, weight 0, from position 2)"},
    {"reverse position above 2^32", 3, uint64_t{1} << 33, 5, 4, 376, 2,
     "> 4 / 8589934593 (4 amino acids long, weight 376, from position 3)"},
};

// Checks only the header line of each record; the sequence lines are tested in
// SequenceLinesOfSixty.
TEST_F(ProteinRecord, HeaderLines)
{
    for (const HeaderCase& c : HEADER_CASES) {
        const std::string protein = protein_of(c.length, true);
        const std::string record = write(c.frame, c.position_base, c.m_offset, protein, c.weight, c.window_start);
        // The + 1 keeps the newline in the compared text. With no newline at all, npos + 1 wraps
        // to 0, and the empty prefix fails the check.
        EXPECT_EQ(record.substr(0, record.find('\n') + 1), std::string(c.header) + "\n") << c.name;
    }
    // Each case writes one record, so the count equals the number of cases.
    EXPECT_EQ(run.sink.proteins_written, std::size(HEADER_CASES));
}

struct LinesCase {
    uint32_t length;
    bool stop;
    std::vector<uint32_t> lines; // lengths of the sequence lines, in order
};

// `full` lines of 60, then one of `last` characters.
std::vector<uint32_t> sixties_then(uint32_t full, uint32_t last)
{
    // For example, sixties_then(133, 20) gives 133 lines of 60 and one of 20, which add up to the
    // 8000 residues of the largest case.
    std::vector<uint32_t> lines(full, 60);
    lines.push_back(last);
    return lines;
}

// Lengths one below, at and one above multiples of 60. The stop mark takes one of a line's 60
// characters, so 61 with '*' ends in a line holding only '*'.
const LinesCase LINES_CASES[] = {
    {1, true, {1}},          {1, false, {1}},         {59, true, {59}},        {60, true, {60}},
    {60, false, {60}},       {61, true, {60, 1}},     {61, false, {60, 1}},    {119, true, {60, 59}},
    {120, true, {60, 60}},   {121, false, {60, 60, 1}}, {8000, true, sixties_then(133, 20)},
};

TEST_F(ProteinRecord, SequenceLinesOfSixty)
{
    for (const LinesCase& c : LINES_CASES) {
        const std::string protein = protein_of(c.length, c.stop);
        // Weight 376 and position 3 match the fixed arguments of the write below: weight 376 and
        // window start 2.
        std::string expected = "> 1 / 1 (" + std::to_string(c.length) + " amino acids long, weight 376, from position 3)\n";
        uint32_t at = 0;
        for (uint32_t line : c.lines) {
            expected += protein.substr(at, line) + "\n";
            at += line;
        }
        // Guards the table itself: its line lengths must add up to the protein's length, or the
        // expected text would drop or repeat residues.
        ASSERT_EQ(at, c.length);
        expected += "\n";
        EXPECT_EQ(write(0, 0, 0, protein, 376, 2), expected) << c.length << (c.stop ? " with '*'" : "");
    }
}

TEST_F(ProteinRecord, ExactBytesOfShortAndBoundaryProteins)
{
    // A lone stop mark still counts as one residue, and window start 0 is shown as position 1.
    EXPECT_EQ(write(0, 0, 0, "*", 0, 0), "> 1 / 1 (1 amino acids long, weight 0, from position 1)\n*\n\n");
    const std::string sixty = "MKLLLLLLLLLLLAVAGSAVVVVVVVVVVWWWWWWWWWWPPPPPPPPPPDDDDDDDDDDE";
    // The boundary checks below rely on this literal filling exactly one line.
    ASSERT_EQ(sixty.size(), 60u);
    EXPECT_EQ(write(0, 0, 0, sixty, 3578, 2),
              "> 1 / 1 (60 amino acids long, weight 3578, from position 3)\n" + sixty + "\n\n");
    EXPECT_EQ(write(0, 0, 0, sixty + "*", 3578, 2),
              "> 1 / 1 (61 amino acids long, weight 3578, from position 3)\n" + sixty + "\n*\n\n");
    EXPECT_EQ(write(0, 0, 0, sixty + sixty, 3578, 2),
              "> 1 / 1 (120 amino acids long, weight 3578, from position 3)\n" + sixty + "\n" + sixty + "\n\n");
}

TEST_F(ProteinRecord, RecordsFollowOneAnother)
{
    // Records are appended with only each record's closing empty line between them. The second, in
    // reverse frame 4, shows 9 + 1 = 10, leaving its M offset of 1 out.
    write_record(0, 0, 0, "MKL*", 4, 376, 2);
    write_record(4, 9, 1, "MRA", 3, 101, 2);
    EXPECT_EQ(written(), "> 1 / 1 (4 amino acids long, weight 376, from position 3)\nMKL*\n\n"
                         "> 5 / 10 (3 amino acids long, weight 101, from position 3)\nMRA\n\n");
    EXPECT_EQ(run.sink.proteins_written, 2u);
}

TEST_F(ProteinRecord, FailedWriteStillCounts)
{
    // Opened for reading only, so every write to it fails.
    FILE* read_only = fopen("/dev/null", "r");
    ASSERT_NE(read_only, nullptr);
    FILE* const capture = run.sink.output;
    run.sink.output = read_only;
    write_record(0, 0, 0, "MKL*", 4, 376, 2);
    // The capture stream must be back before the test ends, since TearDown() closes whatever
    // stream the sink holds.
    run.sink.output = capture;
    fclose(read_only);
    // The count rises even though no byte reached a file.
    EXPECT_EQ(run.sink.proteins_written, 1u);
}

// The worked examples of whole inputs, as the regions and position bases that
// the frame buffers hand over. Table 0, min weight 0, one slide, distance 10,
// min length 1.
struct WorkedCase {
    const char* input;
    int frame;
    uint64_t position_base;
    std::string region;
    const char* record;
};

// Each region here begins with its M, so the position is position_base + 1. A region closed at the
// end of input carries no '*', so its length counts only residues.
const WorkedCase WORKED_CASES[] = {
    {"ATGAAACTG...GCGTAA (60 bases)", 0, 0, "MKLLLLLLLLLLLAVAGSA*",
     "> 1 / 1 (20 amino acids long, weight 3578, from position 3)\nMKLLLLLLLLLLLAVAGSA*\n\n"},
    {"ATGAAACTGTAA", 0, 0, "MKL*", "> 1 / 1 (4 amino acids long, weight 376, from position 3)\nMKL*\n\n"},
    {"reverse complement of the 60 bases, then TTA", 3, 2, "MKLLLLLLLLLLLAVAGSA*",
     "> 4 / 3 (20 amino acids long, weight 3578, from position 3)\nMKLLLLLLLLLLLAVAGSA*\n\n"},
    {"reverse complement of the 60 bases alone", 3, 0, "MKLLLLLLLLLLLAVAGSA*",
     "> 4 / 1 (20 amino acids long, weight 3578, from position 3)\nMKLLLLLLLLLLLAVAGSA*\n\n"},
    {"ATGAAACTG, closed at end of input", 0, 1, "MKL",
     "> 1 / 2 (3 amino acids long, weight 376, from position 3)\nMKL\n\n"},
    {"ATGAAACTGC, closed at end of input", 0, 2, "MKL",
     "> 1 / 3 (3 amino acids long, weight 376, from position 3)\nMKL\n\n"},
};

// Uses the settings SetUp() made from Answers{}. Since written() returns each region's bytes
// alone, a region writing nothing or two records fails its own comparison.
TEST_F(ProteinRecord, WorkedExamplesThroughTheScanner)
{
    for (const WorkedCase& c : WORKED_CASES) {
        scan_region(settings, run.selection, c.frame, c.position_base, c.region.data(), static_cast<uint32_t>(c.region.size()));
        EXPECT_EQ(written(), c.record) << c.input;
    }
    EXPECT_EQ(run.sink.proteins_written, std::size(WORKED_CASES));
}

} // namespace

namespace {

// put_decimal() against the standard library, at every digit count and
// around the 32-bit edge where it changes arithmetic.
TEST(PutDecimal, WritesTheSameDigitsAsToString)
{
    // The values 4294967295 to 4294967297 straddle 2^32, and UINT64_MAX has the most digits,
    // twenty.
    std::vector<uint64_t> values = {0, 1, 9, 10, 11, 99, 100, 101, 999, 1000, 4294967295u, 4294967296u,
                                    4294967297u, 9999999999u, 10000000000u, UINT64_MAX, UINT64_MAX - 1};
    // The bound keeps power * 10 from overflowing. The last power tried is 10^18, and 7 * 10^18 +
    // 3 still fits in 64 bits. At power 1, power - 1 adds 0 again.
    for (uint64_t power = 1; power <= UINT64_MAX / 10; power *= 10)
        for (uint64_t value : {power - 1, power, power + 1, 7 * power + 3}) values.push_back(value);
    uint64_t seed = 12345;
    for (int i = 0; i < 2000; ++i) {
        // A 64-bit linear congruential step that wraps modulo 2^64, so every run draws the same
        // values.
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        // Shifting by 0 to 63 bits spreads the values over every digit count, rather than leaving
        // nearly all of them twenty digits long.
        values.push_back(seed >> (seed % 64));
    }
    for (uint64_t value : values) {
        // Twenty digits is the most a uint64_t needs. The string's length comes from the returned
        // end pointer, so no terminating NUL is needed.
        char text[32];
        const char* end = put_decimal(text, value);
        EXPECT_EQ(std::string(text, static_cast<size_t>(end - text)), std::to_string(value));
    }
}

} // namespace
