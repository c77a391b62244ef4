// The whole program, run as a user runs it: answers on standard input, an
// input file in a fresh directory, and exact checks of standard output,
// standard error, exit status and the output file's bytes.
//
// Every expected text is written out from the program's documented dialogue
// and record rules; weights are summed by hand from the eukaryotic table
// (table 0) unless a row says otherwise.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Sequences. Each is built so that only the frame a case is about holds an
// M; the other five frames translate to letters without M.

// M K L L L L L L L L L L L A V A G S A * : the window from index 2 is
// LLLLLLLLLLLAVAG, 3292 + 80 + 8 + 141 + 57 = 3578.
const std::string OVERVIEW_60 = "ATGAAACTGCTGCTGCTGCTGCTGCTGCTGCTGCTGCTGGCGGTGGCGGGCAGCGCGTAA";
const std::string OVERVIEW_PROTEIN = "MKLLLLLLLLLLLAVAGSA*";

// M K L W L * : window L W L = 376 + 13 + 397 = 786.
const std::string MKLWL_STOP = "ATGAAACTGTGGCTGTAA";
const std::string MKLWL_RECORD = header(1, 1, 6, 786, 3) + "MKLWL*\n\n";

// M, eight L, K at index 9, four L, stop. The window after the K is LLLL
// (the stop mark left out): 376 + 432 + 397 + 449 = 1654, from index 10.
const std::string K_AT_INDEX_9 = "ATG" + repeat("CTG", 8) + "AAA" + repeat("CTG", 4) + "TAA";
const std::string K_AT_INDEX_9_RECORD = header(1, 1, 15, 1654, 11) + "MLLLLLLLLKLLLL*\n\n";

// M K followed by n L and a stop. Fifteen L weigh the whole L row: 3589.
std::string mk_leucines_stop(int leucines) { return "ATGAAA" + repeat("CTG", leucines) + "TAA"; }

// A name of exactly `length` characters for `file` in the working directory:
// "./", then as many extra slashes as needed.
std::string padded_name(const std::string& file, size_t length)
{
    return "./" + std::string(length - 2 - file.size(), '/') + file;
}

// ---------------------------------------------------------------------------
// One run of the program and everything it must produce.

enum class Extra {
    NONE,
    DIRECTORY,     // a directory named "dir"
    HARD_LINK,     // "link.txt", a second name of in.txt
    SYMBOLIC_LINK, // "symlink.txt", pointing at in.txt
};

struct RunCase {
    const char* name;
    std::string answers; // the whole of standard input
    std::string input;   // the bytes of in.txt
    std::string out;     // standard output
    std::string err;     // standard error
    int status;
    std::optional<std::string> output; // the bytes of out.txt; none: out.txt must not exist
    Extra extra;
};

std::ostream& operator<<(std::ostream& stream, const RunCase& run) { return stream << run.name; }

const std::string STANDARD_ANSWERS = "in.txt out.txt 0 0 1 10 1 0\n";

// A run with the answers of the worked examples: table 0, minimum weight 0,
// one slide, distance 10, minimum length 1, nothing excluded. `after_begin`
// is what standard output shows after "Beginning program.".
RunCase standard_run(const char* name, const std::string& input, const std::string& after_begin,
                     const std::string& output, const std::string& err = "", int status = 0)
{
    return {name, STANDARD_ANSWERS, input, DIALOGUE + BEGIN + after_begin, err, status, output, Extra::NONE};
}

std::set<std::string> directory_entries(const fs::path& directory)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

class EndToEnd : public testing::TestWithParam<RunCase> {};

TEST_P(EndToEnd, PrintsWritesAndExitsExactly)
{
    const RunCase& expected = GetParam();
    TemporaryDirectory directory;
    const fs::path input_path = directory.path / "in.txt";
    const fs::path output_path = directory.path / "out.txt";
    write_file(input_path, expected.input);

    std::set<std::string> entries = {"in.txt"};
    switch (expected.extra) {
    case Extra::NONE: break;
    case Extra::DIRECTORY:
        fs::create_directory(directory.path / "dir");
        entries.insert("dir");
        break;
    case Extra::HARD_LINK:
        fs::create_hard_link(input_path, directory.path / "link.txt");
        entries.insert("link.txt");
        break;
    case Extra::SYMBOLIC_LINK:
        fs::create_symlink("in.txt", directory.path / "symlink.txt");
        entries.insert("symlink.txt");
        break;
    }
    if (expected.output) entries.insert("out.txt");

    const ProgramRun run = run_program(directory.path, expected.answers);

    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(run.err, expected.err);
    EXPECT_EQ(run.status, expected.status);
    if (expected.output) {
        EXPECT_EQ(read_file(output_path), *expected.output);
    }
    // No other file appears (none under a cut-down name either), and the input is never changed.
    EXPECT_EQ(directory_entries(directory.path), entries);
    EXPECT_EQ(read_file(input_path), expected.input);
}

std::string case_name(const testing::TestParamInfo<RunCase>& info) { return info.param.name; }

// ---------------------------------------------------------------------------
// The dialogue: messages, statuses, formatted-input rules, bounds, defaults,
// exclusion answers, and the program's own choices for long answers, end of
// standard input, the output naming the input, and directories.

std::string with_files(const std::string& rest) { return "in.txt out.txt " + rest; }

const std::string NO_RECORD = "";

const std::vector<RunCase> DIALOGUE_CASES = {
    // Tables, and the bound each one prints.
    {"table_0", with_files("0 0 1 10 1 0\n"), MKL_STOP, DIALOGUE + BEGIN + done(12, 1), "", 0, MKL_RECORD,
     Extra::NONE},
    // Table 1 weighs L at position 1 as 60, table 2 as 26.
    {"table_1", with_files("1 0 1 10 1 0\n"), MKL_STOP, whole_dialogue(GRAM_NEGATIVE) + BEGIN + done(12, 1), "",
     0, header(1, 1, 4, 60, 3) + "MKL*\n\n", Extra::NONE},
    {"table_2", with_files("2 0 1 10 1 0\n"), MKL_STOP, whole_dialogue(GRAM_POSITIVE) + BEGIN + done(12, 1), "",
     0, header(1, 1, 4, 26, 3) + "MKL*\n\n", Extra::NONE},
    {"table_3_unknown", with_files("3 0 1 10 1 0\n"), MKL_STOP, UP_TO_TABLE, "Unknown signal sequence table 3.\n",
     1, NO_RECORD, Extra::NONE},
    {"table_minus_1_unknown", with_files("-1\n"), MKL_STOP, UP_TO_TABLE, "Unknown signal sequence table -1.\n", 1,
     NO_RECORD, Extra::NONE},
    {"table_plus_1", with_files("+1 0 1 10 1 0\n"), MKL_STOP, whole_dialogue(GRAM_NEGATIVE) + BEGIN + done(12, 1),
     "", 0, header(1, 1, 4, 60, 3) + "MKL*\n\n", Extra::NONE},

    // Formatted input: 32-bit wrap-around, signs, text that is not a number.
    // Deliberate quirk: numbers wrap modulo 2^32, as C's formatted input reads them.
    {"table_2_pow_32_plus_1_reads_as_1", with_files("4294967297 0 1 10 1 0\n"), MKL_STOP,
     whole_dialogue(GRAM_NEGATIVE) + BEGIN + done(12, 1), "", 0, header(1, 1, 4, 60, 3) + "MKL*\n\n", Extra::NONE},
    // Deliberate quirk: numbers wrap modulo 2^32.
    {"table_4294967295_reads_as_minus_1", with_files("4294967295\n"), MKL_STOP, UP_TO_TABLE,
     "Unknown signal sequence table -1.\n", 1, NO_RECORD, Extra::NONE},
    // Deliberate quirk: numbers wrap modulo 2^32.
    {"table_2_pow_31_reads_as_most_negative", with_files("2147483648\n"), MKL_STOP, UP_TO_TABLE,
     "Unknown signal sequence table -2147483648.\n", 1, NO_RECORD, Extra::NONE},
    // Deliberate quirk: text that is no number is left for the next question.
    {"table_text_keeps_minus_1", with_files("x 0 1 10 1 0\n"), MKL_STOP, UP_TO_TABLE,
     "Unknown signal sequence table -1.\n", 1, NO_RECORD, Extra::NONE},
    // Deliberate quirk: a lone sign is consumed and the answer keeps its value.
    {"table_sign_alone_keeps_minus_1", with_files("- 0 1 10 1 0\n"), MKL_STOP, UP_TO_TABLE,
     "Unknown signal sequence table -1.\n", 1, NO_RECORD, Extra::NONE},
    // Deliberate quirk: numbers wrap modulo 2^32.
    {"weight_minus_1_reads_as_4294967295", with_files("0 -1\n"), MKL_STOP, up_to_weight(EUKARYOTIC),
     "Illegal weight 4294967295.  Must be between 0 and 4087.\n", 1, NO_RECORD, Extra::NONE},
    // Deliberate quirk: numbers wrap modulo 2^32.
    {"weight_2_pow_32_reads_as_0", with_files("0 4294967296 1 10 1 0\n"), MKL_STOP, DIALOGUE + BEGIN + done(12, 1),
     "", 0, MKL_RECORD, Extra::NONE},
    // Deliberate quirk: a number ends at its last digit: "0W" answers the table with 0, and the
    // W, left unread, passes the four numeric questions to the exclusion one.
    {"table_digits_then_text", with_files("0W 5 1 10 1 0\n"), MKL_STOP,
     DIALOGUE + "Excluding 1 amino acids:\n W\n" + BEGIN + done(12, 1), "", 0, MKL_RECORD, Extra::NONE},
    // Deliberate quirk: the lone '-' is used up, so 1, 2 and 8001 answer the next three questions.
    {"weight_sign_alone_is_consumed", with_files("0 - 1 2 8001 W\n"), MKL_STOP, up_to_length(EUKARYOTIC),
     "Illegal minimum length 8001, must be between 0 and 8000.", 1, NO_RECORD, Extra::NONE},
    // Deliberate quirk: "xW" is no number: the weight, slides, distance and length questions all
    // leave it unread, and the exclusion question takes it.
    {"weight_text_goes_to_exclusion", with_files("0 xW 5 5 5\n"), MKL_STOP,
     DIALOGUE + "Excluding 1 amino acids:\n W\n" + BEGIN + done(12, 1), "", 0, MKL_RECORD, Extra::NONE},

    // Bounds of the minimum weight: the bound itself is accepted.
    {"weight_4087_accepted", with_files("0 4087 1 10 1 0\n"), MKL_STOP, DIALOGUE + BEGIN + done(12, 0), "", 0,
     NO_RECORD, Extra::NONE},
    {"weight_4088_refused", with_files("0 4088 1 10 1 0\n"), MKL_STOP, up_to_weight(EUKARYOTIC),
     "Illegal weight 4088.  Must be between 0 and 4087.\n", 1, NO_RECORD, Extra::NONE},
    {"weight_1196_accepted", with_files("1 1196 1 10 1 0\n"), MKL_STOP,
     whole_dialogue(GRAM_NEGATIVE) + BEGIN + done(12, 0), "", 0, NO_RECORD, Extra::NONE},
    {"weight_1197_refused", with_files("1 1197 1 10 1 0\n"), MKL_STOP, up_to_weight(GRAM_NEGATIVE),
     "Illegal weight 1197.  Must be between 0 and 1196.\n", 1, NO_RECORD, Extra::NONE},
    {"weight_627_accepted", with_files("2 627 1 10 1 0\n"), MKL_STOP,
     whole_dialogue(GRAM_POSITIVE) + BEGIN + done(12, 0), "", 0, NO_RECORD, Extra::NONE},
    {"weight_628_refused", with_files("2 628 1 10 1 0\n"), MKL_STOP, up_to_weight(GRAM_POSITIVE),
     "Illegal weight 628.  Must be between 0 and 627.\n", 1, NO_RECORD, Extra::NONE},
    // MKL* weighs 376: a minimum of 376 writes it, 377 does not.
    {"weight_376_writes_376", with_files("0 376 1 10 1 0\n"), MKL_STOP, DIALOGUE + BEGIN + done(12, 1), "", 0,
     MKL_RECORD, Extra::NONE},
    {"weight_377_skips_376", with_files("0 377 1 10 1 0\n"), MKL_STOP, DIALOGUE + BEGIN + done(12, 0), "", 0,
     NO_RECORD, Extra::NONE},

    // Slides: 0 means 1. With two slides the window from index 3,
    // LLLLLLLLLLAVAGS, weighs 3227 + 258 + 45 + 458 + 52 + 88 = 4128.
    {"slides_0_means_1", with_files("0 0 0 10 1 0\n"), OVERVIEW_60, DIALOGUE + BEGIN + done(60, 1), "", 0,
     header(1, 1, 20, 3578, 3) + OVERVIEW_PROTEIN + "\n\n", Extra::NONE},
    {"slides_2_finds_heavier_window", with_files("0 0 2 10 1 0\n"), OVERVIEW_60, DIALOGUE + BEGIN + done(60, 1), "",
     0, header(1, 1, 20, 4128, 4) + OVERVIEW_PROTEIN + "\n\n", Extra::NONE},

    // Distance: 0 means 10, which reaches a K at index 9; 9 does not.
    {"distance_0_means_10", with_files("0 0 1 0 1 0\n"), K_AT_INDEX_9, DIALOGUE + BEGIN + done(45, 1), "", 0,
     K_AT_INDEX_9_RECORD, Extra::NONE},
    {"distance_10_reaches_index_9", with_files("0 0 1 10 1 0\n"), K_AT_INDEX_9, DIALOGUE + BEGIN + done(45, 1), "",
     0, K_AT_INDEX_9_RECORD, Extra::NONE},
    {"distance_9_misses_index_9", with_files("0 0 1 9 1 0\n"), K_AT_INDEX_9, DIALOGUE + BEGIN + done(45, 0), "", 0,
     NO_RECORD, Extra::NONE},
    {"distance_1_writes_nothing", with_files("0 0 1 1 1 0\n"), MKL_STOP, DIALOGUE + BEGIN + done(12, 0), "", 0,
     NO_RECORD, Extra::NONE},

    // Minimum length: 0 means 1; MKL* counts 4 with its stop mark; 8000 is the bound.
    {"length_0_means_1", with_files("0 0 1 10 0 0\n"), MKL_STOP, DIALOGUE + BEGIN + done(12, 1), "", 0, MKL_RECORD,
     Extra::NONE},
    {"length_4_writes_4_long", with_files("0 0 1 10 4 0\n"), MKL_STOP, DIALOGUE + BEGIN + done(12, 1), "", 0,
     MKL_RECORD, Extra::NONE},
    {"length_5_skips_4_long", with_files("0 0 1 10 5 0\n"), MKL_STOP, DIALOGUE + BEGIN + done(12, 0), "", 0,
     NO_RECORD, Extra::NONE},
    {"length_8000_accepted", with_files("0 0 1 10 8000 0\n"), MKL_STOP, DIALOGUE + BEGIN + done(12, 0), "", 0,
     NO_RECORD, Extra::NONE},
    // Deliberate quirk: the minimum-length message has no line end.
    {"length_8001_refused_without_line_end", with_files("0 0 1 10 8001 0\n"), MKL_STOP, up_to_length(EUKARYOTIC),
     "Illegal minimum length 8001, must be between 0 and 8000.", 1, NO_RECORD, Extra::NONE},
    // Deliberate quirk: -1 wraps to 4294967295, and the message has no line end.
    {"length_minus_1_refused", with_files("0 0 1 10 -1 0\n"), MKL_STOP, up_to_length(EUKARYOTIC),
     "Illegal minimum length 4294967295, must be between 0 and 8000.", 1, NO_RECORD, Extra::NONE},

    // Exclusion answers on M K L W L *: only uppercase letters count, and the
    // answer is one blank-free item.
    {"exclude_0", with_files("0 0 1 10 1 0\n"), MKLWL_STOP, DIALOGUE + BEGIN + done(18, 1), "", 0, MKLWL_RECORD,
     Extra::NONE},
    // Deliberate quirk: a letter given twice is counted twice, but listed once.
    {"exclude_WW", with_files("0 0 1 10 1 WW\n"), MKLWL_STOP,
     DIALOGUE + "Excluding 2 amino acids:\n W\n" + BEGIN + done(18, 0), "", 0, NO_RECORD, Extra::NONE},
    {"exclude_lowercase_w", with_files("0 0 1 10 1 w\n"), MKLWL_STOP, DIALOGUE + BEGIN + done(18, 1), "", 0,
     MKLWL_RECORD, Extra::NONE},
    {"exclude_W_P_N_with_blanks", with_files("0 0 1 10 1 W P N\n"), MKLWL_STOP,
     DIALOGUE + "Excluding 1 amino acids:\n W\n" + BEGIN + done(18, 0), "", 0, NO_RECORD, Extra::NONE},
    {"exclude_W_P_N_with_commas", with_files("0 0 1 10 1 W,P,N\n"), MKLWL_STOP,
     DIALOGUE + "Excluding 3 amino acids:\n N P W\n" + BEGIN + done(18, 0), "", 0, NO_RECORD, Extra::NONE},
    {"exclude_X", with_files("0 0 1 10 1 X\n"), MKLWL_STOP, DIALOGUE + "Excluding 1 amino acids:\n X\n" + BEGIN +
     done(18, 1), "", 0, MKLWL_RECORD, Extra::NONE},
    {"exclude_ignores_bytes_above_127", with_files("0 0 1 10 1 \xC3\x97W\xFF\n"), MKLWL_STOP,
     DIALOGUE + "Excluding 1 amino acids:\n W\n" + BEGIN + done(18, 0), "", 0, NO_RECORD, Extra::NONE},
    {"exclude_255_characters", with_files("0 0 1 10 1 W" + std::string(254, 'x') + "\n"), MKLWL_STOP,
     DIALOGUE + "Excluding 1 amino acids:\n W\n" + BEGIN + done(18, 0), "", 0, NO_RECORD, Extra::NONE},
    {"exclude_5000_characters_refused", with_files("0 0 1 10 1 " + std::string(5000, 'W') + "\n"), MKLWL_STOP,
     DIALOGUE, "Answer on amino acids to exclude is too long: at most 255 characters.\n", 1, NO_RECORD,
     Extra::NONE},
    {"exclude_256_characters_refused", with_files("0 0 1 10 1 W" + std::string(255, 'x') + "\n"), MKLWL_STOP,
     DIALOGUE, "Answer on amino acids to exclude is too long: at most 255 characters.\n", 1, NO_RECORD,
     Extra::NONE},

    // End of standard input: numbers keep their values, text answers are empty.
    {"input_ends_at_exclusion", with_files("0 0 1 10 1"), MKLWL_STOP, DIALOGUE + BEGIN + done(18, 1), "", 0,
     MKLWL_RECORD, Extra::NONE},
    {"input_ends_after_table", with_files("0"), MKL_STOP, DIALOGUE + BEGIN + done(12, 1), "", 0, MKL_RECORD,
     Extra::NONE},
    {"input_ends_at_table", "in.txt out.txt", MKL_STOP, UP_TO_TABLE, "Unknown signal sequence table -1.\n", 1,
     NO_RECORD, Extra::NONE},
    {"input_ends_at_output_name", "in.txt", MKL_STOP, BANNER + ASK_INPUT + ASK_OUTPUT,
     "Could not open output file ''\n", 1, std::nullopt, Extra::NONE},
    {"input_ends_at_input_name", "", MKL_STOP, BANNER + ASK_INPUT, "Could not open input file ''\n", 1,
     std::nullopt, Extra::NONE},

    // Files that cannot be opened.
    {"input_missing", "missing.txt out.txt 0 0 1 10 1 0\n", MKL_STOP, BANNER + ASK_INPUT,
     "Could not open input file 'missing.txt'\n", 1, std::nullopt, Extra::NONE},
    {"input_is_directory", "dir out.txt 0 0 1 10 1 0\n", MKL_STOP, BANNER + ASK_INPUT,
     "Could not open input file 'dir'\n", 1, std::nullopt, Extra::DIRECTORY},
    // A zero byte ends no name: the file before it must not be opened instead.
    {"input_name_with_zero_byte", std::string("in.txt\0x out.txt 0 0 1 10 1 0\n", 30), MKL_STOP, BANNER + ASK_INPUT,
     "Could not open input file 'in.txt'\n", 1, std::nullopt, Extra::NONE},
    {"output_name_with_zero_byte", std::string("in.txt out.txt\0x 0 0 1 10 1 0\n", 30), MKL_STOP,
     BANNER + ASK_INPUT + ASK_OUTPUT, "Could not open output file 'out.txt'\n", 1, std::nullopt, Extra::NONE},
    {"output_in_missing_directory", "in.txt nowhere/out.txt 0 0 1 10 1 0\n", MKL_STOP,
     BANNER + ASK_INPUT + ASK_OUTPUT, "Could not open output file 'nowhere/out.txt'\n", 1, std::nullopt,
     Extra::NONE},
    {"output_is_directory", "in.txt dir 0 0 1 10 1 0\n", MKL_STOP, BANNER + ASK_INPUT + ASK_OUTPUT,
     "Could not open output file 'dir'\n", 1, std::nullopt, Extra::DIRECTORY},

    // File names of 99 characters are used whole; 100 are refused.
    {"input_name_99_characters", padded_name("in.txt", 99) + " out.txt 0 0 1 10 1 0\n", MKL_STOP,
     DIALOGUE + BEGIN + done(12, 1), "", 0, MKL_RECORD, Extra::NONE},
    {"input_name_99_characters_missing", std::string(99, 'n') + " out.txt 0 0 1 10 1 0\n", MKL_STOP,
     BANNER + ASK_INPUT, "Could not open input file '" + std::string(99, 'n') + "'\n", 1, std::nullopt,
     Extra::NONE},
    {"input_name_100_characters_refused", padded_name("in.txt", 100) + " out.txt 0 0 1 10 1 0\n", MKL_STOP,
     BANNER + ASK_INPUT, "Name of input file is too long: at most 99 characters.\n", 1, std::nullopt,
     Extra::NONE},
    {"input_name_5000_characters_refused", std::string(5000, 'n') + " out.txt 0 0 1 10 1 0\n", MKL_STOP,
     BANNER + ASK_INPUT, "Name of input file is too long: at most 99 characters.\n", 1, std::nullopt,
     Extra::NONE},
    {"output_name_99_characters", "in.txt " + padded_name("out.txt", 99) + " 0 0 1 10 1 0\n", MKL_STOP,
     DIALOGUE + BEGIN + done(12, 1), "", 0, MKL_RECORD, Extra::NONE},
    {"output_name_100_characters_refused", "in.txt " + padded_name("out.txt", 100) + " 0 0 1 10 1 0\n",
     MKL_STOP, BANNER + ASK_INPUT + ASK_OUTPUT, "Name of output file is too long: at most 99 characters.\n", 1,
     std::nullopt, Extra::NONE},

    // The output must not be the input under any name: it would be emptied.
    {"output_same_name_as_input", "in.txt in.txt 0 0 1 10 1 0\n", MKL_STOP, BANNER + ASK_INPUT + ASK_OUTPUT,
     "Output file 'in.txt' is the input file; choose another output file.\n", 1, std::nullopt, Extra::NONE},
    {"output_input_through_dot_slash", "in.txt ./in.txt 0 0 1 10 1 0\n", MKL_STOP,
     BANNER + ASK_INPUT + ASK_OUTPUT, "Output file './in.txt' is the input file; choose another output file.\n",
     1, std::nullopt, Extra::NONE},
    {"output_hard_link_to_input", "in.txt link.txt 0 0 1 10 1 0\n", MKL_STOP, BANNER + ASK_INPUT + ASK_OUTPUT,
     "Output file 'link.txt' is the input file; choose another output file.\n", 1, std::nullopt,
     Extra::HARD_LINK},
    {"output_symbolic_link_to_input", "in.txt symlink.txt 0 0 1 10 1 0\n", MKL_STOP,
     BANNER + ASK_INPUT + ASK_OUTPUT, "Output file 'symlink.txt' is the input file; choose another output file.\n",
     1, std::nullopt, Extra::SYMBOLIC_LINK},
};

INSTANTIATE_TEST_SUITE_P(Dialogue, EndToEnd, testing::ValuesIn(DIALOGUE_CASES), case_name);

// ---------------------------------------------------------------------------
// The base filter and the main loop: which bytes are bases, short inputs,
// progress lines.

// 208 copies of M K L * and four more bases: 2500 bases. The record of copy
// i (from 0) closes at base 12 i + 12, so 83 are written by base 1000 and 166
// by base 2000.
std::string progress_input() { return repeat(MKL_STOP, 208) + "ACGT"; }

std::string progress_output()
{
    std::string records;
    for (unsigned long copy = 0; copy < 208; ++copy) records += header(1, 12 * copy + 1, 4, 376, 3) + "MKL*\n\n";
    return records;
}

const std::vector<RunCase> BASE_STREAM_CASES = {
    standard_run("lowercase", "atgaaactgtaa", done(12, 1), MKL_RECORD),
    standard_run("mixed_case", "AtGaAaCtGtAa\n", done(12, 1), MKL_RECORD),
    standard_run("eight_bytes_four_bases", "A-C G\r\nT", done(4, 0), NO_RECORD),
    standard_run("separators_inside_codons", "AT-G AAA\r\nCT G\nTAA\n", done(12, 1), MKL_RECORD),
    standard_run("only_n_digits_line_ends", "NNNN\n0123456789\r\nnnn\n", "", NO_RECORD,
                 "Input file ended on first character!\n", 2),
    standard_run("empty_file", "", "", NO_RECORD, "Input file ended on first character!\n", 2),
    standard_run("one_base", "A", "", NO_RECORD, "Input file ended on second character!\n", 2),
    standard_run("one_base_among_text", "xyz 123\nc\nNNN", "", NO_RECORD, "Input file ended on second character!\n",
                 2),
    standard_run("two_bases", "AC", done(2, 0), NO_RECORD),
    // No end-of-file convention on this host: 0x1A is a skipped byte.
    standard_run("ctrl_z_skipped", "ATGAAA\x1A" "CTGTAA", done(12, 1), MKL_RECORD),
    standard_run("nul_and_high_bytes_skipped",
                 std::string("ATG\0AAA", 7) + "\x80\xC1\xE1" "CTG\xFF" "T\xE1" "AA", done(12, 1), MKL_RECORD),
    standard_run("progress_after_1000_and_2000", progress_input(),
                 progress(1000, 83) + progress(2000, 166) + done(2500, 208), progress_output()),
};

INSTANTIATE_TEST_SUITE_P(BaseStream, EndToEnd, testing::ValuesIn(BASE_STREAM_CASES), case_name);

// ---------------------------------------------------------------------------
// Records, byte for byte: the worked examples and the 60-character lines.

const std::vector<RunCase> RECORD_CASES = {
    standard_run("overview_60_bases", OVERVIEW_60, done(60, 1),
                 header(1, 1, 20, 3578, 3) + OVERVIEW_PROTEIN + "\n\n"),
    standard_run("mkl_stop_12_bases", MKL_STOP, done(12, 1), MKL_RECORD),
    // Reverse frame 3: the TTA read backwards is the stop that closes the
    // region at base 63, so the position is 63 - 3 * 20 = 3.
    standard_run("reverse_complement_then_stop", reverse_complement(OVERVIEW_60) + "TTA", done(63, 1),
                 header(4, 3, 20, 3578, 3) + OVERVIEW_PROTEIN + "\n\n"),
    // Closed at end of input: 61 - 3 * 20 = 1.
    standard_run("reverse_complement_alone", reverse_complement(OVERVIEW_60), done(60, 1),
                 header(4, 1, 20, 3578, 3) + OVERVIEW_PROTEIN + "\n\n"),
    // A forward region closed at end of input: 10 - 3 * 3 + 1 = 2, then 3.
    standard_run("forward_open_at_end", "ATGAAACTG", done(9, 1), header(1, 2, 3, 376, 3) + "MKL\n\n"),
    standard_run("forward_open_at_end_one_more_base", "ATGAAACTGC", done(10, 1),
                 header(1, 3, 3, 376, 3) + "MKL\n\n"),
    standard_run("protein_of_60", mk_leucines_stop(57), done(180, 1),
                 header(1, 1, 60, 3589, 3) + "MK" + std::string(57, 'L') + "*\n\n"),
    standard_run("protein_of_61", mk_leucines_stop(58), done(183, 1),
                 header(1, 1, 61, 3589, 3) + "MK" + std::string(58, 'L') + "\n*\n\n"),
    standard_run("protein_of_120", mk_leucines_stop(117), done(360, 1),
                 header(1, 1, 120, 3589, 3) + "MK" + std::string(58, 'L') + "\n" + std::string(59, 'L') +
                     "*\n\n"),
};

INSTANTIATE_TEST_SUITE_P(Records, EndToEnd, testing::ValuesIn(RECORD_CASES), case_name);

// ---------------------------------------------------------------------------
// Frames: the same protein M K L * in each of the six frames, and the edges
// of the frame buffers. TTACAGTTTCAT is M K L * read on the reverse strand.

const std::string MKL_REVERSE = reverse_complement(MKL_STOP);

// Overflow inputs. A forward region that reaches 8000 residues, or a reverse
// one that reaches 8000 characters with its stop mark, ends the run.
const std::string FORWARD_7999 = "ATGAAA" + filler_dna(7997) + "TAA"; // M K, 7997 filler, stop
const std::string FORWARD_8000 = MKL_STOP + "ATGAAA" + filler_dna(7998);
const std::string REVERSE_AFTER_STOP_7998 = "TTA" + reverse_complement(filler_dna(7998));
const std::string REVERSE_AFTER_STOP_7999 = "TTA" + reverse_complement(filler_dna(7999));

// The best window of M K LASY... is LASYLASYLASYLAS: 376 + 112 + 40 + 9 +
// 386 + 128 + 67 + 6 + 98 + 107 + 142 + 26 + 21 + 141 + 88 = 1747.
const std::string FORWARD_7999_RECORD =
    header(1, 1, 8000, 1747, 3) + lines_of_60("MK" + filler_protein(7997) + "*") + "\n";

const std::vector<RunCase> FRAME_CASES = {
    standard_run("forward_frame_2", "G" + MKL_STOP, done(13, 1), header(2, 2, 4, 376, 3) + "MKL*\n\n"),
    standard_run("forward_frame_3", "GG" + MKL_STOP, done(14, 1), header(3, 3, 4, 376, 3) + "MKL*\n\n"),
    // Reverse regions closed at end of input: the number of bases plus one,
    // less 3 * 4.
    standard_run("reverse_frame_4", MKL_REVERSE, done(12, 1), header(4, 1, 4, 376, 3) + "MKL*\n\n"),
    standard_run("reverse_frame_5", "G" + MKL_REVERSE, done(13, 1), header(5, 2, 4, 376, 3) + "MKL*\n\n"),
    standard_run("reverse_frame_6", "GG" + MKL_REVERSE, done(14, 1), header(6, 3, 4, 376, 3) + "MKL*\n\n"),
    // Closed by the stop at bases 13-15: 15 - 12 = 3.
    standard_run("reverse_frame_4_closed_by_stop", MKL_REVERSE + "TTA", done(15, 1),
                 header(4, 3, 4, 376, 3) + "MKL*\n\n"),
    // The first region (the stop alone) writes nothing; the next starts at base 4.
    standard_run("stop_as_first_codon", "TAA" + MKL_STOP, done(15, 1), header(1, 4, 4, 376, 3) + "MKL*\n\n"),
    // The first reverse region runs to the start of the sequence: no stop mark,
    // and its position is the highest base of the frame's first codon.
    standard_run("first_reverse_region_without_stop_mark", reverse_complement("ATGAAACTG") + "TTA", done(12, 1),
                 header(4, 3, 3, 376, 3) + "MKL\n\n"),
    // The K run reaches the region's end: no window, weight 0, one past the end.
    standard_run("positive_run_to_region_end", reverse_complement("ATGAAA") + "TTA", done(9, 1),
                 header(4, 3, 2, 0, 3) + "MK\n\n"),

    // Buffer edges. The record of the 8000-character region is written while
    // base 24000 is handled, so the last progress line already counts it.
    standard_run("forward_7999_residues_handled", FORWARD_7999,
                 progress_up_to(23000, 0) + progress(24000, 1) + done(24000, 1), FORWARD_7999_RECORD),
    // The 8000th residue arrives with base 24012; the first record stays.
    standard_run("forward_8000th_residue_overflows", FORWARD_8000, progress_up_to(24000, 1), MKL_RECORD,
                 OVERFLOW_MESSAGE, 3),
    standard_run("reverse_after_stop_7998_handled", REVERSE_AFTER_STOP_7998,
                 progress_up_to(23000, 0) + done(23997, 0), NO_RECORD),
    standard_run("reverse_after_stop_7999th_overflows", REVERSE_AFTER_STOP_7999, progress_up_to(23000, 0),
                 NO_RECORD, OVERFLOW_MESSAGE, 3),
    standard_run("reverse_without_stop_7999_handled", reverse_complement(filler_dna(7999)),
                 progress_up_to(23000, 0) + done(23997, 0), NO_RECORD),
    standard_run("reverse_without_stop_8000th_overflows", reverse_complement(filler_dna(8000)),
                 progress_up_to(23000, 0), NO_RECORD, OVERFLOW_MESSAGE, 3),
};

INSTANTIATE_TEST_SUITE_P(Frames, EndToEnd, testing::ValuesIn(FRAME_CASES), case_name);

// ---------------------------------------------------------------------------
// A conversation on pipes: every answer is sent only once its prompt has
// arrived, which works only if each prompt is flushed before the program
// waits for its answer.

struct ConversationCase {
    const char* name;
    std::vector<std::string> answers; // one per prompt, in the dialogue's order
    std::string out;
    std::string err;
    int status;
    std::string output;
};

std::ostream& operator<<(std::ostream& stream, const ConversationCase& talk) { return stream << talk.name; }

const std::string PROMPTS[] = {ASK_INPUT,  ASK_OUTPUT,   ASK_TABLE,  "Minimum weight to write a protein (0 to 4087)? ",
                               ASK_SLIDES, ASK_DISTANCE, ASK_LENGTH, ASK_EXCLUDE};

const ConversationCase CONVERSATION_CASES[] = {
    {"all_eight_answers", {"in.txt", "out.txt", "0", "0", "1", "10", "1", "0"}, DIALOGUE + BEGIN + done(12, 1), "",
     0, MKL_RECORD},
    // The program stops at the refused answer; no later prompt appears.
    {"refused_weight", {"in.txt", "out.txt", "0", "5000", "1", "10", "1", "0"}, up_to_weight(EUKARYOTIC),
     "Illegal weight 5000.  Must be between 0 and 4087.\n", 1, ""},
};

class Conversation : public testing::TestWithParam<ConversationCase> {};

TEST_P(Conversation, EachPromptArrivesBeforeItsAnswerIsRead)
{
    const ConversationCase& expected = GetParam();
    TemporaryDirectory directory;
    write_file(directory.path / "in.txt", MKL_STOP);
    std::vector<Exchange> exchanges;
    for (size_t i = 0; i < expected.answers.size(); ++i) exchanges.push_back({PROMPTS[i], expected.answers[i]});

    const ProgramRun run = run_interactively(directory.path, exchanges);

    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(run.err, expected.err);
    EXPECT_EQ(run.status, expected.status);
    EXPECT_EQ(read_file(directory.path / "out.txt"), expected.output);
}

INSTANTIATE_TEST_SUITE_P(Pipes, Conversation, testing::ValuesIn(CONVERSATION_CASES),
                         [](const testing::TestParamInfo<ConversationCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// A real genome end to end, against the checked-in output file.

TEST(Golden, LambdaPhageMatchesExpectedOutput)
{
    const fs::path examples = fs::path(ORFWEIGH_SOURCE_DIR) / "examples";
    const std::string genome = read_file(examples / "lambda_phage.txt");
    const std::string expected = read_file(examples / "lambda_phage.expected.txt");
    ASSERT_FALSE(genome.empty());
    ASSERT_FALSE(expected.empty());

    unsigned long bases = 0, records = 0;
    for (char byte : genome) {
        const char upper = byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
        bases += upper == 'A' || upper == 'C' || upper == 'G' || upper == 'T';
    }
    // Every record starts a line with '>'; no sequence line does.
    records = expected[0] == '>';
    for (size_t at = expected.find("\n>"); at != std::string::npos; at = expected.find("\n>", at + 1)) ++records;

    TemporaryDirectory directory;
    write_file(directory.path / "in.txt", genome);
    const ProgramRun run = run_program(directory.path, "in.txt out.txt 0 1000 10 10 40 0\n");

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(directory.path / "out.txt"), expected);
    const std::string start = DIALOGUE + BEGIN;
    const std::string end = done(bases, records);
    ASSERT_GE(run.out.size(), start.size() + end.size());
    EXPECT_EQ(run.out.substr(0, start.size()), start);
    EXPECT_EQ(run.out.substr(run.out.size() - end.size()), end);
    size_t progress_lines = 0;
    for (size_t at = run.out.find("\nRead "); at != std::string::npos; at = run.out.find("\nRead ", at + 1))
        ++progress_lines;
    EXPECT_EQ(progress_lines, bases / 1000);
}

} // namespace
