// What is said when an option is wrong: the messages that name the option
// and what it takes, each followed by a hint, and the status they end with.
#pragma once

#include <cstddef>

// Says on standard error that `value` is not one of what `allowed`
// describes for `short_option` (or a long option's value); returns the
// status of a usage error.
int refuse(int short_option, const char* value, const char* allowed);

// Says on standard error what is wrong with the option getopt_long() has
// just refused (`c` is ':' for a missing value, '?' for anything else);
// returns the status of a usage error.
int report_bad_option(int c, char** argv);

// "an NCBI genetic code: 1-6, 9-16, ..." for the message on a bad --code,
// written into text[0 .. size).
const char* known_genetic_codes(char* text, size_t size);
