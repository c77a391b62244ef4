// Input forms of the command line through the real binary: every way of
// writing the same records gives the same proteins; letters other than
// A, C, G, T, U translate to X; several files are read in order; input that
// is not nucleotide sequence, or a broken compressed file, ends the run with
// status 4 and leaves the old output as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "run_command.h"
#include "signal_evidence_model.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string TSV_HEADER = "record\tstrand\tstart\tend\tframe\tlength\tweight\twindow_start\tstart_codon\t"
                               "first_start\tstarts_before\tpartial\tprotein\tsignal_end\tcore_length\t"
                               "core_hydrophobicity\ttm_after\tlipobox\tscore\n";

// Three records: M K L * in frame 1; M K L L running off the record's end
// in frame 1; M K L * on the reverse strand, its M at the record's last base.
// Each region runs to a record end, which the partial marks show.
const std::string RECORDS[][2] = {
    {"one", "ATGAAACTGTAA"},
    {"two", "CCCATGAAACTGCTG"},
    {"three", "TTACAGTTTCAT"},
};
const std::string ROWS = "one\t+\t1\t12\t1\t4\t376\t3\tATG\ttrue\t0\tleft\tMKL*\n"
                         "two\t+\t4\t15\t1\t4\t808\t3\tATG\ttrue\t0\tboth\tMKLL\n"
                         "three\t-\t1\t12\t4\t4\t376\t3\tATG\ttrue\t0\tright\tMKL*\n";

// The records as FASTA: `line_end` after every line, `width` bases a line,
// `between` after each record, and `final_line_end` false to leave the last
// line unended.
std::string fasta(const std::string& line_end = "\n", size_t width = 60, const std::string& between = "",
                  bool final_line_end = true)
{
    std::string text;
    for (const auto& [name, bases] : RECORDS) {
        text += ">" + name + " a description" + line_end;
        for (size_t at = 0; at < bases.size(); at += width) text += bases.substr(at, width) + line_end;
        text += between;
    }
    if (!final_line_end) text.erase(text.size() - line_end.size());
    return text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Sequence letters only, as `change` makes them; headers stay as they are.
template <typename Change> std::string in_sequence_lines(const std::string& text, Change change)
{
    std::string result;
    bool header = false;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '>') header = true;
        if (text[at] == '\n') header = false;
        result += header ? text[at] : change(text[at]);
    }
    return result;
}

struct InputCase {
    const char* name;
    std::string bytes; // the file in.fa, or standard input with "-"
    std::vector<std::string> files; // the FILE arguments
    std::string rows; // expected, without the header line
    std::string standard_input = "";
    std::string err = ""; // expected on standard error
};

std::ostream& operator<<(std::ostream& stream, const InputCase& c) { return stream << c.name; }

std::vector<InputCase> input_cases()
{
    TemporaryDirectory scratch;
    const std::string plain = fasta();
    const auto gzip = [&](const std::string& bytes) { return through(scratch.path, "gzip -c", bytes); };
    const size_t middle = plain.find("ACTG"); // inside the first record's bases
    return {
        {"PlainFasta", plain, {"in.fa"}, ROWS},
        {"CrLf", fasta("\r\n"), {"in.fa"}, ROWS},
        {"CrOnly", fasta("\r"), {"in.fa"}, ROWS},
        {"CrOnlyNoFinalLineEnd", fasta("\r", 5, "", false), {"in.fa"}, ROWS},
        {"ByteOrderMark", "\xef\xbb\xbf" + plain, {"in.fa"}, ROWS},
        {"ByteOrderMarkCrLf", "\xef\xbb\xbf" + fasta("\r\n"), {"in.fa"}, ROWS},
        {"ByteOrderMarkGzip", gzip("\xef\xbb\xbf" + plain), {"in.fa"}, ROWS},
        // Comment lines before the first record hold no bases, whatever their letters.
        {"CommentLines", ";ATGAAACTGTAA comment\n;\n\n;ATG\r\n" + plain, {"in.fa"}, ROWS},
        {"ByteOrderMarkThenComment", "\xef\xbb\xbf;ATGAAACTG\n" + plain, {"in.fa"}, ROWS},
        {"CommentThenPlainSequence", ";name ATG\n" + RECORDS[0][1] + "\n", {"in.fa"},
         "in\t+\t1\t12\t1\t4\t376\t3\tATG\ttrue\t0\tleft\tMKL*\n"},
        {"NoFinalLineEnd", fasta("\n", 60, "", false), {"in.fa"}, ROWS},
        {"BlankLinesBetweenRecords", "\n\n" + fasta("\n", 60, "\n\n"), {"in.fa"}, ROWS},
        {"OneBaseALine", fasta("\n", 1), {"in.fa"}, ROWS},
        {"Lowercase", in_sequence_lines(plain, [](char c) { return static_cast<char>(tolower(c)); }), {"in.fa"}, ROWS},
        {"Uracil", in_sequence_lines(plain, [](char c) { return c == 'T' ? 'U' : c; }), {"in.fa"}, ROWS},
        {"LowercaseUracil", in_sequence_lines(plain, [](char c) { return c == 'T' ? 'u' : c; }), {"in.fa"}, ROWS},
        {"BlanksAndDigitsInSequence", replaced(plain, "AAA", " 12\tAAA 3"), {"in.fa"}, ROWS},
        {"EmptyRecordsAndShortOnes",
         ">empty\n>no_line_end_either\n" + plain + ">two_bases\nAT\n>blank_line\n\n>one_base\nA",
         {"in.fa"},
         ROWS},
        {"Gzip", gzip(plain), {"in.fa"}, ROWS},
        {"Bgzip", through(scratch.path, "bgzip -c", plain), {"in.fa"}, ROWS},
        {"MultiMemberGzip", gzip(plain.substr(0, middle)) + gzip(plain.substr(middle)), {"in.fa"}, ROWS},
        {"GzipOnStandardInput", "", {"-"}, ROWS, gzip(plain)},
        {"Bzip2", through(scratch.path, "bzip2 -c", plain), {"in.fa"}, ROWS},
        {"Xz", through(scratch.path, "xz -c", plain), {"in.fa"}, ROWS},
        {"Zstd", through(scratch.path, "zstd -q -c", plain), {"in.fa"}, ROWS},
        // A plain sequence is one record named after its file, without its
        // sequence extension.
        {"PlainSequence", "\n" + RECORDS[0][1] + "\n", {"in.fa"}, "in\t+\t1\t12\t1\t4\t376\t3\tATG\ttrue\t0\tleft\tMKL*\n"},
        {"PlainSequenceOnStandardInput", "", {}, "stdin\t+\t1\t12\t1\t4\t376\t3\tATG\ttrue\t0\tleft\tMKL*\n", RECORDS[0][1]},
        // A name seen before in the run is made unique, and said so once.
        {"SeveralFilesInOrder", plain, {"in.fa", "-", "in.fa"},
         ROWS + "stdin\t+\t1\t12\t1\t4\t376\t3\tATG\ttrue\t0\tleft\tMKL*\n" + replaced(replaced(replaced(ROWS, "one", "one_2"), "two", "two_2"), "three", "three_2"),
         RECORDS[0][1],
         "orfweigh: in.fa: record name 'one' was seen before in this run; its proteins are identified as 'one_2' "
         "(later repeated names are made unique the same way)\n"},
        {"RepeatedNamesInOneFile", ">a\nATGAAACTGTAA\n>a\nATGAAACTGTAA\n>a_2\nATGAAACTGTAA\n>a\nATGAAACTGTAA\n",
         {"in.fa"},
         "a\t+\t1\t12\t1\t4\t376\t3\tATG\ttrue\t0\tleft\tMKL*\na_2\t+\t1\t12\t1\t4\t376\t3\tATG\ttrue\t0\tleft\tMKL*\n"
         "a_2_2\t+\t1\t12\t1\t4\t376\t3\tATG\ttrue\t0\tleft\tMKL*\na_3\t+\t1\t12\t1\t4\t376\t3\tATG\ttrue\t0\tleft\tMKL*\n",
         "",
         "orfweigh: in.fa: record name 'a' was seen before in this run; its proteins are identified as 'a_2' "
         "(later repeated names are made unique the same way)\n"},
        // A codon holding an unknown letter is X: never M, K or R, weight 0.
        {"UnknownLetters",
         ">n_in_codon\nATGAAANTGTAA\n>n_in_m\nANGAAACTGTAA\n>n_in_k\nATGNAACTGTAA\n>r_in_k\nATGRAACTGTAA\n"
         ">r_in_stop\nATGAAACTGTARCTGTAA\n>run_of_n\nNNNNNNNNNNATGAAACTGTAANNNNN\n",
         {"in.fa"},
         "n_in_codon\t+\t1\t12\t1\t4\t0\t3\tATG\ttrue\t0\tleft\tMKX*\n"
         "r_in_stop\t+\t1\t18\t1\t6\t773\t3\tATG\ttrue\t0\tleft\tMKLXL*\n" // L 376 + X 0 + L 397
         "run_of_n\t+\t11\t22\t2\t4\t376\t3\tATG\ttrue\t0\tleft\tMKL*\n"},
        // DNA masked with X, or rich in ambiguity codes (EMBOSS's ambignuc.fasta),
        // is DNA: only letters that no nucleotide code uses make protein.
        {"MaskedWithX", ">masked\n" + std::string(3000, 'X') + "ATGAAACTGTAA\n" + plain, {"in.fa"},
         "masked\t+\t3001\t3012\t1\t4\t376\t3\tATG\ttrue\t0\tleft\tMKL*\n" + ROWS},
        {"MaskedWithLowercaseX", ">masked\n" + std::string(1000, 'x') + "\n" + plain, {"in.fa"}, ROWS},
        {"AmbiguityCodes", ">AMBIGNUC\nABCDGHKMNRSTUVWY\nabcdghkmnrstuvwy\n" + plain, {"in.fa"}, ROWS},
        {"AmbiguityCodesOnly", ">iupac\n" + std::string(1200, 'R') + "\n>y\nYKMSWBDHVY\n" + plain, {"in.fa"}, ROWS},
        // A few control bytes in header lines or at the very end are read as
        // they are past the start of a file: kept in the header, skipped at
        // the end.
        {"JoinedDeflines", replaced(plain, " a description", " a x\x01gi|2 y\x01gi|3 z"), {"in.fa"}, ROWS},
        {"NulInAHeader", replaced(plain, " a description", std::string(" a\0description", 14)), {"in.fa"}, ROWS},
        {"NulEndsAName", replaced(plain, ">two a description", std::string(">two\0more", 9)), {"in.fa"}, ROWS},
        {"DosEndOfFile", plain + "\x1a", {"in.fa"}, ROWS},
        {"NulPaddingAtTheEnd", plain + std::string(20, '\0'), {"in.fa"}, ROWS},
        {"ControlBytesGzip", gzip(replaced(plain, " a description", " a\x01" "b") + "\r\n\x1a"), {"in.fa"}, ROWS},
        {"ShortRecordAlone", ">a\nAT\n", {"in.fa"}, ""},
        {"EmptyFile", "", {"in.fa"}, ""},
        {"BlankFile", "\n\n  \n", {"in.fa"}, ""},
    };
}

class InputForms : public testing::TestWithParam<InputCase> {};

TEST_P(InputForms, GiveTheSameProteins)
{
    const InputCase& c = GetParam();
    TemporaryDirectory directory;
    write_file(directory.path / "in.fa", c.bytes);
    std::vector<std::string> arguments = {"--plain", "-f", "tsv", "-w", "0", "-l", "1"};
    arguments.insert(arguments.end(), c.files.begin(), c.files.end());
    const ProgramRun run = run_command(directory.path, arguments, c.standard_input);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, TSV_HEADER + evidence_model::with_evidence(c.rows));

    // Two threads over chunks of five bases write the same bytes as one, the
    // evidence of more start codons included.
    arguments.insert(arguments.begin(), {"--starts", "ATG,GTG,TTG"});
    const ProgramRun one = run_command(directory.path, arguments, c.standard_input);
    arguments.insert(arguments.begin(), {"-j", "2"});
    setenv("ORFWEIGH_CHUNK_BASES", "5", 1);
    const ProgramRun two = run_command(directory.path, arguments, c.standard_input);
    unsetenv("ORFWEIGH_CHUNK_BASES");
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(two.status, one.status);
    EXPECT_EQ(two.out, one.out);
    EXPECT_EQ(two.err, one.err);
    EXPECT_EQ(two.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, InputForms, testing::ValuesIn(input_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The same bases as a plain file and as one FASTA record give the same
// proteins, on a real piece of sequence with proteins on both strands.
TEST(CommandLine, PlainAndFastaGiveTheSameProteins)
{
    TemporaryDirectory directory;
    const std::string contigs = read_file(fs::path(ORFWEIGH_SOURCE_DIR) / "examples" / "contigs.fa");
    const size_t second = contigs.find("\n>", 1);
    const std::string first_record = contigs.substr(contigs.find('\n') + 1, second - contigs.find('\n'));
    write_file(directory.path / "piece", first_record);
    write_file(directory.path / "piece.fa", ">piece\n" + first_record);
    const ProgramRun plain = run_command(directory.path, {"--plain", "-f", "tsv", "-w", "0", "-l", "1", "piece"});
    const ProgramRun as_fasta = run_command(directory.path, {"--plain", "-f", "tsv", "-w", "0", "-l", "1", "piece.fa"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(as_fasta.status, 0);
    EXPECT_GT(std::count(plain.out.begin(), plain.out.end(), '\n'), 30);
    EXPECT_NE(plain.out.find("\t-\t"), std::string::npos);
    EXPECT_EQ(plain.out, as_fasta.out);
}

// EMBOSS's test file of every nucleotide ambiguity code, from Debian's
// emboss-test, is DNA (it holds no ATG, so no protein).
TEST(CommandLine, EmbossAmbiguityCodesAreDna)
{
    const fs::path file = "/usr/share/EMBOSS/test/data/ambignuc.fasta";
    if (!fs::exists(file)) GTEST_SKIP() << file << " is not installed";
    TemporaryDirectory directory;
    const ProgramRun run = run_command(directory.path, {"-f", "tsv", "-w", "0", "-l", "1", file.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, TSV_HEADER);
}

// A plain sequence is named after its file, whose name may hold a tab or a
// line end: each format keeps its layout, and text and tsv spell the name
// alike.
TEST(CommandLine, ControlBytesInAFileNameKeepEveryFormatsLayout)
{
    TemporaryDirectory directory;
    const std::string name = "a\tb c\nd.txt";
    write_file(directory.path / name, RECORDS[0][1] + "\n");
    const std::vector<std::pair<std::string, std::string>> formats = {
        {"tsv", TSV_HEADER + evidence_model::with_evidence("a_b_c_d.txt\t+\t1\t12\t1\t4\t376\t3\tATG\ttrue\t0\tleft\tMKL*\n")},
        {"text", ">a_b_c_d.txt:+:1 1 / 1 (4 amino acids long, weight 376, from position 3)\nMKL*\n\n"},
    };
    for (const auto& [format, expected] : formats) {
        const ProgramRun run = run_command(directory.path, {"--plain", "-f", format, "-w", "0", "-l", "1", name});
        EXPECT_EQ(run.status, 0) << format;
        EXPECT_EQ(run.out, expected) << format;
    }
    const ProgramRun gff3 = run_command(directory.path, {"--plain", "-f", "gff3", "-w", "0", "-l", "1", name});
    EXPECT_NE(gff3.out.find("\na%09b%20c%0Ad.txt\torfweigh\tCDS\t1\t12\t"), std::string::npos) << gff3.out;
}

// ---------------------------------------------------------------------------
// Input refused or broken: status 4, one message naming the file and the
// reason, and the old output file kept with no temporary file beside it.

struct RefusedCase {
    const char* name;
    std::string bytes;
    std::string reason; // part of the message after "orfweigh: in.fa: "
    std::vector<std::string> options = {}; // before the usual ones
};

std::ostream& operator<<(std::ostream& stream, const RefusedCase& c) { return stream << c.name; }

std::vector<RefusedCase> refused_cases()
{
    TemporaryDirectory scratch;
    // Long enough that proteins are written before the fault is met.
    std::string many, other_names;
    for (int i = 0; i < 5000; ++i) {
        many += ">r" + std::to_string(i) + "\n" + MKL_STOP + "\n";
        other_names += ">s" + std::to_string(i) + "\n" + MKL_STOP + "\n";
    }
    const std::string gzipped = through(scratch.path, "gzip -c", many);
    std::string bad_checksum = gzipped;
    bad_checksum[bad_checksum.size() - 8] ^= 0x55; // the CRC-32 of the gzip trailer
    std::string bad_length = gzipped;
    bad_length[bad_length.size() - 1] ^= 0x55; // the length of the gzip trailer
    return {
        {"Fastq", "@read1 x\nACGTACGTAC\n+\nIIIIIIIIII\n@read2\nACGT\n+\nIIII\n", "FASTQ"},
        // Proteins where DNA is asked for (--input auto reads them as proteins).
        {"ProteinFasta", ">sp|P12345|SIGNAL\nMKVLAAGIVALLLAAGCSSSKEETPKAEEKPVTEAPKAEEKPVTEAPKAE\n", "protein",
         {"--input", "dna"}},
        // Judged per record, after DNA records, and named.
        {"ProteinAfterDna", fasta() + ">sp|P1 signal\nMKLLLAVLLLAASSAQAEDLKKLLEEFIPQWRTSLLEEAKKLIDQF\n",
         "record 'sp|P1' looks like protein"},
        {"ShortProteinRichInAmbiguityLetters", ">p\nMKLLLAVLLLAASSAQA\n", "record 'p' looks like protein",
         {"--input", "dna"}},
        {"Binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3e\0", 20) + std::string(400, '\0'),
         "binary"},
        // A control byte in a sequence line at the start, or a start mostly of
        // control bytes, even within header lines, is binary data.
        {"ControlByteInASequenceLine", ">a\nATGAAA\x01" "CTGTAA\n", "binary"},
        {"MostlyControlBytesInAHeader", ">a" + std::string(100, '\x02') + "\nATGAAACTGTAA\n", "binary"},
        {"TruncatedGzip", gzipped.substr(0, gzipped.size() / 2), "unexpected end of file"},
        {"GzipWithoutItsTrailer", gzipped.substr(0, gzipped.size() - 8), "unexpected end of file"},
        {"GzipBadChecksum", bad_checksum, "checksum"},
        {"GzipBadLength", bad_length, "compressed"},
        {"TruncatedSecondMember", gzipped + through(scratch.path, "gzip -c", other_names).substr(0, 100),
         "unexpected end of file"},
        {"TruncatedBgzip", through(scratch.path, "bgzip -c", many).substr(0, 3000), "unexpected end of file"},
    };
}

class RefusedInput : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedInput, EndsWithStatusFourAndKeepsTheOldOutput)
{
    const RefusedCase& c = GetParam();
    TemporaryDirectory directory;
    write_file(directory.path / "in.fa", c.bytes);
    write_file(directory.path / "out.tsv", "old\n");
    std::vector<std::string> arguments = c.options;
    for (const char* argument : {"-f", "tsv", "-w", "0", "-l", "1"}) arguments.push_back(argument);
    std::vector<std::string> to_file = arguments;
    for (const char* argument : {"-o", "out.tsv", "in.fa"}) to_file.push_back(argument);
    const ProgramRun run = run_command(directory.path, to_file);
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("orfweigh: in.fa: ")) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(read_file(directory.path / "out.tsv"), "old\n");
    EXPECT_EQ(file_names(directory.path), (std::vector<std::string>{"in.fa", "out.tsv"}));

    // The same on standard input, named as such.
    const ProgramRun piped = run_command(directory.path, arguments, c.bytes);
    EXPECT_EQ(piped.status, 4);
    EXPECT_NE(piped.err.find(c.reason), std::string::npos) << piped.err;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, RefusedInput, testing::ValuesIn(refused_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
