// Small helpers for the files that runs of the command line (run_command(),
// in run_program.h) read and write.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"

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
