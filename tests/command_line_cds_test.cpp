// The coding sequences written with --cds, run end to end: exact FASTA for
// hand-made records on both strands, with other start codons, across a
// circular origin, off a record's end and with letters other than A, C, G,
// T; the same on one thread and on two; records far longer than the bases
// kept for them; and the file replaced only by a run that succeeds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "run_command.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

std::string reverse_complement(const std::string& bases)
{
    std::string result(bases.rbegin(), bases.rend());
    for (char& base : result) base = base == 'A' ? 'T' : base == 'C' ? 'G' : base == 'G' ? 'C' : base == 'T' ? 'A' : base;
    return result;
}

// M K, 24 L and a stop: 81 bases, a line of 60 and one of 21.
const std::string LONG_BASES = "ATGAAA" + repeat("CTG", 24) + "TAA";

struct CdsCase {
    const char* name;
    std::string fasta;
    std::vector<std::string> arguments;
    std::string expected; // the --cds file
};

std::ostream& operator<<(std::ostream& stream, const CdsCase& c) { return stream << c.name; }

const CdsCase CDS_CASES[] = {
    {"BothStrandsInLinesOfSixty", ">fw\n" + LONG_BASES + "\n>rv x\n" + reverse_complement(LONG_BASES) + "\n", {},
     ">fw:+:1\n" + LONG_BASES.substr(0, 60) + "\n" + LONG_BASES.substr(60) + "\n>rv:-:81\n" +
         LONG_BASES.substr(0, 60) + "\n" + LONG_BASES.substr(60) + "\n"},
    {"OtherStartCodons", ">g\nCCGTGAAACTGTAA\n>t\nTTTTTGAAACTGTAG\n", {"--starts", "ATG,GTG,TTG"},
     ">g:+:3\nGTGAAACTGTAA\n>t:+:4\nTTGAAACTGTAG\n"},
    {"ForwardAcrossTheOrigin", ">ring circular=true\nCTGTAAATGAAA\n", {}, ">ring:+:7\nATGAAACTGTAA\n"},
    {"ReverseAcrossTheOrigin", ">ring\nTTTCATTTACAG\n", {"--circular"}, ">ring:-:6\nATGAAACTGTAA\n"},
    // No stop: up to the last whole codon.
    {"RunsOffItsRecord", ">off\nATGAAACTGCTGCT\n>offrv\nCAGCAGTTTCAT\n", {},
     ">off:+:1\nATGAAACTGCTG\n>offrv:-:12\nATGAAACTGCTG\n"},
    {"LowercaseAndUnknownLetters", ">low\natgaaarynctgtaa\n", {}, ">low:+:1\nATGAAANNNCTGTAA\n"},
    {"NoProteinNoRecord", ">none\nCCCCCCCCC\n", {}, ""},
};

class CodingSequences : public testing::TestWithParam<CdsCase> {};

TEST_P(CodingSequences, AreTheBasesOfEachProtein)
{
    const CdsCase& c = GetParam();
    TemporaryDirectory directory;
    write_file(directory.path / "in.fa", c.fasta);
    for (const char* threads : {"1", "2"}) {
        std::vector<std::string> arguments = {"--plain", "-q", "-w", "0", "-l", "1", "-f", "tsv", "-j", threads};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        std::vector<std::string> with_cds = arguments;
        arguments.push_back("in.fa");
        with_cds.insert(with_cds.end(), {"--cds", "cds.fa", "in.fa"});
        const ProgramRun plain_run = run_command(directory.path, arguments);
        const ProgramRun run = run_command(directory.path, with_cds, "", {"ORFWEIGH_CHUNK_BASES=5"});
        EXPECT_EQ(run.status, 0) << threads << run.err;
        EXPECT_EQ(run.err, "") << threads;
        EXPECT_EQ(run.out, plain_run.out) << threads << ": the output is as without --cds";
        EXPECT_EQ(read_file(directory.path / "cds.fa"), c.expected) << threads;
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, CodingSequences, testing::ValuesIn(CDS_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Circular records longer than the bases kept for cutting coding sequences
// (4 Mi): the proteins across their origins take their first bases from the
// kept start. TAAC repeated has stops in all six frames and no start codon.
TEST(CommandLine, CodingSequencesAcrossTheOriginOfLongRecords)
{
    TemporaryDirectory directory;
    const std::string filler = repeat("TAAC", 1250000);
    write_file(directory.path / "long.fa", ">fw circular=true\nCTGTAA" + filler + "ATGAAA\n>rv circular=true\nTTTCAT" +
                                               filler + "TTACAG\n");
    const std::string expected = ">fw:+:" + std::to_string(filler.size() + 7) + "\nATGAAACTGTAA\n>rv:-:6\nATGAAACTGTAA\n";
    for (const char* threads : {"1", "2"}) {
        const ProgramRun run = run_command(directory.path, {"--plain", "-q", "-w", "0", "-l", "1", "-f", "gff3", "-j", threads,
                                                            "--cds", "cds.fa", "-o", "out.gff3", "long.fa"},
                                           "", {"ORFWEIGH_CHUNK_BASES=300000"});
        EXPECT_EQ(run.status, 0) << threads << run.err;
        EXPECT_EQ(read_file(directory.path / "cds.fa"), expected) << threads;
    }
}

// Refused: --cds naming the output or an input. A run that fails leaves an
// old --cds file as it was and no temporary file; one that succeeds
// replaces it.
struct CdsFileCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string message;
};

std::ostream& operator<<(std::ostream& stream, const CdsFileCase& c) { return stream << c.name; }

const CdsFileCase CDS_FILE_CASES[] = {
    {"IsTheOutput", {"-o", "out.tsv", "--cds", "out.tsv", "in.fa"}, 1,
     "orfweigh: out.tsv: the --cds file is the output file\n"},
    {"IsTheOutputByAnotherName", {"-o", "new.tsv", "--cds", "folder/../new.tsv", "in.fa"}, 1,
     "orfweigh: folder/../new.tsv: the --cds file is the output file\n"},
    {"IsAnInput", {"--cds", "in.fa", "in.fa"}, 1, "orfweigh: in.fa: the --cds file is one of the input files\n"},
    {"IsAFolder", {"-o", "out.tsv", "--cds", "folder", "in.fa"}, 1, "orfweigh: folder: Is a directory\n"},
    {"FolderMissing", {"-o", "out.tsv", "--cds", "nowhere/cds.fa", "in.fa"}, 1,
     "orfweigh: nowhere/cds.fa: No such file or directory\n"},
    {"InputFails", {"-o", "out.tsv", "--cds", "cds.fa", "in.fa", "reads.fq"}, 4,
     "orfweigh: reads.fq: FASTQ, not FASTA; convert it first, for example with 'seqtk seq -a'\n"},
    {"InputFailsOnTwoThreads", {"-j", "2", "--cds", "cds.fa", "in.fa", "missing.fa"}, 1,
     "orfweigh: missing.fa: No such file or directory\n"},
};

class CdsFiles : public testing::TestWithParam<CdsFileCase> {};

TEST_P(CdsFiles, AreLeftAsTheyWereWhenTheRunFails)
{
    const CdsFileCase& c = GetParam();
    TemporaryDirectory directory;
    write_file(directory.path / "in.fa", ">mkl\n" + MKL_STOP + "\n");
    write_file(directory.path / "out.tsv", "old\n");
    write_file(directory.path / "cds.fa", "old\n");
    write_file(directory.path / "reads.fq", "@read1\nACGTACGT\n+\nIIIIIIII\n");
    fs::create_directory(directory.path / "folder");
    const std::vector<std::string> before = file_names(directory.path);
    std::vector<std::string> arguments = {"--plain", "-q", "-w", "0", "-l", "1"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramRun run = run_command(directory.path, arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(read_file(directory.path / "out.tsv"), "old\n");
    EXPECT_EQ(read_file(directory.path / "cds.fa"), "old\n");
    EXPECT_EQ(read_file(directory.path / "in.fa"), ">mkl\n" + MKL_STOP + "\n");
    EXPECT_EQ(file_names(directory.path), before);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, CdsFiles, testing::ValuesIn(CDS_FILE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Standard output sent to the --cds file by the shell is that file too.
TEST(CommandLine, CdsFileThatStandardOutputGoesToIsRefused)
{
    TemporaryDirectory directory;
    write_file(directory.path / "in.fa", ">mkl\n" + MKL_STOP + "\n");
    const std::string command = "cd '" + directory.path.string() + "' && '" ORFWEIGH_BINARY
                                "' -q --cds cds.fa in.fa > cds.fa 2> err.txt";
    const int status = system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(read_file(directory.path / "err.txt"), "orfweigh: cds.fa: the --cds file is the output file\n");
    EXPECT_EQ(file_names(directory.path), (std::vector<std::string>{"cds.fa", "err.txt", "in.fa"}));
}

// A --cds file that cannot be written fails the run, and the output is
// left as it was.
TEST(CommandLine, FullDiskForTheCdsFileIsAWriteError)
{
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    TemporaryDirectory directory;
    std::string fasta;
    for (int i = 0; i < 20000; ++i) fasta += ">r" + std::to_string(i) + "\n" + MKL_STOP + "\n";
    write_file(directory.path / "in.fa", fasta);
    write_file(directory.path / "out.tsv", "old\n");
    for (const char* threads : {"1", "2"}) {
        const ProgramRun run = run_command(directory.path, {"--plain", "-q", "-w", "0", "-l", "1", "-j", threads, "-o",
                                                            "out.tsv", "--cds", "/dev/full", "in.fa"});
        EXPECT_EQ(run.status, 4) << threads;
        EXPECT_EQ(run.err, "orfweigh: /dev/full: No space left on device\n") << threads;
        EXPECT_EQ(read_file(directory.path / "out.tsv"), "old\n") << threads;
        EXPECT_EQ(file_names(directory.path), (std::vector<std::string>{"in.fa", "out.tsv"})) << threads;
    }
}

TEST(CommandLine, SuccessfulRunReplacesTheCdsFile)
{
    TemporaryDirectory directory;
    write_file(directory.path / "in.fa", ">mkl\n" + MKL_STOP + "\n");
    write_file(directory.path / "cds.fa", "old\n");
    const ProgramRun run = run_command(directory.path, {"--plain", "-q", "-w", "0", "-l", "1", "--cds", "cds.fa", "in.fa"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(directory.path / "cds.fa"), ">mkl:+:1\n" + MKL_STOP + "\n");
    EXPECT_EQ(file_names(directory.path), (std::vector<std::string>{"cds.fa", "in.fa"}));
}

} // namespace
