// The dialogue mode: eight questions on the console, then one pass over the
// input file.
#pragma once

#include <cstdio>

#include "../record/run_state.h"

// File names are kept in buffers of 100 bytes, exclusion answers in 256.
constexpr unsigned FILE_NAME_CAPACITY = 100;
constexpr unsigned EXCLUSION_CAPACITY = 256;

// The two files the dialogue opens, and their names as answered.
struct DialogueFiles {
    FILE* input = nullptr;
    FILE* output = nullptr;
    bool output_buffered = false; // a plain file of its own, written a large buffer at a time
    char input_name[FILE_NAME_CAPACITY] = {};
    char output_name[FILE_NAME_CAPACITY] = {};
    // The output's stdio buffer when it is a plain file of its own; it must
    // outlive the FILE*, which may still be open when the program exits.
    char output_buffer[1 << 18];
};

// Prints a message on standard error. Standard output is flushed first, so
// that in a log holding both streams the message follows what was printed
// before it.
void complain(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reports a failed write to standard output (progress, summary) and returns
// STATUS_IO_ERROR, or returns `status` when standard output is sound.
int check_standard_output(int status);

// Runs the start-up dialogue on standard input and output: banner, the eight
// questions, the checks, opening both files. Fills `settings` (defaults
// applied) and `files`. Returns STATUS_NORMAL when the main loop may start,
// otherwise the status to end with (the message is printed).
int run_dialogue(RunSettings& settings, DialogueFiles& files);

// Reads the whole input, translates it in six frames, writes the records and
// closes the files. Returns the exit status.
int run_dialogue_loop(const RunSettings& settings, Run& run, DialogueFiles& files);
