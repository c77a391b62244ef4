// End to end: a run that cannot read its input or write its output never ends
// as if it had succeeded, records written before an early end stay in the
// file, and bytes that are not bases (NUL, bytes above 127, 0x1A, CR LF line
// ends, no line ends at all) change nothing in the result.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_support.h"

namespace {

const std::string FULL_DISK = "Could not write output file '/dev/full': No space left on device\n";

// Table 0, minimum weight 0, one slide, distance 10, minimum length 1, nothing excluded.
std::string answers(const std::string& input_name, const std::string& output_name)
{
    return input_name + " " + output_name + " 0 0 1 10 1 0\n";
}

// Progress lines after every 1000 bases up to `last`, each with the count
// that `copies` copies of M K L * at the start of the input have reached.
std::string progress_lines(uint64_t last, int copies)
{
    std::string lines;
    for (uint64_t bases = 1000; bases <= last; bases += 1000)
        lines += progress(bases, bases / 12 < uint64_t(copies) ? bases / 12 : uint64_t(copies));
    return lines;
}

// `copies` copies of M K L *: copy i (from 0) is written when its stop ends at
// base 12 i + 12, so after k bases min(k / 12, copies) records are out.
std::string mkl_records(int copies)
{
    std::string records;
    for (int i = 0; i < copies; ++i) records += mkl_record(12 * uint64_t(i) + 1);
    return records;
}

// After a stop in frame 1, M K and 7998 filler codons bring its region to
// 8000 residues: the run ends at the last base of the 8000th codon.
std::string overflow_after_stop() { return "ATGAAA" + filler_dna(7998); }

// ---------------------------------------------------------------------------
// I/O faults and early ends.

struct FaultCase {
    const char* name;
    std::string answers;
    std::string input; // the bytes of in.txt
    // Standard output in full; when absent, the dialogue followed only by
    // progress lines whose counts agree with `copies` copies of M K L *.
    std::optional<std::string> out;
    std::string err;
    int status;
    std::optional<std::string> output; // the bytes of out.txt, when the case writes there
    int copies = 0;
};

std::ostream& operator<<(std::ostream& stream, const FaultCase& fault) { return stream << fault.name; }

// What each progress line must say when the input starts with `copies`
// copies of M K L *; returns a description of the first wrong line, or "".
std::string check_progress_lines(const std::string& text, int copies)
{
    uint64_t bases = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        bases += 1000;
        const uint64_t records = bases / 12 < uint64_t(copies) ? bases / 12 : uint64_t(copies);
        if (line != progress(bases, records)) return "line '" + line + "' where '" + progress(bases, records) + "' belongs";
        at += line.size();
    }
    return "";
}

class Faults : public testing::TestWithParam<FaultCase> {};

TEST_P(Faults, EndWithTheirStatusAndMessage)
{
    const FaultCase& expected = GetParam();
    TemporaryDirectory directory;
    write_file(directory.path / "in.txt", expected.input);

    const ProgramRun run = run_program(directory.path, expected.answers);

    if (expected.out) {
        EXPECT_EQ(run.out, *expected.out);
    } else {
        ASSERT_TRUE(run.out.starts_with(EUKARYOTIC_DIALOGUE)) << run.out;
        EXPECT_EQ(check_progress_lines(run.out.substr(EUKARYOTIC_DIALOGUE.size()), expected.copies), "");
    }
    EXPECT_EQ(run.err, expected.err);
    EXPECT_EQ(run.status, expected.status);
    if (expected.output) {
        EXPECT_EQ(read_file(directory.path / "out.txt"), *expected.output);
    }
}

const std::vector<FaultCase> FAULT_CASES = {
    // A full disk: the one record waits in the stream's buffer, and closing
    // the file reports the failure; no summary, status 4.
    {"full_disk_found_at_close", answers("in.txt", "/dev/full"), MKL_STOP, EUKARYOTIC_DIALOGUE, FULL_DISK, 4, std::nullopt},
    // 400 records fill the stream's buffer long before the end; the failure
    // shows at the progress line after it and ends the run there.
    {"full_disk_found_during_run", answers("in.txt", "/dev/full"), repeat(MKL_STOP, 400), std::nullopt, FULL_DISK,
     4, std::nullopt, 400},
    // An overflow makes sure that the records written so far reach the file;
    // on a full disk they cannot, and the run ends with status 4 instead of 3.
    // The overflow comes with base 12 + 3 * 8000 = 24012.
    {"full_disk_at_overflow", answers("in.txt", "/dev/full"), MKL_STOP + overflow_after_stop(),
     EUKARYOTIC_DIALOGUE + progress_lines(24000, 1), OVERFLOW_MESSAGE + FULL_DISK, 4, std::nullopt},
    // Nothing to write, nothing lost: a full disk does not matter.
    {"full_disk_without_records", answers("in.txt", "/dev/full"), "ACGTACGT", EUKARYOTIC_DIALOGUE + done(8, 0), "", 0,
     std::nullopt},
    // Reading /proc/self/mem from offset 0 fails with an I/O error.
    {"input_read_error", answers("/proc/self/mem", "out.txt"), "", EUKARYOTIC_DIALOGUE,
     "Could not read input file '/proc/self/mem': Input/output error\n", 4, ""},
    // Status 3 after 400 records: the stop of the last one ends at base 4800,
    // the overflow comes with base 4800 + 3 * 8000. Every record is in the
    // file, those written before the stream's buffer filled and those after.
    {"overflow_keeps_records", answers("in.txt", "out.txt"), repeat(MKL_STOP, 400) + overflow_after_stop(),
     EUKARYOTIC_DIALOGUE + progress_lines(28000, 400), OVERFLOW_MESSAGE, 3, mkl_records(400)},
};

INSTANTIATE_TEST_SUITE_P(IO, Faults, testing::ValuesIn(FAULT_CASES),
                         [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Bytes that are not bases. Each input form holds the bases of one plain
// sequence, written another way; the run must be the same as for the plain
// text, byte for byte on standard output and in the output file.

// Three million bases from a fixed pseudo-random sequence. Runs of random
// DNA have a stop about every 21 codons and an M about every 64, so the
// answers above write thousands of records in all six frames.
std::string random_bases(size_t count)
{
    std::string bases(count, 'A');
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (char& base : bases) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        base = "ACGT"[state >> 62];
    }
    return bases;
}

const std::string BASES = random_bases(3000000);

// `bases` in lines of `width`, each ended by `line_end`.
std::string in_lines(const std::string& bases, size_t width, const std::string& line_end)
{
    std::string text;
    for (size_t at = 0; at < bases.size(); at += width) text += bases.substr(at, width) + line_end;
    return text;
}

// `bases` with `noise` inserted before every `every`th base, cycling through
// the bytes of `noise` one at a time.
std::string with_noise(const std::string& bases, size_t every, const std::string& noise)
{
    std::string text;
    text.reserve(bases.size() + bases.size() / every + 1);
    for (size_t i = 0; i < bases.size(); ++i) {
        if (i % every == 0) text += noise[i / every % noise.size()];
        text += bases[i];
    }
    return text;
}

std::string lowercase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

struct InputForm {
    const char* name;
    std::string text;
};

std::ostream& operator<<(std::ostream& stream, const InputForm& form) { return stream << form.name; }

// Bytes above 127: Latin-1 letters that a locale might fold to a, c, g or t
// (0xC1 Á, 0xE1 á, 0xC7 Ç, 0xE7 ç), the UTF-8 bytes of those letters, and the
// two extremes.
const std::string HIGH_BYTES = "\xC1\xE1\xC7\xE7\xC3\x81\xC3\xA1\x80\xFF";

const std::vector<InputForm> INPUT_FORMS = {
    {"one_line_without_line_end", BASES},
    {"crlf_line_ends", in_lines(BASES, 60, "\r\n")},
    {"lf_line_ends_lowercase", lowercase(in_lines(BASES, 70, "\n"))},
    {"nul_bytes", with_noise(BASES, 7, std::string(1, '\0'))},
    {"nul_bytes_every_base", with_noise(BASES, 1, std::string(1, '\0'))},
    {"bytes_above_127", with_noise(BASES, 5, HIGH_BYTES)},
    {"ctrl_z_bytes", "\x1A" + with_noise(BASES, 997, "\x1A")},
    {"all_noise_at_once", with_noise(in_lines(BASES, 61, "\r\n"), 3, std::string("\0\x1A\xC1\xE1N-\x7F", 7))},
};

class InputForms : public testing::TestWithParam<InputForm> {
protected:
    static ProgramRun run_on(const std::string& input, std::string& output)
    {
        TemporaryDirectory directory;
        write_file(directory.path / "in.txt", input);
        ProgramRun run = run_program(directory.path, answers("in.txt", "out.txt"));
        output = read_file(directory.path / "out.txt");
        return run;
    }

    // The plain text, one line of 60 bases after another, run once.
    static const ProgramRun& plain_run(std::string& output)
    {
        static std::string plain_output;
        static const ProgramRun run = run_on(in_lines(BASES, 60, "\n"), plain_output);
        output = plain_output;
        return run;
    }
};

TEST_P(InputForms, GiveTheSameRunAsThePlainBases)
{
    std::string plain_output, output;
    const ProgramRun& plain = plain_run(plain_output);
    // The comparison means something only if the plain run wrote plenty.
    ASSERT_EQ(plain.status, 0);
    ASSERT_TRUE(plain.out.ends_with(" proteins written.\n"));
    ASSERT_NE(plain.out.find("Done! 3000000 bases read, "), std::string::npos);
    ASSERT_GT(plain_output.size(), 100000u);

    const ProgramRun run = run_on(GetParam().text, output);
    EXPECT_EQ(run.status, plain.status);
    EXPECT_EQ(run.err, plain.err);
    EXPECT_TRUE(run.out == plain.out) << "standard output differs from the plain run's";
    EXPECT_TRUE(output == plain_output) << "output file differs from the plain run's";
}

INSTANTIATE_TEST_SUITE_P(Bytes, InputForms, testing::ValuesIn(INPUT_FORMS),
                         [](const testing::TestParamInfo<InputForm>& info) { return info.param.name; });

} // namespace
