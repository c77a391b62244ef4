// Options of the command-line mode, read with getopt_long and checked
// strictly before any file is opened.
#pragma once

#include <vector>

#include <cstdint>

#include "../core/settings.h"
#include "../output/record_format.h"

// Every default of the command line, in one place: what a run does with an
// option left out. (The dialogue asks for every answer.)
constexpr int DEFAULT_TABLE = 0;              // eukaryotic
constexpr uint32_t DEFAULT_SLIDES = 10;       // -s
constexpr uint32_t DEFAULT_DISTANCE = 10;     // -d
constexpr uint32_t DEFAULT_MIN_LENGTH = 40;   // -l
constexpr const char* DEFAULT_STARTS = "ATG"; // --starts
constexpr int DEFAULT_CODE = 1;               // -g, NCBI's standard code
constexpr int DEFAULT_THREADS = 1;            // -j
// --gap: scaffolds join contigs with runs of N, 10 or 100 long as most
// assemblers and NCBI write them (NCBI reads a run of 10 or more as a gap).
constexpr uint32_t DEFAULT_GAP = 10;
// Minimum weight of each table for the selection rule alone (--plain): about
// the same share of candidates passes as 1000 lets through with the
// eukaryotic table (see bench/derive_default_weights).
constexpr uint32_t PLAIN_WEIGHT[TABLE_COUNT] = {1000, 270, 130};
// The defaults that give the best lists on annotated proteins and genomes
// (bench/accuracy): a minimum weight and the shortest hydrophobic core a
// protein must have unless --plain, -w or --core say otherwise. Eukaryotic
// signal peptides have shorter cores than bacterial ones; with the shorter
// core the eukaryotic table needs a higher weight to stay specific.
constexpr uint32_t DEFAULT_WEIGHT[TABLE_COUNT] = {1500, 270, 130};
constexpr uint32_t DEFAULT_CORE_MIN[TABLE_COUNT] = {8, 11, 11};
// And: text records (-f), both strands, records circular as their headers
// say, the evidence weighed, the kind of sequence judged (--input auto):
// CommandLineOptions{} and command_line_settings().

struct CommandLineOptions {
    const char* output_path = nullptr; // null: standard output
    const char* cds_path = nullptr;    // --cds: the coding sequences' FASTA, or null
    const RecordFormat* format = &TEXT_RECORDS;
    bool quiet = false;
    int threads = DEFAULT_THREADS; // threads that translate (--threads)
    // The arguments that gave it, left out where the command line is
    // recorded: all of an argument, or all but its first `kept` characters
    // (the other options of a group such as "-qj2").
    struct ThreadArgument {
        const char* argument;
        size_t kept;
    };
    std::vector<ThreadArgument> thread_arguments;
    int genetic_code = DEFAULT_CODE; // NCBI translation table
    // The start codons (--starts): bit 16 * first + 4 * second + third of each
    // (translate/genetic_code.h).
    uint64_t start_codons = 0;
    // The first option given that means nothing for protein input (its
    // getopt value: 'g', or a long option's), or 0: refused once the input
    // is known to be protein.
    int dna_only_option = 0;
    char** files = nullptr; // the FILE arguments; none means standard input
    int file_count = 0;
};

// The most threads --threads accepts.
constexpr int MAX_THREADS = 64;

// What parse_options() decided.
constexpr int OPTIONS_RUN = -1; // go on and read the files

// Says on standard error that `option` (a dna_only_option) means nothing
// for protein input, as --input protein or, when `file` is not null, that
// FILE's records say; returns the status of a usage error.
int refuse_for_proteins(int option, const char* file);

// The settings of a command line without options: the defaults above, the
// weight and core left to be chosen by table once the options are read.
RunSettings command_line_settings();

// Fills `settings` (defaults applied) and `options` from the arguments.
// Returns OPTIONS_RUN, or the exit status to end with at once: 0 after
// --help or --version, STATUS_BAD_ANSWER after an error (the message
// printed: one line naming the option and what is allowed, then a hint).
int parse_options(int argc, char** argv, RunSettings& settings, CommandLineOptions& options);
