/*
 * Reports each refused option or option value on standard error, names the option the way the user
 * could have typed it, adds the hint "Try 'orfweigh --help'." and returns STATUS_BAD_ANSWER.
 * Options with a letter are named in both forms, such as "-w/--min-weight". Options without a
 * letter are named by the long form only. Both forms come from has_short_form() and long_name() in
 * the option table.
 */
#include "option_errors.h"

#include <cstdio>
#include <cstring>

#include "../translate/genetic_codes.h"
#include "option_table.h"
#include "options.h"

const char* known_genetic_codes(char* text, size_t size)
{
    // snprintf() returns how many characters the prefix took, so the list of code numbers is
    // written straight after it, in the space that is left.
    const int prefix = snprintf(text, size, "an NCBI genetic code: ");
    genetic_code_numbers_text(text + prefix, size - static_cast<size_t>(prefix));
    return text;
}

int refuse(int short_option, const char* value, const char* allowed)
{
    if (has_short_form(short_option))
        fprintf(stderr, "orfweigh: invalid value '%s' for -%c/--%s: %s\n", value, short_option,
                long_name(short_option), allowed);
    else
        fprintf(stderr, "orfweigh: invalid value '%s' for --%s: %s\n", value, long_name(short_option),
                allowed);
    fputs("Try 'orfweigh --help'.\n", stderr);
    return STATUS_BAD_ANSWER;
}

// With no file the whole run was declared protein by --input protein. With a file, the message
// blames that file's protein records instead.
int refuse_for_proteins(int option, const char* file)
{
    char name[48];
    if (has_short_form(option))
        snprintf(name, sizeof name, "-%c/--%s", option, long_name(option));
    else
        snprintf(name, sizeof name, "--%s", long_name(option));
    if (file == nullptr)
        fprintf(stderr, "orfweigh: %s means nothing for protein input (--input protein)\n", name);
    else
        fprintf(stderr, "orfweigh: %s: %s means nothing for protein input, and its records are protein\n", file, name);
    fputs("Try 'orfweigh --help'.\n", stderr);
    return STATUS_BAD_ANSWER;
}

int report_bad_option(int c, char** argv)
{
    // optopt holds the option in question, or 0 for an unknown or
    // ambiguous long one. A long option is the last argument read; a
    // short one may sit inside a group such as -qZ or -qw, so it is
    // named by optopt alone.
    const char* argument = argv[optind - 1];
    // The option's name ends at '=' if there is one. For "--min-weight=abc" the length is 12, so
    // the message shows "--min-weight" without the value.
    const int name_length = static_cast<int>(strcspn(argument, "="));
    // A refusal is reported in long form only when the argument starts with "--" and names
    // optopt's long option. The name may be a prefix, so "--min-w" still matches "min-weight".
    const bool long_form =
        strncmp(argument, "--", 2) == 0 &&
        (optopt == 0 || strncmp(argument + 2, long_name(optopt), static_cast<size_t>(name_length) - 2) == 0);
    if (!long_form && c == ':')
        fprintf(stderr, "orfweigh: option '-%c' needs a value\n", optopt);
    else if (!long_form)
        fprintf(stderr, "orfweigh: unknown option '-%c'\n", optopt);
    else if (c == ':')
        fprintf(stderr, "orfweigh: option '%s' needs a value\n", argument);
    else if (optopt != 0)
        fprintf(stderr, "orfweigh: option '%.*s' takes no value\n", name_length, argument);
    else if (long_option_matches(argument + 2, static_cast<size_t>(name_length) - 2) > 1)
        fprintf(stderr, "orfweigh: option '%.*s' is ambiguous\n", name_length, argument);
    else
        fprintf(stderr, "orfweigh: unknown option '%.*s'\n", name_length, argument);
    fputs("Try 'orfweigh --help'.\n", stderr);
    return STATUS_BAD_ANSWER;
}
