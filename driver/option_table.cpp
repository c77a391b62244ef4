/*
 * Defines the table getopt_long() reads and its short-option string. Each entry links a long name
 * to its letter, or to a value above 255 when it has no letter. The lookups here search that table
 * to name options in messages, to count the long names a prefix could mean, and to tell options
 * that only DNA input uses.
 */
#include "option_table.h"

#include <cstring>

const option LONG_OPTIONS[] = {
    {"table", required_argument, nullptr, 't'},      {"min-weight", required_argument, nullptr, 'w'},
    {"max-slides", required_argument, nullptr, 's'}, {"max-distance", required_argument, nullptr, 'd'},
    {"min-length", required_argument, nullptr, 'l'}, {"exclude", required_argument, nullptr, 'x'},
    {"code", required_argument, nullptr, 'g'},       {"output", required_argument, nullptr, 'o'},
    {"format", required_argument, nullptr, 'f'},     {"threads", required_argument, nullptr, 'j'},
    {"starts", required_argument, nullptr, STARTS_OPTION},
    {"first-start", no_argument, nullptr, FIRST_START_OPTION},
    {"strand", required_argument, nullptr, STRAND_OPTION},
    {"core", required_argument, nullptr, CORE_OPTION},   {"no-tm", no_argument, nullptr, NO_TM_OPTION},
    {"min-score", required_argument, nullptr, MIN_SCORE_OPTION},
    {"plain", no_argument, nullptr, PLAIN_OPTION},      {"cds", required_argument, nullptr, CDS_OPTION},
    {"quiet", no_argument, nullptr, 'q'},            {"gap", required_argument, nullptr, GAP_OPTION},
    {"circular", no_argument, nullptr, CIRCULAR_OPTION}, {"linear", no_argument, nullptr, LINEAR_OPTION},
    {"input", required_argument, nullptr, INPUT_OPTION},
    {"help", no_argument, nullptr, 'h'},             {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// A letter followed by ':' takes a value. q, h and V take none. Options above 255 appear only in
// LONG_OPTIONS.
const char SHORT_OPTIONS[] = ":t:w:s:d:l:x:g:o:f:j:qhV";

const char* long_name(int short_option)
{
    // This is a linear search that stops at the first entry with this value. A value no entry has
    // is named "?".
    for (const option* o = LONG_OPTIONS; o->name != nullptr; ++o)
        if (o->val == short_option) return o->name;
    return "?";
}

int long_option_matches(const char* name, size_t length)
{
    int count = 0;
    // Every name that begins with the given characters is counted. With a length of 0, every entry
    // matches.
    for (const option* o = LONG_OPTIONS; o->name != nullptr; ++o)
        if (strncmp(o->name, name, length) == 0) ++count;
    return count;
}

// The seven option values for which is_dna_only() returns true; 'g' is --code.
constexpr int DNA_ONLY_OPTIONS[] = {'g', STARTS_OPTION, STRAND_OPTION, CIRCULAR_OPTION, LINEAR_OPTION,
                                    GAP_OPTION, CDS_OPTION};

bool is_dna_only(int option)
{
    for (const int dna_only : DNA_ONLY_OPTIONS)
        if (option == dna_only) return true;
    return false;
}
