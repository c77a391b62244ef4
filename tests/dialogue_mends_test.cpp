// The dialogue where the way it is started matters: the sequence on standard
// input after the answers, compressed input files, a log that holds standard
// output and standard error together, and a standard output that fails.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "run_program.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path EXAMPLES = fs::path(ORFWEIGH_SOURCE_DIR) / "examples";

// How the three standard streams of a run are set up.
enum class Input { PIPE, FILE };       // standard input: a pipe, or a regular file
// stdout and stderr apart, in one log, stdout on /dev/full, or stdout a pipe
// (with Input::FILE only: the pipe is read once the input is written)
enum class Output { SEPARATE, SHARED, FULL, PIPE };

struct Outcome {
    std::string out; // standard output; with SHARED, the whole log
    std::string err;
    int status = -1;
};

// Runs the dialogue in `directory` with `input` as its whole standard input.
Outcome run_dialogue(const fs::path& directory, const std::string& input, Input in_kind, Output out_kind)
{
    const fs::path in_path = directory / "stdin.bytes", out_path = directory / "stdout.log",
                   err_path = directory / "stderr.log";
    write_file(in_path, input);
    int feed[2] = {-1, -1}, log[2] = {-1, -1};
    if (in_kind == Input::PIPE && pipe(feed) != 0) abort();
    if (out_kind == Output::PIPE && pipe(log) != 0) abort();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        if (in_kind == Input::PIPE) {
            dup2(feed[0], STDIN_FILENO);
            close(feed[0]);
            close(feed[1]);
        } else {
            const int fd = open(in_path.c_str(), O_RDONLY);
            dup2(fd, STDIN_FILENO);
        }
        const int out = out_kind == Output::PIPE
                            ? log[1]
                            : open(out_kind == Output::FULL ? "/dev/full" : out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = out_kind == Output::SHARED ? out : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (out_kind == Output::PIPE) close(log[0]), close(log[1]);
        execl(ORFWEIGH_BINARY, "orfweigh", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (in_kind == Input::PIPE) {
        close(feed[0]);
        // Written after the start, in pieces, as a pipeline delivers it.
        for (size_t done = 0; done < input.size();) {
            const ssize_t wrote = write(feed[1], input.data() + done, std::min<size_t>(4096, input.size() - done));
            if (wrote <= 0) break;
            done += static_cast<size_t>(wrote);
        }
        close(feed[1]);
    }
    Outcome outcome;
    if (out_kind == Output::PIPE) {
        close(log[1]);
        char block[65536];
        for (ssize_t got; (got = read(log[0], block, sizeof block)) > 0;)
            outcome.out.append(block, static_cast<size_t>(got));
        close(log[0]);
    }
    int wait_status = 0;
    if (waitpid(child, &wait_status, 0) == child && WIFEXITED(wait_status)) outcome.status = WEXITSTATUS(wait_status);
    if (out_kind == Output::SEPARATE || out_kind == Output::SHARED) outcome.out = read_file(out_path);
    if (out_kind != Output::SHARED) outcome.err = read_file(err_path);
    return outcome;
}

const std::string ANSWERS_AFTER_NAMES = " 0 1000 10 10 40 0\n";

class DialogueMends : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    const std::string lambda = read_file(EXAMPLES / "lambda_phage.txt");
    const std::string expected = read_file(EXAMPLES / "lambda_phage.expected.txt");
};

// The sequence follows the answers on standard input, through a pipe or in
// one file: nothing of it may be lost or read twice.
TEST_F(DialogueMends, SequenceAfterTheAnswersOnStandardInput)
{
    const struct {
        const char* name;
        const char* input_name;
        Input kind;
    } CASES[] = {
        {"pipe named /dev/stdin", "/dev/stdin", Input::PIPE},
        {"file named /dev/stdin", "/dev/stdin", Input::FILE},
        {"file named /proc/self/fd/0", "/proc/self/fd/0", Input::FILE},
        {"file named by its own path", "stdin.bytes", Input::FILE},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.name);
        const Outcome run = run_dialogue(directory.path, std::string(c.input_name) + " out.txt" + ANSWERS_AFTER_NAMES + lambda,
                                         c.kind, Output::SEPARATE);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.out.ends_with(done(48502, 178))) << run.out.substr(run.out.size() > 200 ? run.out.size() - 200 : 0);
        EXPECT_EQ(read_file(directory.path / "out.txt"), expected);
    }
}

// A gzip-compressed input file is decompressed; a damaged one ends with the
// reason and status 4, never with a short result.
TEST_F(DialogueMends, CompressedInputFile)
{
    write_file(directory.path / "lambda.txt", lambda);
    ASSERT_EQ(std::system(("gzip -c " + (directory.path / "lambda.txt").string() + " > " +
                           (directory.path / "lambda.txt.gz").string())
                              .c_str()),
              0);
    const std::string whole = read_file(directory.path / "lambda.txt.gz");
    write_file(directory.path / "cut.gz", whole.substr(0, whole.size() / 2));
    std::string corrupt = whole;
    corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x55);
    write_file(directory.path / "corrupt.gz", corrupt);

    Outcome run = run_dialogue(directory.path, "lambda.txt.gz out.txt" + ANSWERS_AFTER_NAMES, Input::FILE, Output::SEPARATE);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(directory.path / "out.txt"), expected);

    run = run_dialogue(directory.path, "cut.gz out.txt" + ANSWERS_AFTER_NAMES, Input::FILE, Output::SEPARATE);
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "Could not read input file 'cut.gz': unexpected end of file\n");
    EXPECT_FALSE(run.out.ends_with(done(48502, 178)));
    // The records found before the error stay in the file: at least as many
    // as the last progress line counted, in the order of a whole run.
    const std::string cut_out = read_file(directory.path / "out.txt");
    EXPECT_TRUE(expected.starts_with(cut_out));
    const size_t last_count = run.out.rfind(" - wrote ");
    ASSERT_NE(last_count, std::string::npos);
    size_t records = cut_out.starts_with("> ") ? 1 : 0;
    for (size_t at = cut_out.find("\n> "); at != std::string::npos; at = cut_out.find("\n> ", at + 1)) ++records;
    EXPECT_GE(records, std::stoul(run.out.substr(last_count + 9)));
    EXPECT_GT(records, 0u);

    run = run_dialogue(directory.path, "corrupt.gz out.txt" + ANSWERS_AFTER_NAMES, Input::FILE, Output::SEPARATE);
    EXPECT_EQ(run.status, 4);
    EXPECT_TRUE(run.err.starts_with("Could not read input file 'corrupt.gz': ")) << run.err;
}

// In one log, a message comes after the progress lines printed before it,
// never inside one.
TEST_F(DialogueMends, MessagesInOrderInACombinedLog)
{
    // CCA repeated has no stop in any frame: every frame overflows at 8000.
    write_file(directory.path / "long.txt", repeat("CCA", 9000));
    const Outcome run = run_dialogue(directory.path, "long.txt out.txt" + ANSWERS_AFTER_NAMES, Input::FILE, Output::SHARED);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, EUKARYOTIC_DIALOGUE + progress_up_to(23000, 0) + OVERFLOW_MESSAGE);
}

// The output file is standard output, a pipe (as with "/dev/stdout | tee"):
// records and console text share it, each going out as its own stream's
// buffer fills. Every record arrives whole and in order, and every console
// line whole.
TEST_F(DialogueMends, OutputFileSharedWithStandardOutput)
{
    write_file(directory.path / "lambda.txt", lambda);
    const Outcome run = run_dialogue(directory.path, "lambda.txt /dev/stdout" + ANSWERS_AFTER_NAMES,
                                     Input::FILE, Output::PIPE);
    EXPECT_EQ(run.status, 0) << run.err;

    // The questions come first; take out every console line after them,
    // wherever the streams' buffers put it: the output file is left, byte
    // for byte.
    ASSERT_TRUE(run.out.starts_with(DIALOGUE)) << run.out.substr(0, 300);
    std::string records = run.out.substr(DIALOGUE.size());
    const auto take_out = [&](const std::string& line) {
        const size_t at = records.find(line);
        ASSERT_NE(at, std::string::npos) << "missing: " << line;
        records.erase(at, line.size());
    };
    take_out(BEGIN);
    for (uint64_t bases = 1000; bases <= 48000; bases += 1000) {
        const std::string head = "Read " + std::to_string(bases) + " bases - wrote ";
        const size_t at = records.find(head);
        ASSERT_NE(at, std::string::npos) << head;
        take_out(progress(bases, std::stoull(records.substr(at + head.size()))));
    }
    take_out(done(48502, 178));
    EXPECT_EQ(records, expected);
}

// A standard output that cannot be written is an error, as in coreutils.
TEST_F(DialogueMends, FailedStandardOutput)
{
    write_file(directory.path / "lambda.txt", lambda);
    Outcome run = run_dialogue(directory.path, "lambda.txt out.txt" + ANSWERS_AFTER_NAMES, Input::FILE, Output::FULL);
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "Could not write standard output: No space left on device\n");
    // The output file's records are unaffected.
    EXPECT_EQ(read_file(directory.path / "out.txt"), expected);

    run = run_dialogue(directory.path, "missing.txt out.txt" + ANSWERS_AFTER_NAMES, Input::FILE, Output::FULL);
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "Could not open input file 'missing.txt'\nCould not write standard output: No space left on device\n");
}

} // namespace
