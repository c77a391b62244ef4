// What the fuzz targets need to run the program's dialogue and main loop again
// and again in one process: a scratch folder as the working directory, the
// console sent to /dev/null, answers taken from memory as standard input, and
// the program's process-wide state put back as a fresh process has it.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "driver/run_settings.h"
#include "select/protein_record.h"

namespace fuzz {

inline std::string& scratch_path()
{
    static std::string path;
    return path;
}

inline void remove_scratch_directory()
{
    std::error_code ignored;
    std::filesystem::remove_all(scratch_path(), ignored);
}

// Works in a new folder under /tmp, removed at exit, so that every file the
// dialogue creates stays there. Corpus and artifact paths given to the
// fuzzer must therefore be absolute.
inline void enter_scratch_directory()
{
    char pattern[] = "/tmp/orfweigh-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) abort();
    scratch_path() = pattern;
    atexit(remove_scratch_directory);
}

// The program's prompts and messages go nowhere. The sanitizers and libFuzzer
// write their reports to file descriptor 2 themselves, so they still show.
inline void quiet_console()
{
    stdout = fopen("/dev/null", "w");
    stderr = fopen("/dev/null", "w");
    if (stdout == nullptr || stderr == nullptr) abort();
}

inline void write_whole_file(const char* name, const std::string& bytes)
{
    FILE* file = fopen(name, "wb");
    if (file == nullptr || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || fclose(file) != 0) abort();
}

inline std::string read_whole_file(const char* name)
{
    std::string bytes;
    FILE* file = fopen(name, "rb");
    if (file == nullptr) abort();
    char block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
    fclose(file);
    return bytes;
}

// Settings, streams, names and counters as before the dialogue of a new
// process. The frame buffers and the base stream are reset by the main loop.
inline void reset_run_state()
{
    settings = RunSettings{};
    input_stream = nullptr;
    output_stream = nullptr;
    memset(input_name, 0, sizeof input_name);
    memset(output_name, 0, sizeof output_name);
    base_counter = 0;
    proteins_written = 0;
    // A failed write is remembered for the rest of the process; the files
    // here are in /tmp and never fail, so one would be a fault in itself.
    if (output_error() != 0) abort();
}

// Closes what a run left open: after an early end the program leaves both
// streams to the process exit.
inline void close_open_streams()
{
    if (input_stream != nullptr) fclose(input_stream);
    if (output_stream != nullptr) fclose(output_stream);
    input_stream = nullptr;
    output_stream = nullptr;
}

// Makes `text` the whole of standard input until end_standard_input().
class StandardInput {
public:
    explicit StandardInput(const std::string& text) : text_(text), saved_(stdin)
    {
        // fmemopen() refuses an empty buffer.
        stdin = text_.empty() ? fopen("/dev/null", "r") : fmemopen(text_.data(), text_.size(), "r");
        if (stdin == nullptr) abort();
    }
    ~StandardInput()
    {
        fclose(stdin);
        stdin = saved_;
    }
    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;

private:
    std::string text_;
    FILE* saved_;
};

} // namespace fuzz
