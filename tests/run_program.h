// Runs the real orfweigh binary the way a user or a script does: answers on
// standard input, files in a working directory, and everything it prints
// captured for exact comparison.
#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

struct ProgramRun {
    std::string out;     // everything written to standard output
    std::string err;     // everything written to standard error but the summary
    std::string summary; // the command line's closing summary line, if any
    int status = -1;     // exit status, or -1 if the program did not exit normally
};

// The command line ends a finished run (unless -q) with one summary line on
// standard error: it goes to `summary`, so that the other checks of standard
// error see the messages alone.
inline void split_summary(ProgramRun& run)
{
    const size_t last = run.err.size() > 1 ? run.err.rfind('\n', run.err.size() - 2) : std::string::npos;
    const size_t begin = last == std::string::npos ? 0 : last + 1;
    const std::string line = run.err.substr(begin);
    static const std::regex SUMMARY(
        "orfweigh: [0-9]+ (records? \\([0-9]+ circular\\), [0-9]+ bases|protein records?, [0-9]+ residues), .*\n");
    if (!std::regex_match(line, SUMMARY)) return;
    run.summary = line;
    run.err.erase(begin);
}

// Standard input and both output streams go through unnamed temporary files,
// so a program that prints a lot never blocks on a full pipe.
inline std::string read_stream(FILE* stream)
{
    std::string text;
    rewind(stream);
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, stream)) > 0) text.append(block, got);
    fclose(stream);
    return text;
}

// Runs ORFWEIGH_BINARY in `directory` as `orfweigh ARGUMENTS...` with `input`
// as its whole standard input (or, when `input_file` is given, that file of
// `directory` opened as standard input), and `environment` ("NAME=VALUE")
// added to the child's environment.
inline ProgramRun run_command(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                              const std::string& input = "", const std::vector<std::string>& environment = {},
                              const std::string& input_file = "")
{
    FILE* in = tmpfile();
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    if (in == nullptr || out == nullptr || err == nullptr) abort();
    fwrite(input.data(), 1, input.size(), in);
    fflush(in);
    rewind(in);

    std::vector<char*> argv;
    static char program_name[] = "orfweigh";
    argv.push_back(program_name);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
        dup2(fileno(in), STDIN_FILENO);
        if (!input_file.empty() && freopen(input_file.c_str(), "rb", stdin) == nullptr) _exit(125);
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        execv(ORFWEIGH_BINARY, argv.data());
        _exit(127);
    }
    int wait_status = 0;
    ProgramRun run;
    if (child > 0 && waitpid(child, &wait_status, 0) == child && WIFEXITED(wait_status))
        run.status = WEXITSTATUS(wait_status);
    fclose(in);
    run.out = read_stream(out);
    run.err = read_stream(err);
    split_summary(run);
    return run;
}

// Runs the dialogue: no arguments, `answers` as the whole standard input.
inline ProgramRun run_program(const std::filesystem::path& directory, const std::string& answers)
{
    return run_command(directory, {}, answers);
}

// One question and its answer in a conversation with the program.
struct Exchange {
    std::string prompt; // what standard output ends with before the answer is sent
    std::string answer;
};

// Runs ORFWEIGH_BINARY in `directory` with standard input and output on
// pipes, as a person at a console would: each answer is written only after
// its prompt has arrived, so a prompt held back in a buffer leaves the
// program waiting. Such a conversation stops after `patience_seconds` without
// a byte and the run is returned as it stands (status -1).
inline ProgramRun run_interactively(const std::filesystem::path& directory,
                                    const std::vector<Exchange>& conversation, int patience_seconds = 60)
{
    int to_program[2], from_program[2];
    FILE* err = tmpfile();
    if (pipe(to_program) != 0 || pipe(from_program) != 0 || err == nullptr) abort();

    const pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        dup2(to_program[0], STDIN_FILENO);
        dup2(from_program[1], STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        close(to_program[0]);
        close(to_program[1]);
        close(from_program[0]);
        close(from_program[1]);
        execl(ORFWEIGH_BINARY, "orfweigh", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(to_program[0]);
    close(from_program[1]);

    ProgramRun run;
    enum Heard { PRINTED, ENDED, SILENT };
    auto listen = [&]() {
        pollfd ready{from_program[0], POLLIN, 0};
        if (poll(&ready, 1, patience_seconds * 1000) <= 0) return SILENT;
        char block[4096];
        const ssize_t got = read(from_program[0], block, sizeof block);
        if (got <= 0) return ENDED;
        run.out.append(block, static_cast<size_t>(got));
        return PRINTED;
    };
    // A program that ends early closes its input; writing to it must not end the test.
    signal(SIGPIPE, SIG_IGN);
    Heard heard = PRINTED;
    for (const Exchange& exchange : conversation) {
        while (heard == PRINTED && !run.out.ends_with(exchange.prompt)) heard = listen();
        if (heard != PRINTED) break;
        const std::string line = exchange.answer + "\n";
        if (write(to_program[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
    }
    close(to_program[1]);
    while (heard == PRINTED) heard = listen();
    close(from_program[0]);

    if (heard == SILENT) kill(child, SIGKILL);
    int wait_status = 0;
    if (waitpid(child, &wait_status, 0) == child && WIFEXITED(wait_status) && heard == ENDED)
        run.status = WEXITSTATUS(wait_status);
    run.err = read_stream(err);
    return run;
}

// A fresh empty directory, removed with everything in it at the end of its scope.
struct TemporaryDirectory {
    std::filesystem::path path;

    TemporaryDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orfweigh-e2e-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) abort();
        path = pattern;
    }
    ~TemporaryDirectory() { std::filesystem::remove_all(path); }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
};

inline void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
