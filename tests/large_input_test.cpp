// Whole genomes: base counts, positions and record counts are exact far beyond
// 2^32. The streamed runs feed the real program through a named pipe from
// base_generator, so no file of gigabytes is ever written to disk.
//
// The test suite WholeGenome streams just over 2^32 bases and carries the CTest
// label `large`; run it alone with `ctest -L large`.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "reference_scanner.h"
#include "run_program.h"
#include "test_support.h"
#include "translate/frame_buffers.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t TWO_TO_32 = uint64_t{1} << 32;

// ---------------------------------------------------------------------------
// A region closed above 2^32: the position base that the frame layer hands to
// the record writer is counted in 64 bits.

struct HighCase {
    const char* name;
    int frame;
    uint64_t closing_base; // the position of the base that completes the closing stop
    std::string header;
};

std::ostream& operator<<(std::ostream& stream, const HighCase& high) { return stream << high.name; }

class RegionClosedHigh : public OutputCapture, public testing::WithParamInterface<HighCase> {};

// The protein M K L * in one frame, closed by a stop at `closing_base`.
// Forward: M, K, L arrive with the bases c - 9, c - 6, c - 3, so the M codon
// begins at base c - 11. Reverse: the frame's previous stop ended at base
// c - 12, and that is where the protein ends on the reverse strand; its
// residues arrive C-terminus first (the stop mark, L, K, M).
TEST_P(RegionClosedHigh, HeaderShowsTheExactPosition)
{
    const HighCase& high = GetParam();
    reset_frame_buffers(run.translation, REGION_CAPACITY, REGION_CAPACITY);
    const uint64_t c = high.closing_base;
    if (high.frame < 3) {
        const std::string residues = "MKL";
        for (uint64_t i = 0; i < 3; ++i) add_residue(settings, run.translation, residues[i], high.frame, c - 9 + 3 * i);
    } else {
        add_residue(settings, run.translation, '*', high.frame, c - 12);
        const std::string residues = "LKM";
        for (uint64_t i = 0; i < 3; ++i) add_residue(settings, run.translation, residues[i], high.frame, c - 9 + 3 * i);
    }
    add_residue(settings, run.translation, '*', high.frame, c);
    EXPECT_EQ(written(), high.header + "MKL*\n\n");
    EXPECT_EQ(run.sink.proteins_written, 1u);
    reset_frame_buffers(run.translation, REGION_CAPACITY, REGION_CAPACITY);
}

const HighCase HIGH_CASES[] = {
    {"forward_at_2_pow_32", 0, TWO_TO_32 + 11,
     "> 1 / 4294967296 (4 amino acids long, weight 376, from position 3)\n"},
    {"forward_human_genome_size", 2, 3100000011u,
     "> 3 / 3100000000 (4 amino acids long, weight 376, from position 3)\n"},
    {"forward_at_2_pow_40", 1, (uint64_t{1} << 40) + 11,
     "> 2 / 1099511627776 (4 amino acids long, weight 376, from position 3)\n"},
    {"reverse_at_2_pow_32", 3, TWO_TO_32 + 12,
     "> 4 / 4294967296 (4 amino acids long, weight 376, from position 3)\n"},
    {"reverse_above_2_pow_33", 5, (uint64_t{1} << 33) + 1012,
     "> 6 / 8589935592 (4 amino acids long, weight 376, from position 3)\n"},
};

INSTANTIATE_TEST_SUITE_P(SixtyFourBit, RegionClosedHigh, testing::ValuesIn(HIGH_CASES),
                         [](const testing::TestParamInfo<HighCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Streamed runs. The genome is base_generator's filler (no protein in any
// frame, a stop every four codons) with M K L * written over it from base
// `record_at`, in frame 1 (record_at = 1 mod 3). That gives exactly one
// record, written when its stop ends at base record_at + 11.


struct Genome {
    uint64_t bases;
    uint64_t record_at;
};

// Standard output as it must come: the dialogue, a progress line every 1000
// bases and the summary. Made a piece at a time, as the program prints, so
// that hundreds of megabytes are compared without being held.
class ExpectedOutput {
public:
    explicit ExpectedOutput(const Genome& genome) : genome_(genome), pending_(EUKARYOTIC_DIALOGUE) {}

    // Compares the next bytes of standard output; after the first difference
    // nothing more is compared and difference() describes it.
    void compare(const char* bytes, size_t size)
    {
        while (size > 0 && difference_.empty()) {
            if (at_ == pending_.size() && !extend()) {
                difference_ = "output goes on after the summary: '" + std::string(bytes, size < 80 ? size : 80) + "'";
                return;
            }
            const size_t count = size < pending_.size() - at_ ? size : pending_.size() - at_;
            if (memcmp(bytes, pending_.data() + at_, count) != 0) {
                size_t i = 0;
                while (bytes[i] == pending_[at_ + i]) ++i;
                difference_ = "at byte " + std::to_string(compared_ + i) + ": '" +
                              std::string(bytes + i, count - i < 60 ? count - i : 60) + "' where '" +
                              pending_.substr(at_ + i, 60) + "' belongs";
                return;
            }
            at_ += count;
            compared_ += count;
            bytes += count;
            size -= count;
        }
    }

    // Whether everything expected has come.
    bool complete()
    {
        while (at_ == pending_.size())
            if (!extend()) return true;
        return false;
    }

    const std::string& difference() const { return difference_; }

private:
    // Makes the next few thousand lines; false once the summary has been made.
    bool extend()
    {
        if (summary_made_) return false;
        pending_.clear();
        at_ = 0;
        const uint64_t record_written = genome_.record_at + 11;
        for (int line = 0; line < 4096 && next_progress_ <= genome_.bases; ++line, next_progress_ += 1000)
            pending_ += progress(next_progress_, next_progress_ >= record_written ? 1 : 0);
        if (next_progress_ > genome_.bases) {
            pending_ += done(genome_.bases, 1);
            summary_made_ = true;
        }
        return true;
    }

    Genome genome_;
    std::string pending_;
    size_t at_ = 0;
    uint64_t compared_ = 0;
    uint64_t next_progress_ = 1000;
    bool summary_made_ = false;
    std::string difference_;
};

struct StreamedRun {
    std::string difference; // first difference on standard output, if any
    bool output_complete = false;
    std::string err;
    int status = -1;
    int generator_status = -1;
};

int exit_status(pid_t child)
{
    int wait_status = 0;
    if (waitpid(child, &wait_status, 0) == child && WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    return -1;
}

// Runs orfweigh in `directory` on the genome, read from the named pipe
// genome.txt that base_generator writes into.
StreamedRun run_streamed(const fs::path& directory, const Genome& genome)
{
    const fs::path pipe_path = directory / "genome.txt";
    if (mkfifo(pipe_path.c_str(), 0600) != 0) abort();

    const std::string total = std::to_string(genome.bases), record_at = std::to_string(genome.record_at);
    const pid_t generator = fork();
    if (generator == 0) {
        const int pipe_end = open(pipe_path.c_str(), O_WRONLY); // waits for orfweigh to open it
        if (pipe_end < 0 || dup2(pipe_end, STDOUT_FILENO) < 0) _exit(126);
        execl(BASE_GENERATOR, "base_generator", total.c_str(), record_at.c_str(), MKL_STOP.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }

    const std::string answers = "genome.txt out.txt 0 0 1 10 1 0\n";
    FILE* in = tmpfile();
    FILE* err = tmpfile();
    int from_program[2];
    if (in == nullptr || err == nullptr || pipe(from_program) != 0) abort();
    fwrite(answers.data(), 1, answers.size(), in);
    fflush(in);
    rewind(in);
    const pid_t program = fork();
    if (program == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        dup2(fileno(in), STDIN_FILENO);
        dup2(from_program[1], STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        close(from_program[0]);
        close(from_program[1]);
        execl(ORFWEIGH_BINARY, "orfweigh", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(from_program[1]);

    StreamedRun run;
    ExpectedOutput expected(genome);
    static char block[1 << 16];
    ssize_t got;
    while ((got = read(from_program[0], block, sizeof block)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        expected.compare(block, static_cast<size_t>(got));
    }
    close(from_program[0]);
    run.status = exit_status(program);
    // Should orfweigh have ended without opening the pipe, the generator
    // still waits for a reader: give it one that leaves at once.
    const int unblock = open(pipe_path.c_str(), O_RDONLY | O_NONBLOCK);
    if (unblock >= 0) close(unblock);
    run.generator_status = exit_status(generator);

    run.difference = expected.difference();
    run.output_complete = run.difference.empty() && expected.complete();
    fclose(in);
    run.err = read_stream(err);
    return run;
}

void expect_streamed_run(const Genome& genome)
{
    ASSERT_EQ(genome.record_at % 3, 1u);
    TemporaryDirectory directory;
    const StreamedRun run = run_streamed(directory.path, genome);
    EXPECT_EQ(run.difference, "");
    EXPECT_TRUE(run.output_complete) << "standard output ends before the summary";
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.generator_status, 0);
    EXPECT_EQ(read_file(directory.path / "out.txt"), mkl_record(genome.record_at));
}

// The same layout as the whole genome below (the record at the same place in
// the filler's cycle of 12 and the same distance from the end), small enough
// for every run of the suite.
TEST(PipedGenome, SmallGenomeGivesItsOneRecord) { expect_streamed_run(Genome{1238, 505}); }

// Just over 2^32 bases with the record after base 2^32: a 32-bit count would
// have wrapped to 1234 bases and placed the record at base 501.
TEST(WholeGenome, OverTwoToThe32BasesThroughAPipe) { expect_streamed_run(Genome{TWO_TO_32 + 1234, TWO_TO_32 + 501}); }

} // namespace
