// Files for the reading layer's tests: a scratch folder per test program,
// FASTA text, and the same bytes compressed by the command-line tools
// (gzip, bgzip, bzip2, xz, zstd) as users make them.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

inline const std::filesystem::path& scratch_folder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "orfweigh-input-XXXXXX").string();
        return std::filesystem::path(mkdtemp(pattern.data()));
    }();
    return folder;
}

inline std::string write_file(const std::string& name, const std::string& bytes)
{
    const std::string path = (scratch_folder() / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool have_tool(const std::string& tool)
{
    return system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// `bytes` through `command` (reading standard input, writing standard
// output), e.g. "gzip -c"; empty when the command fails.
inline std::string filtered(const std::string& command, const std::string& bytes)
{
    static int serial = 0;
    const std::string in = write_file("filter-in-" + std::to_string(++serial), bytes);
    const std::string out = in + ".out";
    if (system((command + " < '" + in + "' > '" + out + "'").c_str()) != 0) return "";
    return read_file(out);
}

// Multi-record FASTA of about `length` bytes: names, descriptions, lines of
// 60 to 80 bases with some lowercase, N runs and CR LF line ends.
inline std::string random_fasta(size_t length, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string text;
    int record = 0;
    while (text.size() < length) {
        text += ">seq" + std::to_string(++record) + " sample " + std::to_string(rng() % 1000) + "\n";
        const size_t bases = rng() % 20000;
        const size_t width = 60 + rng() % 21;
        const char* const line_end = rng() % 4 == 0 ? "\r\n" : "\n";
        for (size_t i = 0; i < bases; ++i) {
            const unsigned roll = rng() % 1000;
            text += roll < 5 ? 'N' : roll < 100 ? "acgt"[rng() % 4] : "ACGT"[rng() % 4];
            if ((i + 1) % width == 0 || i + 1 == bases) text += line_end;
        }
    }
    return text;
}
