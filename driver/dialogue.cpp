// The start-up dialogue: banner, eight questions, answer checks, opening files.
//
// Answers are read the way C's formatted input reads them ("%s", "%d", "%u"),
// so scripts that feed answers on standard input get the same results on any
// platform: numbers wrap around in 32 bits, and text that does not begin a
// number is left for the next question.
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "dialogue.h"

namespace {

// The errno of the first failed flush of standard output, kept for the
// report at the end.
int standard_output_error = 0;

void flush_standard_output()
{
    if (fflush(stdout) != 0 && standard_output_error == 0) standard_output_error = errno != 0 ? errno : EIO;
}

} // namespace

void complain(const char* format, ...)
{
    flush_standard_output();
    va_list arguments;
    va_start(arguments, format);
    vfprintf(stderr, format, arguments);
    va_end(arguments);
}

int check_standard_output(int status)
{
    flush_standard_output();
    if (standard_output_error == 0 && ferror(stdout)) standard_output_error = EIO;
    if (standard_output_error == 0) return status;
    fprintf(stderr, "Could not write standard output: %s\n", strerror(standard_output_error));
    return STATUS_IO_ERROR;
}

namespace {

char exclusion_answer[EXCLUSION_CAPACITY];

bool is_blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Skips white space; returns the first other character, still unread, or EOF.
int peek_after_blanks()
{
    int c;
    do c = getchar();
    while (is_blank(c));
    if (c != EOF) ungetc(c, stdin);
    return c;
}

// Writes a prompt and makes sure it is visible before the answer is read,
// also when standard output is a pipe or a file.
void ask(const char* prompt)
{
    fputs(prompt, stdout);
    flush_standard_output();
}

// Reads a text answer: the next run of non-blank characters. At end of input
// the answer is empty. Returns the answer's length, or -1 for an answer that
// does not fit in `capacity` - 1 characters; nothing is stored past the buffer.
int read_text(char* answer, unsigned capacity)
{
    unsigned length = 0;
    int c;
    peek_after_blanks();
    while ((c = getchar()) != EOF && !is_blank(c)) {
        if (length == capacity - 1) return -1;
        answer[length++] = static_cast<char>(c);
    }
    if (c != EOF) ungetc(c, stdin);
    answer[length] = '\0';
    return static_cast<int>(length);
}

// Opens a file name answer, or returns nullptr. A name with a zero byte in it
// names no file: opening it would open the part before the zero byte.
FILE* open_named(const char* name, int length, const char* mode)
{
    if (strlen(name) != static_cast<size_t>(length)) return nullptr;
    return fopen(name, mode);
}

// Reads an optionally signed decimal number into `value`, accumulated modulo
// 2^32. If no digit follows, `value` keeps what it held: a lone sign is
// consumed, any other text stays unread for the next question.
void read_number(uint32_t& value)
{
    int c = peek_after_blanks();
    if (c == EOF) return;
    bool negative = false;
    if (c == '+' || c == '-') {
        getchar();
        negative = c == '-';
        c = getchar();
        if (c != EOF) ungetc(c, stdin);
    }
    if (!is_digit(c)) return;
    uint32_t number = 0;
    while (is_digit(c = getchar())) number = number * 10u + static_cast<uint32_t>(c - '0');
    if (c != EOF) ungetc(c, stdin);
    value = negative ? 0u - number : number;
}

void read_number(int32_t& value)
{
    uint32_t bits = static_cast<uint32_t>(value);
    read_number(bits);
    value = static_cast<int32_t>(bits);
}

bool is_directory(FILE* stream)
{
    struct stat info;
    return fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode);
}

// True when `stream` is the file or pipe open as standard input, whatever
// name opened it (/dev/stdin, /proc/self/fd/0, the file's own path).
bool is_standard_input(FILE* stream)
{
    struct stat opened, standard;
    return fstat(fileno(stream), &opened) == 0 && fstat(STDIN_FILENO, &standard) == 0 &&
           opened.st_dev == standard.st_dev && opened.st_ino == standard.st_ino;
}

// True when `name` already exists and is the very file open as `stream`
// (the same file under another path or through a hard link counts too).
bool names_open_file(const char* name, FILE* stream)
{
    struct stat named, opened;
    return stat(name, &named) == 0 && fstat(fileno(stream), &opened) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// A regular output file gets a large buffer, so that a run writing many
// records makes few write calls. A file that is also standard output or
// standard error (through a link, or /dev/stdout) keeps the usual buffer: the
// way its bytes interleave with the console's depends on buffer sizes.
// Returns whether it got one.
bool give_large_buffer(FILE* output, char* buffer, size_t size)
{
    __fsetlocking(output, FSETLOCKING_BYCALLER); // one thread writes it
    struct stat opened, console;
    if (fstat(fileno(output), &opened) != 0 || !S_ISREG(opened.st_mode)) return false;
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO})
        if (fstat(fd, &console) == 0 && console.st_dev == opened.st_dev && console.st_ino == opened.st_ino)
            return false;
    return setvbuf(output, buffer, _IOFBF, size) == 0;
}

int open_input(DialogueFiles& files)
{
    char* input_name = files.input_name;
    FILE*& input_stream = files.input;
    ask("Name of input file (including path)? ");
    const int length = read_text(input_name, FILE_NAME_CAPACITY);
    if (length < 0) {
        complain("Name of input file is too long: at most %u characters.\n", FILE_NAME_CAPACITY - 1);
        return STATUS_BAD_ANSWER;
    }
    input_stream = open_named(input_name, length, "r");
    if (input_stream != nullptr && is_directory(input_stream)) {
        fclose(input_stream);
        input_stream = nullptr;
    }
    if (input_stream != nullptr && is_standard_input(input_stream)) {
        // The answers came through stdin's buffer, which may already hold
        // the first bases; a second opening would miss them (a pipe) or read
        // the answers again (a file). Read on from where the answers ended.
        fclose(input_stream);
        input_stream = stdin;
    }
    if (input_stream == nullptr) {
        complain("Could not open input file '%s'\n", input_name);
        return STATUS_BAD_ANSWER;
    }
    return STATUS_NORMAL;
}

int open_output(DialogueFiles& files)
{
    const char* output_name = files.output_name;
    FILE*& output_stream = files.output;
    ask("Name of output file (including path)? ");
    const int length = read_text(files.output_name, FILE_NAME_CAPACITY);
    if (length < 0) {
        complain("Name of output file is too long: at most %u characters.\n", FILE_NAME_CAPACITY - 1);
        return STATUS_BAD_ANSWER;
    }
    // Opening the input for writing would empty it before it is read.
    if (names_open_file(output_name, files.input)) {
        complain("Output file '%s' is the input file; choose another output file.\n", output_name);
        return STATUS_BAD_ANSWER;
    }
    output_stream = open_named(output_name, length, "w");
    if (output_stream == nullptr) {
        complain("Could not open output file '%s'\n", output_name);
        return STATUS_BAD_ANSWER;
    }
    files.output_buffered = give_large_buffer(output_stream, files.output_buffer, sizeof files.output_buffer);
    return STATUS_NORMAL;
}

// Asks the five numeric questions; returns the bound-check result.
int ask_numbers(RunSettings& settings)
{
    ask("Cleavage table to be used: eukaryotic(0), gram-negative(1), gram-positive(2)? ");
    read_number(settings.table_index);
    if (check_settings(settings, REGION_CAPACITY) == SETTINGS_UNKNOWN_TABLE) {
        complain("Unknown signal sequence table %d.\n", settings.table_index);
        return STATUS_BAD_ANSWER;
    }
    printf("Using %s signal sequence table.\n", TABLE_NAMES[settings.table_index]);
    const uint32_t max_weight = MAX_WEIGHT[settings.table_index];

    printf("Minimum weight to write a protein (0 to %u)? ", max_weight);
    flush_standard_output();
    read_number(settings.min_weight);
    if (check_settings(settings, REGION_CAPACITY) == SETTINGS_WEIGHT_TOO_HIGH) {
        complain("Illegal weight %u.  Must be between 0 and %u.\n", settings.min_weight, max_weight);
        return STATUS_BAD_ANSWER;
    }

    ask("Maximum number of times to slide weighing window? ");
    read_number(settings.max_slides);

    ask("Maximum distance of positive residue (K or R)\nfrom protein start codon (M) (1 to 10, or more)? ");
    read_number(settings.max_distance);

    ask("Minimum length (in amino acids) to write a protein? ");
    read_number(settings.min_length);
    if (check_settings(settings, REGION_CAPACITY) == SETTINGS_LENGTH_TOO_HIGH) {
        complain("Illegal minimum length %u, must be between 0 and %ld.", settings.min_length,
                static_cast<long>(REGION_CAPACITY));
        return STATUS_BAD_ANSWER;
    }
    apply_setting_defaults(settings);
    return STATUS_NORMAL;
}

// Reads the exclusion answer: every uppercase letter in it is excluded, and
// everything else (lowercase, digits, punctuation) is ignored.
int ask_exclusions(RunSettings& settings)
{
    ask("Any amino acids to be excluded from database\n (especially W, P, N, R, K, D, or C - 0 for none)? ");
    if (read_text(exclusion_answer, EXCLUSION_CAPACITY) < 0) {
        complain("Answer on amino acids to exclude is too long: at most %u characters.\n",
                EXCLUSION_CAPACITY - 1);
        return STATUS_BAD_ANSWER;
    }
    settings.excluded_count = 0;
    for (const char* c = exclusion_answer; *c != '\0'; ++c) {
        if (*c >= 'A' && *c <= 'Z') {
            settings.excluded[*c - 'A'] = 1;
            ++settings.excluded_count;
        }
    }
    if (settings.excluded_count > 0) {
        printf("Excluding %u amino acids:\n", static_cast<unsigned>(settings.excluded_count));
        for (int letter = 0; letter < 26; ++letter)
            if (settings.excluded[letter]) printf(" %c", 'A' + letter);
        printf("\n");
    }
    return STATUS_NORMAL;
}

} // namespace

int run_dialogue(RunSettings& settings, DialogueFiles& files)
{
    fputs("orfweigh, base to likely protein text file conversion program.\n"
          "Finds likely secreted proteins in all six reading frames of a DNA sequence.\n"
          "In Windows, double-click in the upper-left corner to cancel\n"
          "this program. It is done when the title bar says \"Inactive\".\n\n",
          stdout);
    int status = open_input(files);
    if (status == STATUS_NORMAL) status = open_output(files);
    if (status == STATUS_NORMAL) status = ask_numbers(settings);
    if (status == STATUS_NORMAL) status = ask_exclusions(settings);
    if (status == STATUS_NORMAL) fputs("Beginning program.\n", stdout);
    return status;
}
