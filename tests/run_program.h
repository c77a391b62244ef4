// Runs the real orfweigh binary the way a user or a script does: answers on
// standard input, files in a working directory, and everything it prints
// captured for exact comparison.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

struct ProgramRun {
    std::string out;  // everything written to standard output
    std::string err;  // everything written to standard error
    int status = -1;  // exit status, or -1 if the program did not exit normally
};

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

// Runs ORFWEIGH_BINARY in `directory` with `answers` as its whole standard input.
inline ProgramRun run_program(const std::filesystem::path& directory, const std::string& answers)
{
    FILE* in = tmpfile();
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    if (in == nullptr || out == nullptr || err == nullptr) abort();
    fwrite(answers.data(), 1, answers.size(), in);
    fflush(in);
    rewind(in);

    const pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        dup2(fileno(in), STDIN_FILENO);
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        execl(ORFWEIGH_BINARY, "orfweigh", static_cast<char*>(nullptr));
        _exit(127);
    }
    int wait_status = 0;
    ProgramRun run;
    if (child > 0 && waitpid(child, &wait_status, 0) == child && WIFEXITED(wait_status))
        run.status = WEXITSTATUS(wait_status);
    fclose(in);
    run.out = read_stream(out);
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
