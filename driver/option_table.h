// The options the command line knows: the table getopt_long() reads, the
// values of the options without a short form, and their names for messages.
#pragma once

#include <getopt.h>

#include <cstddef>

// Options without a short form.
constexpr int GAP_OPTION = 256;
constexpr int CIRCULAR_OPTION = 257;
constexpr int LINEAR_OPTION = 258;
constexpr int STARTS_OPTION = 259;
constexpr int FIRST_START_OPTION = 260;
constexpr int STRAND_OPTION = 261;
constexpr int CORE_OPTION = 262;
constexpr int NO_TM_OPTION = 263;
constexpr int MIN_SCORE_OPTION = 264;
constexpr int PLAIN_OPTION = 265;
constexpr int CDS_OPTION = 266;
constexpr int INPUT_OPTION = 267;

extern const option LONG_OPTIONS[];

// The leading ':' makes a missing value come back as ':' rather than '?'.
extern const char SHORT_OPTIONS[];

// Long options without a short form have a value that no short option has;
// messages name them in the long form only.
inline bool has_short_form(int option) { return option <= 255; }

// The long name of a short option, for messages.
const char* long_name(int short_option);

// How many long options begin with the `length` characters of `name`.
int long_option_matches(const char* name, size_t length);

// Options that only DNA gives a meaning to: the genetic code and start
// codons, strands, topology, assembly gaps and coding sequences.
bool is_dna_only(int option);
