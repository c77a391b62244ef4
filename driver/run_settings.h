// Run settings, the shared counters and the two streams of one run.
//
// All of it is process-wide and static: the dialogue fills it once, the main
// loop and the selection code read it afterwards. Nothing here is allocated.
#pragma once

#include <cstdint>
#include <cstdio>

// The answers of the start-up dialogue. Written only by run_dialogue(),
// read-only once the main loop starts.
struct RunSettings {
    int32_t table_index = -1;  // 0 eukaryotic, 1 gram-negative, 2 gram-positive
    uint32_t min_weight = 0;   // a protein is written only if its best window weighs at least this
    uint32_t max_slides = 0;   // window start positions tried after the positive run (0 means 1)
    uint32_t max_distance = 0; // a K or R must stand at an index below this, M = index 0 (0 means 10)
    uint32_t min_length = 0;   // shortest stretch from the M to the region's end (0 means 1)
    uint8_t excluded[26] = {}; // one flag per letter 'A'..'Z'
    uint8_t excluded_count = 0; // accepted letters of the exclusion answer; 0 excludes nothing
};

constexpr uint32_t REGION_CAPACITY = 8000; // slots per frame buffer, and the largest minimum length
constexpr uint32_t PROGRESS_INTERVAL = 1000; // a progress line after every this many bases

// File names are kept in buffers of 100 bytes, exclusion answers in 256.
constexpr unsigned FILE_NAME_CAPACITY = 100;
constexpr unsigned EXCLUSION_CAPACITY = 256;

extern RunSettings settings;

// While a base from the third on is handled, its position in the base stream
// (counted from 1); at end of input, the number of bases plus one. 64 bits, so
// that whole genomes above 2^32 bases are counted and placed exactly.
extern uint64_t base_counter;

// Records written so far.
extern uint64_t proteins_written;

extern FILE* input_stream;
extern FILE* output_stream;
extern char input_name[FILE_NAME_CAPACITY];
extern char output_name[FILE_NAME_CAPACITY];

// Exit statuses of the program.
enum ExitStatus : int {
    STATUS_NORMAL = 0,
    STATUS_BAD_ANSWER = 1,    // a file could not be opened, or an answer was refused
    STATUS_SHORT_INPUT = 2,   // fewer than two bases
    STATUS_OVERFLOW = 3,      // a region outgrew its frame buffer
    STATUS_IO_ERROR = 4,      // the input could not be read or the output not written
};

// Runs the start-up dialogue on standard input and output: banner, the eight
// questions, the checks, opening both files. Returns STATUS_NORMAL when the main
// loop may start, otherwise the status to end with (the message is printed).
int run_dialogue();

// Reads the whole input, translates it in six frames and closes the files.
// Returns the exit status.
int run_main_loop();
