// The state of one run: frames, scanner scratch, the output and the counters.
//
// Plain data only; each stage has the functions that work on its part, and
// they all take (const RunSettings&, Run&, ...). A Run is large (the frames
// hold the longest region the command line scans), so it is never put on the
// stack: main owns one static instance, and only the pages a run touches
// take memory.
#pragma once

#include <cstdint>
#include <cstdio>

#include "settings.h"

// Both residue letters of three bases: the forward one, and the one the
// reverse strand reads over the same bases. One lookup per base serves both
// strands. Indexed by a codon code (translate/genetic_code.h).
struct CodonPair {
    char forward;
    char reverse;
    bool has_stop; // either of the two is '*'
};

// An M coded by a codon that is not a start codon (ATA in some mitochondrial
// codes, or ATG when --starts leaves it out): it weighs and is written as M,
// but no protein starts at it. Start codons have letters of their own
// (translate/genetic_code.h).
constexpr char INNER_M = 'J';

// A codon code holds three bases of three bits each, first base highest, so
// that an unknown base (code 4) has its own value.
constexpr unsigned CODON_CODE_COUNT = 512;

struct FrameBuffer {
    char slots[LONG_REGION_CAPACITY];
    uint32_t cursor; // forward: one past the content; reverse: first slot of the content
    uint32_t top;    // reverse: one past the content
    bool skipping;   // the current region outgrew the buffer and is left out up to its frame's next stop
    // Forward frames: the current region was opened by the sequence's start
    // or by an end closing the one before (not by a stop codon), so that the
    // protein's true start may lie beyond it.
    bool opened_at_boundary;
};

// The heaviest window over a range of start positions, earliest first among
// equals (select/scan_rule.h). With many slides: candidate starts in
// increasing order with strictly decreasing weights. With few: each window's
// weight at its start, and room to read a few past the last. Weights fit 16
// bits (the largest table sum is 4463).
constexpr uint32_t FEW_SLIDES = 64;
struct WindowScratch {
    uint32_t start[LONG_REGION_CAPACITY];
    uint16_t weight[LONG_REGION_CAPACITY + FEW_SLIDES];
    uint32_t head, tail;
    uint32_t weighed_to; // windows below this have entered a range
};

// The fast path's working state (translate/codon_marks.h): it cuts the bases
// of a call into chunks of CHUNK_BASES and finds the stop and start codons of
// each chunk without translating it. The regions still open at a chunk's end
// are translated into the frame buffers, so longer chunks do less of that:
// 32 Ki bases ran 2-3% faster than 16 Ki, 64 Ki no faster again.
constexpr uint32_t CHUNK_BASES = 32704; // a multiple of 64

// What a codon code (a short one: 2 bits per base, see codon_marks.h) means to
// the fast path, derived from codon_pairs by reset_frame_buffers().
struct CodonMeaning {
    char forward[256];           // residue letter on the forward strand
    char reverse[256];           // residue letter on the reverse strand
    uint8_t marks[256];          // MARK_* bits (translate/codon_marks.h)
    uint8_t codes[4][64];        // the codes of each mark, for the vector comparisons
    uint8_t code_count[4];
    uint8_t start_codon[256];    // the short code of each start letter's codon; NO_CODON for other letters
};

// One chunk of bases, marked: the codon code ending at every base and one bit
// per base for each kind of mark.
struct MarkedChunk {
    alignas(64) uint8_t codes[CHUNK_BASES];
    // Indexed by the MARK_* bit number; one more word, always 0, lets a
    // reader take 64 bits from any index below CHUNK_BASES.
    uint64_t marks[4][CHUNK_BASES / 64 + 1];
    char protein[CHUNK_BASES / 3 + 2];   // a region's residues, translated on demand
    // Regions to close, in order: stop index << 32 | first codon index << 3 | frame.
    uint64_t queue[2 * CHUNK_BASES];
    // Scratch for finding the regions worth scanning (translate/region_tracker.cpp):
    // word w of both strands side by side, [0] forward and [1] reverse, at
    // index w + 1 after a word that is always 0;
    alignas(16) uint64_t stops[CHUNK_BASES / 64 + 2][2];
    alignas(16) uint64_t stops_near[CHUNK_BASES / 64 + 2][2];
    alignas(16) uint64_t stops_spread[CHUNK_BASES / 64 + 2][2];
    // and by strand, from word 0: the Ms that can begin a protein, and the
    // stops that close their regions.
    uint64_t starts_kept[2][CHUNK_BASES / 64];
    uint64_t stops_wanted[2][CHUNK_BASES / 64];
};

struct RecordFormat; // output/record_format.h

struct Run {
    // Translation: the codon table of the chosen genetic code and the six
    // frames, each holding at most `capacity` slots.
    CodonPair codon_pairs[CODON_CODE_COUNT];
    FrameBuffer frames[6];
    uint32_t capacity;     // slots of a frame in use
    uint32_t forward_fill; // a forward frame is full when it holds this many slots
    // Positions passed to the output: the dialogue's own (a reverse region's
    // position at its stop codon, end-of-input offsets), or true coordinates
    // on the record, as the command line writes them.
    bool true_positions;

    WindowScratch windows;

    // The fast path (translate/region_tracker.cpp), and the codon table its
    // meanings were derived from; `meaning_ready` is false until they are
    // (a Run that is not zeroed must set it so).
    CodonMeaning meaning;
    CodonPair meaning_source[CODON_CODE_COUNT];
    bool meaning_ready;
    MarkedChunk chunk;

    // Output: where records go, in which format, and the first failure.
    FILE* output;
    const RecordFormat* format;
    int output_error;         // errno of the first failed write, or 0
    // Records gather in the record buffer and reach the output a buffer at a
    // time; whoever ends the run writes out the rest (write_records()).
    bool gather_records;
    const char* record_name;  // the record being read, as its header names it (command line)
    const char* record_id;    // its name in identifiers: unique in the run (driver/record_names.h)
    uint64_t proteins_written;
    uint64_t long_regions;    // stretches left out for outgrowing their frame (command line)
    // The frames (bit per frame) whose stretch being left out has ended at a
    // stop since the driver last looked, and the last base of each before
    // its stop codon (command line).
    uint8_t stretches_ended;
    uint64_t stretch_last[6];
    // A circular record's length while its regions run on into its start
    // (the positions then go on past its end), else 0.
    uint64_t ring_length;
};
