// Fuzz target: the command line's option parser on arbitrary arguments.
//
// The bytes are split on NUL into argv[1..] (argv[0] is "orfweigh"), each
// argument in its own allocation so that AddressSanitizer sees a read past
// any of them. parse_options() is called again and again in one process, as
// a test suite would, so no state may leak from one call to the next.
//
// Whatever it returns, it must not crash. When it says to run, the settings
// must be within the bounds the scanner relies on, the output name part of
// an argument, and the files the arguments after the options.
//
// Run it with -close_fd_mask=3: help and refusals print on every other input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "driver/options.h"
#include "translate/genetic_code.h"
#include "translate/genetic_codes.h"

namespace {

// An argument from the fuzz input: the program's own argv is writable and
// ends each string with a NUL.
std::unique_ptr<char[]> argument(const uint8_t* data, size_t size)
{
    std::unique_ptr<char[]> text(new char[size + 1]);
    memcpy(text.get(), data, size);
    text[size] = '\0';
    return text;
}

bool is_an_argument(const char* pointer, char** argv, int argc)
{
    for (int i = 1; i < argc; ++i)
        if (pointer == argv[i]) return true;
    return false;
}

// An option's value is an argument or the rest of one ("-oout", "--output=out").
bool is_within_an_argument(const char* pointer, char** argv, int argc)
{
    for (int i = 1; i < argc; ++i)
        if (pointer >= argv[i] && pointer <= argv[i] + strlen(argv[i])) return true;
    return false;
}

void check_settings_in_bounds(const RunSettings& settings, const CommandLineOptions& options, char** argv, int argc)
{
    if (settings.table_index < 0 || settings.table_index >= TABLE_COUNT) abort();
    if (settings.min_weight > MAX_WEIGHT[settings.table_index]) abort();
    if (settings.max_slides == 0 || settings.max_distance == 0) abort(); // "0 means" already applied
    if (settings.min_length == 0 || settings.min_length > LONG_REGION_LIMIT) abort();
    if (check_settings(settings, LONG_REGION_LIMIT) != SETTINGS_OK) abort();

    // Only the twenty amino acids can be excluded, each counted once.
    static const char AMINO_ACIDS[] = "ACDEFGHIKLMNPQRSTVWY";
    int flags = 0;
    for (int letter = 0; letter < 26; ++letter) {
        if (settings.excluded[letter] > 1) abort();
        if (settings.excluded[letter] == 1) {
            if (strchr(AMINO_ACIDS, 'A' + letter) == nullptr) abort();
            ++flags;
        }
    }
    if (flags != settings.excluded_count) abort();

    if (settings.strands < 1 || settings.strands > 3) abort();
    // Start codons: at least one, and their letters fit.
    char code_residues[64];
    if (!genetic_code_residues(options.genetic_code, code_residues)) abort();
    if (options.start_codons == 0 || !start_codons_fit(code_residues, options.start_codons)) abort();

    if (options.format != &TEXT_RECORDS && options.format != &TSV_RECORDS && options.format != &GFF3_RECORDS) abort();
    char residues[64];
    if (genetic_code_name(options.genetic_code) == nullptr || !genetic_code_residues(options.genetic_code, residues))
        abort();
    if (options.output_path != nullptr &&
        (options.output_path[0] == '\0' || !is_within_an_argument(options.output_path, argv, argc)))
        abort();

    // The files are the arguments getopt_long left at the end of argv.
    if (options.file_count < 0 || options.file_count > argc - 1) abort();
    if (options.files != argv + (argc - options.file_count)) abort();
    for (int i = 0; i < options.file_count; ++i)
        if (!is_an_argument(options.files[i], argv, argc)) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Pieces between NULs; a NUL at the very end adds no empty argument.
    std::vector<std::unique_ptr<char[]>> arguments;
    static char program_name[] = "orfweigh";
    size_t start = 0;
    for (size_t at = 0; at < size && arguments.size() < 64; ++at) {
        if (data[at] != '\0') continue;
        arguments.push_back(argument(data + start, at - start));
        start = at + 1;
    }
    if (start < size && arguments.size() < 64) arguments.push_back(argument(data + start, size - start));
    std::vector<char*> argv = {program_name};
    for (const auto& a : arguments) argv.push_back(a.get());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size()) - 1;

    RunSettings settings;
    CommandLineOptions options;
    const int result = parse_options(argc, argv.data(), settings, options);
    if (result == OPTIONS_RUN)
        check_settings_in_bounds(settings, options, argv.data(), argc);
    else if (result != STATUS_NORMAL && result != STATUS_BAD_ANSWER && result != STATUS_IO_ERROR)
        abort();
    return 0;
}
