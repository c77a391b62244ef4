// What the fuzz targets need to run the program's dialogue and main loop again
// and again in one process: a scratch folder as the working directory, the
// console sent to /dev/null, answers taken from memory as standard input, and
// settings, files and run state as a fresh process has them.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "record/run_state.h"
#include "core/settings.h"
#include "driver/dialogue.h"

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

// The run every call works with: far too large for the stack, and the main
// loop makes it ready (configure_run()) before it uses it.
inline Run& shared_run()
{
    static Run run;
    return run;
}

// Settings, streams and names as before the dialogue of a new process.
inline void reset_run_state(RunSettings& settings, DialogueFiles& files)
{
    settings = RunSettings{};
    files = DialogueFiles{};
}

// Closes what a run left open: after an early end the program leaves both
// streams to the process exit.
inline void close_open_streams(DialogueFiles& files)
{
    if (files.input != nullptr) fclose(files.input);
    if (files.output != nullptr) fclose(files.output);
    files.input = nullptr;
    files.output = nullptr;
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

// Sends standard output to a scratch file until the end of the scope, then
// back to where it went before; text() reads what was written meanwhile.
class CapturedOutput {
public:
    CapturedOutput() : saved_(stdout)
    {
        static FILE* scratch = nullptr;
        if (scratch == nullptr) scratch = tmpfile();
        if (scratch == nullptr || ftruncate(fileno(scratch), 0) != 0) abort();
        rewind(scratch);
        stdout = scratch;
    }
    ~CapturedOutput() { stdout = saved_; }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    std::string text() const
    {
        if (fflush(stdout) != 0) abort();
        std::string bytes(static_cast<size_t>(ftell(stdout)), '\0');
        rewind(stdout);
        if (fread(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) abort();
        return bytes;
    }

private:
    FILE* saved_;
};

} // namespace fuzz
