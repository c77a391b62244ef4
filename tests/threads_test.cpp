// End to end: the command line writes the same bytes, messages and status on
// any number of threads, wherever record starts, stops, long stretches
// without a stop and runs of N fall against the edges of its chunks.
//
// The hidden ORFWEIGH_CHUNK_BASES makes chunks small, so that small inputs
// cross many chunk edges; each case runs on one thread with the usual chunk
// size, then on two and three threads with every chunk size of its row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../pipeline/chunk.h"
#include "../input/base_filter.h"
#include "../translate/genetic_code.h"
#include "run_command.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// Runs ORFWEIGH_BINARY in `directory` with `arguments`, standard input
// empty, and ORFWEIGH_CHUNK_BASES set to `chunk_bases` unless that is empty.
ProgramRun run_with(const fs::path& directory, const std::vector<std::string>& arguments,
                    const std::string& chunk_bases = "")
{
    // The child inherits the setting; this process never reads it.
    if (chunk_bases.empty())
        unsetenv("ORFWEIGH_CHUNK_BASES");
    else
        setenv("ORFWEIGH_CHUNK_BASES", chunk_bases.c_str(), 1);
    ProgramRun run = run_command(directory, arguments);
    unsetenv("ORFWEIGH_CHUNK_BASES");
    return run;
}

// ---------------------------------------------------------------------------
// Inputs.

std::string random_bases(std::mt19937& rng, size_t count)
{
    std::string bases(count, 'A');
    for (char& base : bases) base = "ACGT"[rng() % 4];
    return bases;
}

std::string repeat(const std::string& text, size_t times)
{
    std::string result;
    result.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i) result += text;
    return result;
}

// A FASTA record in lines of `width`.
std::string record(const std::string& name, const std::string& bases, size_t width = 70)
{
    std::string text = ">" + name + " some description\n";
    for (size_t at = 0; at < bases.size(); at += width) text += bases.substr(at, width) + "\n";
    return text;
}

// CTG repeated reads L C A on the forward strand and Q S A on the reverse
// one: no stop in any frame.
std::string stop_free(size_t codons) { return repeat("CTG", codons); }

// Frames fill at LONG_REGION_CAPACITY residues: 1,000,002.
constexpr size_t CAPACITY = 1000002;

// Many records of all sizes: empty ones, headers without sequence, runs of N
// and other letters, lowercase.
std::string many_records(unsigned seed, int count = 400, size_t longest = 20000)
{
    std::mt19937 rng(seed);
    std::string text;
    const size_t sizes[] = {0, 1, 2, 3, 4, 5, 6, 7, 60, 299, 300, 301, 1000, 4096, 20000};
    for (int i = 0; i < count; ++i) {
        std::string bases = random_bases(rng, std::min(longest, sizes[rng() % std::size(sizes)]));
        if (rng() % 5 == 0 && !bases.empty()) {
            const size_t at = rng() % bases.size();
            bases = bases.substr(0, at) + std::string(1 + rng() % 400, 'N') + bases.substr(at);
        }
        if (rng() % 7 == 0)
            for (char& base : bases) base = static_cast<char>(tolower(base));
        text += record(std::string("r").append(std::to_string(i)), bases, 50 + rng() % 30);
    }
    return text;
}

// Records of exactly `size` bases, so that a chunk of that size (or one base
// more or less) ends at or beside each record's edge.
std::string records_of(size_t size, int count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string text;
    for (int i = 0; i < count; ++i)
        text += record(std::string("edge").append(std::to_string(i)), random_bases(rng, size));
    return text;
}

// More record starts, and more bytes of names, than a chunk takes.
std::string tiny_records_long_names()
{
    std::mt19937 rng(14);
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        std::string name = std::string("t").append(std::to_string(i));
        if (i % 20 == 0) name.append(std::string(1000, 'x'));
        text += record(name, random_bases(rng, rng() % 40));
    }
    return text;
}

// Stretches without a stop: over the limit in all six frames, a run of N
// over the limit, and forward regions of one residue below, at and above the
// capacity after a stop, each within random sequence.
std::string long_stretches()
{
    std::mt19937 rng(11);
    std::string bases = random_bases(rng, 100000) + stop_free(CAPACITY + 20000) + random_bases(rng, 50000);
    bases += std::string(3 * CAPACITY + 1000, 'N') + random_bases(rng, 30000);
    for (const size_t residues : {CAPACITY - 1, CAPACITY, CAPACITY + 1}) {
        // TAA ends the other frames' regions just before; M K, then L up to `residues`.
        bases += "TAATAAATAA" "ATGAAA" + stop_free(residues - 2) + "TAA" + random_bases(rng, 20000);
    }
    return record("chromosome", bases) + record("plasmid", random_bases(rng, 7000)) +
           record("tail", "ATG" + stop_free(CAPACITY + 3));
}

// Stop-free stretches just short of the limit on both sides of a gap: no
// frame has a stop within a lookback of the second one's end, yet none is
// too long, since the gap opened them afresh. M K and L follow the gap.
std::string gap_between_long_stretches()
{
    std::mt19937 rng(18);
    const std::string stretch = stop_free(CAPACITY - 100);
    return record("joined", random_bases(rng, 1000) + stretch + std::string(10, 'N') + "ATGAAA" + stretch + "TAA" +
                                random_bases(rng, 1000));
}

// Scaffolds: contigs joined by runs of N of every length around the gap
// lengths of the rows (3, 10 and 100), some at the records' ends, and stray
// single IUPAC letters.
std::string scaffolds()
{
    std::mt19937 rng(16);
    std::string text;
    const size_t runs[] = {1, 2, 3, 4, 9, 10, 11, 99, 100, 101, 5000};
    for (int i = 0; i < 40; ++i) {
        std::string bases = i % 4 == 0 ? std::string(runs[rng() % std::size(runs)], 'N') : "";
        for (int contig = 0; contig < 6; ++contig) {
            bases += random_bases(rng, 50 + rng() % 600);
            if (rng() % 3 == 0) bases[rng() % bases.size()] = "RYKMSWN"[rng() % 7];
            bases += std::string(runs[rng() % std::size(runs)], 'N');
        }
        if (i % 3 == 0) bases += random_bases(rng, 100);
        text += record(std::string("scaffold").append(std::to_string(i)), bases, 60);
    }
    return text;
}

// Records marked circular or not, of every size around the small chunks,
// with runs of N at their ends and starts, and a stop-free stretch at the
// start of some, so that what is kept of a start reaches far.
std::string rings()
{
    std::mt19937 rng(19);
    std::string text;
    const size_t sizes[] = {0, 1, 2, 3, 5, 6, 7, 60, 299, 300, 301, 1000, 4000};
    for (int i = 0; i < 80; ++i) {
        std::string bases = random_bases(rng, sizes[rng() % std::size(sizes)]);
        if (i % 5 == 0) bases = stop_free(50 + rng() % 500) + bases;
        if (i % 3 == 0) bases = std::string(1 + rng() % 12, 'N') + bases;
        if (i % 4 == 0) bases += std::string(1 + rng() % 12, 'N');
        const char* marker = i % 2 == 0 ? " circular=true" : i % 7 == 0 ? " [topology=circular]" : "";
        text += record(std::string("ring").append(std::to_string(i)).append(marker), bases, 60);
    }
    return text;
}

// Short rings in which some frames have no stop but one across the origin:
// their regions read all round the ring from the chunk that ends it (the
// first from a failing input of the chunker's fuzz target).
std::string rings_read_round()
{
    std::string text = record("found circular=true",
                              "TAGCTGGAACCTTGCACGGCGCGGTTTAACGGCACCTGAGCGGAGCCTACCACACGTTTCCcircarlTTTATCAACCAATCCTTFFFFT");
    for (size_t codons = 20; codons < 26; ++codons) {
        // TAG across the origin, then M K and L all round to it again; and
        // the same on the reverse strand.
        const std::string forward = "AGATGAAA" + stop_free(codons) + "T";
        std::string reverse(forward.rbegin(), forward.rend());
        for (char& base : reverse) base = "TGCA"[std::string("ACGT").find(base)];
        text += record("forward" + std::to_string(codons) + " circular=true", forward) +
                record("reverse" + std::to_string(codons) + " circular=true", reverse);
    }
    return text;
}

// A ring whose region across the origin outgrows the frames: M K and L to
// the end, L again from the start, over the limit together; the start is
// kept up to its limit.
std::string long_ring()
{
    std::mt19937 rng(20);
    return record("long circular=true", stop_free(CAPACITY / 2) + random_bases(rng, 5000) + "TAATAAATAA" "ATGAAA" +
                                            stop_free(CAPACITY / 2 + 10)) +
           record("after circular=true", random_bases(rng, 3000));
}

// ---------------------------------------------------------------------------
// Cases.

struct ThreadCase {
    const char* name;
    std::string (*input)();
    std::vector<std::string> options;
    std::vector<std::string> chunk_sizes; // "" is the usual size
    int status;
    const char* compressor = nullptr; // a filter the input goes through ("bgzip -c"), or none
};

std::ostream& operator<<(std::ostream& stream, const ThreadCase& thread_case) { return stream << thread_case.name; }

const std::vector<std::string> PERMISSIVE = {"-w", "0", "-l", "1", "-s", "1"};

std::vector<std::string> with(std::vector<std::string> options, const std::vector<std::string>& more)
{
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

const ThreadCase THREAD_CASES[] = {
    {"TinyChunks", [] { return many_records(13, 60, 300); }, PERMISSIVE, {"1", "2", "3", "4", "7"}, 0},
    {"ManyRecordsText", [] { return many_records(1); }, {}, {"64", "1000", ""}, 0},
    {"ManyRecordsPermissiveTsv", [] { return many_records(2); }, with(PERMISSIVE, {"-f", "tsv"}),
     {"299", "4096", ""}, 0},
    {"ManyRecordsGff3", [] { return many_records(3); }, with(PERMISSIVE, {"-f", "gff3", "-t", "2"}),
     {"30", "100", ""}, 0},
    {"TinyRecordsLongNames", tiny_records_long_names, with(PERMISSIVE, {"-f", "gff3"}), {"100000", ""}, 0},
    {"RecordsAtChunkEdges", [] { return records_of(300, 200, 4); }, PERMISSIVE, {"299", "300", "301", "600", "900"},
     0},
    {"OneLongRecord", [] { std::mt19937 rng(5); return record("long", random_bases(rng, 3000000)); }, PERMISSIVE,
     {"1000", "65536", "1000003", ""}, 0},
    {"ExclusionsAndOtherCode", [] { return many_records(6); }, with(PERMISSIVE, {"-x", "W,C", "-g", "11"}),
     {"17", "2048", ""}, 0},
    // More output from one chunk than it holds: the worker writes straight out.
    // (ATGAAATAGTTAA has stops in all six frames.)
    {"OutputBeyondChunkRoom", [] { return record("mk", repeat("ATGAAATAGTTAA", 300000)); }, PERMISSIVE,
     {"1000000", "3600000", ""}, 0},
    // The evidence of every hit, the start codons and the filters, across
    // chunk edges: on the fast path, and with exclusions on the per-residue one.
    {"EvidenceAcrossTinyChunks", [] { return many_records(7, 60, 300); },
     with(PERMISSIVE, {"-f", "tsv", "--starts", "ATG,GTG,TTG"}), {"1", "3", "7", "64"}, 0},
    {"StartsOfTheCodeFirstStarts", [] { return many_records(8); },
     with(PERMISSIVE, {"-f", "tsv", "-g", "11", "--starts", "code", "--first-start"}), {"17", "2048", ""}, 0},
    {"StartsReverseStrandGff3", [] { return many_records(9); },
     with(PERMISSIVE, {"-f", "gff3", "--starts", "ATG,GTG,TTG", "--strand", "reverse"}), {"299", ""}, 0},
    {"StartsWithExclusionsForwardStrand", [] { return many_records(10); },
     with(PERMISSIVE, {"-f", "tsv", "-x", "V,C", "--starts", "GTG,TTG", "--strand", "forward"}), {"31", "4096", ""}, 0},
    {"LongStretches", long_stretches, PERMISSIVE,
     {"1000000", "3000013", "3000012", "3100012", "3100013", "4194304", ""}, 3},
    {"GapBetweenLongStretches", gap_between_long_stretches, PERMISSIVE, {"1000000", "3100013", ""}, 0},
    // Gaps falling on every side of the chunks' edges.
    {"ScaffoldsGapTen", scaffolds, with(PERMISSIVE, {"-f", "tsv"}), {"1", "2", "3", "10", "11", "97", "1000", ""}, 0},
    {"ScaffoldsGapThree", scaffolds, with(PERMISSIVE, {"--gap", "3"}), {"1", "3", "4", "64", "999"}, 0},
    {"ScaffoldsGapHundred", scaffolds, with(PERMISSIVE, {"--gap", "100", "-f", "gff3"}), {"1", "99", "100", "5000"}, 0},
    {"RingsAsMarked", rings, with(PERMISSIVE, {"-f", "gff3"}), {"1", "2", "3", "7", "64", "301", "1000"}, 0},
    {"RingsAllCircular", rings, with(PERMISSIVE, {"--circular", "--gap", "5"}), {"1", "3", "299", "4096"}, 0},
    // A short ring's start is kept whole when a frame has no stop, and read
    // all round by the worker that ends the ring.
    {"RingsReadRound", rings_read_round, with(PERMISSIVE, {"--gap", "0", "-f", "tsv"}), {"1", "7", "40", "64", "89"}, 0},
    {"LongRing", long_ring, PERMISSIVE, {"1000000", "3000013", ""}, 3},
    {"ScaffoldsReadThrough", scaffolds, with(PERMISSIVE, {"--gap", "0"}), {"1", "7", "1000"}, 0},
    // bgzip's members are inflated by any worker: records across their
    // edges, and more members than the blocks in flight hold (3 MB).
    {"BgzipManyRecords", [] { return many_records(12); }, with(PERMISSIVE, {"-f", "tsv"}), {"64", "1000", ""},
     0, "bgzip -c"},
    {"BgzipOneLongRecord", [] { std::mt19937 rng(5); return record("long", random_bases(rng, 3000000)); },
     PERMISSIVE, {"65536", ""}, 0, "bgzip -c"},
    {"BgzipRingsAllCircular", rings, with(PERMISSIVE, {"--circular"}), {"3", "4096"}, 0, "bgzip -c"},
};

class Threads : public testing::TestWithParam<ThreadCase> {};

TEST_P(Threads, EveryThreadCountWritesTheSameBytes)
{
    const ThreadCase& param = GetParam();
    TemporaryDirectory directory;
    std::string input = param.input();
    if (param.compressor != nullptr) {
        input = through(directory.path, param.compressor, input);
        if (input.empty()) GTEST_SKIP() << "no " << param.compressor;
    }
    write_file(directory.path / "in.fa", input);
    const std::vector<std::string> arguments = with(param.options, {"-q", "in.fa"});
    const ProgramRun one = run_with(directory.path, arguments);
    ASSERT_EQ(one.status, param.status) << one.err;
    for (const char* threads : {"2", "3"})
        for (const std::string& chunk_bases : param.chunk_sizes) {
            const ProgramRun many = run_with(directory.path, with({"-j", threads}, arguments), chunk_bases);
            const std::string where = std::string("-j") + threads + ", chunks of " +
                                      (chunk_bases.empty() ? "the usual size" : chunk_bases) + " bases";
            EXPECT_EQ(many.status, one.status) << where;
            EXPECT_TRUE(many.out == one.out) << where << ": standard output differs (" << many.out.size()
                                             << " bytes against " << one.out.size() << ")";
            EXPECT_EQ(many.err, one.err) << where;
        }
}

INSTANTIATE_TEST_SUITE_P(Inputs, Threads, testing::ValuesIn(THREAD_CASES),
                         [](const testing::TestParamInfo<ThreadCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Ends of a run: failures, several files, an output file.

std::string gzip(const fs::path& directory, const std::string& name, const std::string& text)
{
    write_file(directory / name, text);
    if (system(("gzip -f -n '" + (directory / name).string() + "'").c_str()) != 0) return "";
    return read_file(directory / (name + ".gz"));
}

TEST(ThreadsEnd, ReadErrorEndsTheRunAfterWhatCameBefore)
{
    TemporaryDirectory directory;
    const std::string packed = gzip(directory.path, "whole.fa", many_records(7));
    ASSERT_GT(packed.size(), 2000u);
    write_file(directory.path / "cut.fa.gz", packed.substr(0, packed.size() * 2 / 3));
    const std::vector<std::string> arguments = with(PERMISSIVE, {"-q", "cut.fa.gz"});
    const ProgramRun one = run_with(directory.path, arguments);
    ASSERT_EQ(one.status, 4);
    ASSERT_NE(one.err.find("cut.fa.gz"), std::string::npos) << one.err;
    for (const char* chunk_bases : {"100", "1000", ""}) {
        const ProgramRun many = run_with(directory.path, with({"-j2"}, arguments), chunk_bases);
        EXPECT_EQ(many.status, one.status) << chunk_bases;
        EXPECT_TRUE(many.out == one.out) << chunk_bases;
        EXPECT_EQ(many.err, one.err) << chunk_bases;
    }
}

// Where each member of a bgzip file ends: its size is in its header.
std::vector<size_t> bgzip_member_ends(const std::string& packed)
{
    std::vector<size_t> ends;
    for (size_t at = 0; at + 18 <= packed.size();) {
        at += (static_cast<uint8_t>(packed[at + 16]) | static_cast<uint8_t>(packed[at + 17]) << 8) + 1;
        ends.push_back(at);
    }
    return ends;
}

struct BgzipDamage {
    const char* name;
    // The damaged file, from the file and where its members end (the last
    // is the empty end-of-file member).
    std::string (*damage)(const std::string& packed, const std::vector<size_t>& ends);
    int status;
    const char* reason; // in the message
};

const BgzipDamage BGZIP_DAMAGES[] = {
    {"CutWithinAMember",
     [](const std::string& p, const std::vector<size_t>& e) { return p.substr(0, e[5] + 5000); }, 4,
     "unexpected end of file in the bgzip member at offset"},
    {"CutBetweenMembers",
     [](const std::string& p, const std::vector<size_t>& e) { return p.substr(0, e[6]); }, 4,
     "no BGZF end-of-file block"},
    {"BadChecksum",
     [](const std::string& p, const std::vector<size_t>& e) {
         std::string damaged = p;
         damaged[e[4] - 8] ^= 0x20;
         return damaged;
     },
     4, "checksum mismatch in the bgzip member at offset"},
    {"BadLength",
     [](const std::string& p, const std::vector<size_t>& e) {
         std::string damaged = p;
         damaged[e[7] - 4] ^= 0x01;
         return damaged;
     },
     4, "length mismatch in the bgzip member at offset"},
    // A member is taken as its header's size says, so its trailer is read
    // from the wrong bytes.
    {"WrongMemberSize",
     [](const std::string& p, const std::vector<size_t>& e) {
         std::string damaged = p;
         damaged[e[2] + 16] ^= 0x01;
         return damaged;
     },
     4, "in the bgzip member at offset"},
    {"DataAfterTheLastMember", [](const std::string& p, const std::vector<size_t>&) { return p + "ACGT\n"; },
     4, "trailing data after compressed stream"},
};

// A damaged bgzip file, whose members the workers inflate, is read as on one
// thread: the same bytes before the damage, message and status.
TEST(ThreadsEnd, DamagedBgzipEndsTheRunAsOnOneThread)
{
    TemporaryDirectory directory;
    const std::string packed = through(directory.path, "bgzip -c", many_records(14));
    if (packed.empty()) GTEST_SKIP() << "no bgzip";
    const std::vector<size_t> ends = bgzip_member_ends(packed);
    ASSERT_GT(ends.size(), 10u);
    ASSERT_EQ(ends.back(), packed.size());
    const std::vector<std::string> arguments = with(PERMISSIVE, {"-q", "-f", "tsv", "in.fa.gz"});
    for (const BgzipDamage& damage : BGZIP_DAMAGES) {
        write_file(directory.path / "in.fa.gz", damage.damage(packed, ends));
        const ProgramRun one = run_with(directory.path, arguments);
        EXPECT_EQ(one.status, damage.status) << damage.name;
        EXPECT_NE(one.err.find(damage.reason), std::string::npos) << damage.name << ": " << one.err;
        for (const char* threads : {"-j2", "-j3"})
            for (const char* chunk_bases : {"1000", ""}) {
                const ProgramRun many = run_with(directory.path, with({threads}, arguments), chunk_bases);
                const std::string where =
                    std::string(damage.name) + ", " + threads + ", chunks of " + chunk_bases;
                EXPECT_EQ(many.status, one.status) << where;
                EXPECT_TRUE(many.out == one.out)
                    << where << ": " << many.out.size() << " bytes against " << one.out.size();
                EXPECT_EQ(many.err, one.err) << where;
            }
    }
}

TEST(ThreadsEnd, RefusedRecordEndsTheRunAfterWhatCameBefore)
{
    TemporaryDirectory directory;
    std::mt19937 rng(8);
    write_file(directory.path / "mixed.fa",
               record("dna", random_bases(rng, 50000)) + record("protein", repeat("MKLWVEQPFSTRHD", 200)));
    const std::vector<std::string> arguments = with(PERMISSIVE, {"-q", "mixed.fa"});
    const ProgramRun one = run_with(directory.path, arguments);
    ASSERT_EQ(one.status, 4);
    for (const char* chunk_bases : {"7", "50000", ""}) {
        const ProgramRun many = run_with(directory.path, with({"--threads=3"}, arguments), chunk_bases);
        EXPECT_EQ(many.status, one.status) << chunk_bases;
        EXPECT_TRUE(many.out == one.out) << chunk_bases;
        EXPECT_EQ(many.err, one.err) << chunk_bases;
    }
}

TEST(ThreadsEnd, SeveralFilesAndOneMissing)
{
    TemporaryDirectory directory;
    write_file(directory.path / "a.fa", many_records(9));
    write_file(directory.path / "b.fa", many_records(10));
    for (const std::vector<std::string>& files :
         {std::vector<std::string>{"a.fa", "b.fa", "a.fa"}, std::vector<std::string>{"a.fa", "missing.fa", "b.fa"}}) {
        const std::vector<std::string> arguments = with(with(PERMISSIVE, {"-q"}), files);
        const ProgramRun one = run_with(directory.path, arguments);
        for (const char* chunk_bases : {"100", "5000", ""}) {
            const ProgramRun many = run_with(directory.path, with({"-j2"}, arguments), chunk_bases);
            EXPECT_EQ(many.status, one.status) << files[1] << " " << chunk_bases;
            EXPECT_TRUE(many.out == one.out) << files[1] << " " << chunk_bases;
            EXPECT_EQ(many.err, one.err) << files[1] << " " << chunk_bases;
        }
    }
}

TEST(ThreadsEnd, OutputFileAndRecordedCommandLine)
{
    TemporaryDirectory directory;
    write_file(directory.path / "in.fa", many_records(12));
    const ProgramRun one = run_with(directory.path, with(PERMISSIVE, {"-q", "-f", "gff3", "-o", "one.gff3", "in.fa"}));
    ASSERT_EQ(one.status, 0);
    for (const std::vector<std::string>& threads : {std::vector<std::string>{"-j", "2"}, {"-j3"}, {"--threads", "2"},
                                                     {"--threads=3"}}) {
        const ProgramRun many = run_with(
            directory.path, with(with(PERMISSIVE, {"-q", "-f", "gff3", "-o", "many.gff3"}), with(threads, {"in.fa"})),
            "1000");
        EXPECT_EQ(many.status, 0);
        EXPECT_EQ(many.out + many.err, "");
        // The thread count changes nothing in the result, so the recorded
        // command line leaves it out.
        std::string expected = read_file(directory.path / "one.gff3");
        const std::string from = "-o one.gff3", to = "-o many.gff3";
        expected.replace(expected.find(from), from.size(), to);
        EXPECT_TRUE(read_file(directory.path / "many.gff3") == expected) << threads[0];
    }
    // In a group of short options, only the thread count and its value are
    // left out: "-qj2" is recorded as "-q", like "-q -j 2".
    for (const std::vector<std::string>& grouped :
         {std::vector<std::string>{"-qj2"}, {"-qj1"}, {"-qj", "2"}, {"-qj", "1"}}) {
        const ProgramRun many = run_with(
            directory.path, with(with(PERMISSIVE, grouped), {"-f", "gff3", "-o", "many.gff3", "in.fa"}), "1000");
        EXPECT_EQ(many.status, 0);
        std::string expected = read_file(directory.path / "one.gff3");
        const std::string from = "-o one.gff3", to = "-o many.gff3";
        expected.replace(expected.find(from), from.size(), to);
        EXPECT_TRUE(read_file(directory.path / "many.gff3") == expected) << grouped[0];
    }
    // A value that merely holds a "j" stays.
    const ProgramRun output_j = run_with(directory.path, with(PERMISSIVE, {"-qfgff3", "-oj2", "in.fa"}));
    EXPECT_EQ(output_j.status, 0);
    EXPECT_NE(read_file(directory.path / "j2").find("command line: orfweigh "), std::string::npos);
    EXPECT_NE(read_file(directory.path / "j2").find(" -qfgff3 -oj2 in.fa\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Records and the option itself.

// A protein that runs to its record's end is closed there under the name of
// its own record, not of the record that follows.
TEST(ThreadsRecords, ProteinAtARecordsEndCarriesItsName)
{
    TemporaryDirectory directory;
    // M K, then twenty L: the forward frame 1 region runs to the end of "first".
    write_file(directory.path / "in.fa", record("first", "ATGAAA" + stop_free(20)) + record("second", "CCCC"));
    for (const char* threads : {"1", "2"}) {
        const ProgramRun run = run_with(directory.path, with(PERMISSIVE, {"-q", "-f", "tsv", "-j", threads, "in.fa"}));
        ASSERT_EQ(run.status, 0);
        EXPECT_NE(run.out.find("\nfirst\t+\t1\t66\t"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("second"), std::string::npos) << run.out;
    }
}

// ---------------------------------------------------------------------------
// The lookback rule, against a plain version of it: each frame's last stop
// codon within LOOKBACK_LIMIT bases before the cut.

// With `gap`, a run of that many unknown bases after the earliest of them
// all: every frame is rebuilt from its last `gap` bases.
Lookback plain_lookback(const CodonPair* pairs, const std::string& codes, uint64_t first, uint32_t gap = 0)
{
    const uint64_t cut = first + codes.size();
    const uint64_t low = std::max<uint64_t>(first, cut > LOOKBACK_LIMIT ? cut - LOOKBACK_LIMIT : 1);
    uint64_t last_gap = 0; // the first base of the last `gap` unknown bases in a row
    for (uint64_t n = low; gap != 0 && n + gap <= cut; ++n)
        if (codes.compare(n - first, gap, std::string(gap, static_cast<char>(BASE_UNKNOWN))) == 0) last_gap = n;
    uint64_t last_stop[6] = {};
    for (uint64_t n = low + 2; n < cut; ++n) {
        const size_t i = n - first;
        const unsigned code = static_cast<unsigned>(codes[i - 2]) << 6 | static_cast<unsigned>(codes[i - 1]) << 3 |
                              static_cast<unsigned>(codes[i]);
        if (pairs[code].forward == '*') last_stop[n % 3] = n;
        if (pairs[code].reverse == '*') last_stop[n % 3 + 3] = n;
    }
    Lookback lookback{cut - 2, 0};
    for (int frame = 0; frame < 6; ++frame) {
        if (last_gap != 0 && last_stop[frame] < last_gap) return Lookback{last_gap, 0};
        if (last_stop[frame] == 0 && low == 1) return Lookback{1, 0}; // rebuilt from the record's start
        if (last_stop[frame] == 0) lookback.skipped_frames |= static_cast<uint8_t>(1 << frame);
        else lookback.start = std::min(lookback.start, last_stop[frame] - 2);
    }
    return lookback;
}

void expect_plain_lookback(const CodonPair* pairs, const std::string& codes, uint64_t first, const std::string& where,
                           uint32_t gap = 0)
{
    const Lookback got =
        find_lookback(pairs, reinterpret_cast<const uint8_t*>(codes.data()), codes.size(), first, gap);
    const Lookback expected = plain_lookback(pairs, codes, first, gap);
    EXPECT_EQ(got.start, expected.start) << where;
    EXPECT_EQ(int(got.skipped_frames), int(expected.skipped_frames)) << where;
    EXPECT_GE(got.start, first) << where;
}

TEST(ThreadsLookback, StartsAtTheEarliestLastStopOrLeavesTheFrameOut)
{
    static CodonPair pairs[CODON_CODE_COUNT];
    fill_codon_pairs(CODON_RESIDUE, pairs);
    std::mt19937 rng(15);
    // Mostly C and G, which make few stops, some N; bases at the record's
    // start, and far from it. Bases that do not start the record are at
    // least a lookback's two and a chunk's one.
    for (int trial = 0; trial < 20000 && !HasFailure(); ++trial) {
        const bool at_start = trial % 2 == 0;
        std::string codes((at_start ? 1 : 3) + rng() % (trial % 5 == 0 ? 400 : 30), '\0');
        const unsigned stop_rarity = 1 + rng() % 30;
        for (char& code : codes) code = static_cast<char>(rng() % stop_rarity == 0 ? rng() % 5 : 1 + rng() % 2);
        expect_plain_lookback(pairs, codes, at_start ? 1 : 10 * LOOKBACK_LIMIT, "trial " + std::to_string(trial));
    }
    // A frame's only stop codon just inside or just outside LOOKBACK_LIMIT
    // bases before the cut. C repeated makes no stop; TAG is a stop in the
    // forward frame of its last base, CTA in the reverse one.
    for (const uint64_t first : {uint64_t{1}, uint64_t{1000}})
        for (const char* stop : {"TAG", "CTA"})
            for (int shift = -2; shift <= 2 && !HasFailure(); ++shift) {
                std::string codes(LOOKBACK_LIMIT + 10, static_cast<char>(BASE_C));
                const size_t edge = codes.size() - LOOKBACK_LIMIT + 2; // the lowest codon end inside
                for (int i = 0; i < 3; ++i) {
                    const char base = stop[i];
                    codes[edge - 2 + shift + i] = static_cast<char>(base == 'T' ? BASE_T : base == 'A' ? BASE_A
                                                                   : base == 'G' ? BASE_G : BASE_C);
                }
                expect_plain_lookback(pairs, codes, first,
                                      std::string(stop) + " shifted " + std::to_string(shift) + " from " +
                                          std::to_string(first));
            }
}

// A gap after a frame's last stop rebuilds every frame from the gap; one
// before them all changes nothing.
TEST(ThreadsLookback, StartsAtTheLastGapAfterAFramesLastStop)
{
    static CodonPair pairs[CODON_CODE_COUNT];
    fill_codon_pairs(CODON_RESIDUE, pairs);
    std::mt19937 rng(17);
    for (int trial = 0; trial < 20000 && !HasFailure(); ++trial) {
        const bool at_start = trial % 2 == 0;
        const uint32_t gap = 1 + rng() % 4;
        std::string codes((at_start ? 1 : 3) + rng() % (trial % 5 == 0 ? 400 : 40), '\0');
        const unsigned stop_rarity = 1 + rng() % 30, unknown_rarity = 2 + rng() % 20;
        for (size_t i = 0; i < codes.size();) {
            if (rng() % unknown_rarity == 0) {
                for (size_t n = 1 + rng() % 6; n > 0 && i < codes.size(); --n) codes[i++] = BASE_UNKNOWN;
                continue;
            }
            codes[i++] = static_cast<char>(rng() % stop_rarity == 0 ? rng() % 4 : 1 + rng() % 2);
        }
        expect_plain_lookback(pairs, codes, at_start ? 1 : 10 * LOOKBACK_LIMIT,
                              "trial " + std::to_string(trial) + ", gap " + std::to_string(gap), gap);
    }
}

struct OptionCase {
    const char* value;
    bool accepted;
};

TEST(ThreadsOption, TakesWholeNumbersFrom1To64)
{
    TemporaryDirectory directory;
    write_file(directory.path / "in.fa", record("x", "ATGAAA" + stop_free(30) + "TAA"));
    const ProgramRun one = run_with(directory.path, {"-q", "in.fa"});
    for (const OptionCase& option : {OptionCase{"1", true}, {"2", true}, {"64", true}, {"0", false}, {"65", false},
                                     {"-2", false}, {"2x", false}, {"", false}, {"99999999999999999999", false}}) {
        const ProgramRun run = run_with(directory.path, {"-q", std::string("--threads=") + option.value, "in.fa"});
        if (option.accepted) {
            EXPECT_EQ(run.status, 0) << option.value;
            EXPECT_EQ(run.out, one.out) << option.value;
        } else {
            EXPECT_EQ(run.status, 1) << option.value;
            EXPECT_EQ(run.out, "") << option.value;
            EXPECT_EQ(run.err, std::string("orfweigh: invalid value '") + option.value +
                                   "' for -j/--threads: a whole number from 1 to 64\nTry 'orfweigh --help'.\n");
        }
    }
    const ProgramRun help = run_with(directory.path, {"--help"});
    EXPECT_NE(help.out.find("-j, --threads N"), std::string::npos);
}

} // namespace
