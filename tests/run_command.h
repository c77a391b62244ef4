// Runs the real orfweigh binary in its command-line mode: an argument list,
// bytes on standard input, a working directory, and everything it prints
// captured. Also small helpers for the files those runs read and write.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"

// Runs ORFWEIGH_BINARY in `directory` as `orfweigh ARGUMENTS...` with `input`
// as its whole standard input.
inline ProgramRun run_command(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                              const std::string& input = "")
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
        dup2(fileno(in), STDIN_FILENO);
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
    return run;
}

// The names of the files in `directory`, sorted, for checks that a run left
// nothing behind.
inline std::vector<std::string> file_names(const std::filesystem::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// `bytes` through a shell filter such as "gzip -c" or "bgzip -c", as users
// compress their files; empty if the command fails.
inline std::string through(const std::filesystem::path& directory, const std::string& command,
                           const std::string& bytes)
{
    const std::filesystem::path in = directory / "filter-in";
    const std::filesystem::path out = directory / "filter-out";
    write_file(in, bytes);
    const std::string line = command + " < '" + in.string() + "' > '" + out.string() + "'";
    std::string result;
    if (system(line.c_str()) == 0) result = read_file(out);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    return result;
}

// The first line of `text`, without its line end.
inline std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }
