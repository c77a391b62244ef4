// The selection rule: at most one likely secreted protein per region.
#pragma once

#include <cstdint>

#include "../core/settings.h"
#include "../output/record_format.h"

// The heaviest window over a range of start positions, earliest first among
// equals (scan_rule.h). With many slides: candidate starts in increasing
// order with strictly decreasing weights. With few: each window's weight at
// its start, and room to read a few past the last. Weights fit 16 bits (the
// largest table sum is 4463).
constexpr uint32_t FEW_SLIDES = 64;
struct WindowScratch {
    uint32_t start[LONG_REGION_CAPACITY];
    uint16_t weight[LONG_REGION_CAPACITY + FEW_SLIDES];
    uint32_t head, tail;
    uint32_t weighed_to; // windows below this have entered a range
};

// The selection's state: its scratch, which start codons are in use, and
// the sink its proteins go to (set by whoever puts the run together).
struct Selection {
    WindowScratch windows;
    // The short code of each start letter's codon, NO_CODON for other letters
    // (use_start_codons()); and whether any start codon besides ATG is in use.
    uint8_t start_codon[256];
    bool other_starts;
    RecordSink* sink;
};

// Takes the start codons of the translation's codon table: the codon of each
// start letter, as a short code (NO_CODON where a letter has none).
void use_start_codons(Selection& selection, const uint8_t start_codon[256]);

// Scans one closed region of `frame` (0-5): `length` residue letters, the
// last one '*' when a stop codon ends the protein. Writes the first start
// codon that qualifies, from there to the region's end, through the
// selection's sink; `position_base` is passed on to it. `opened_at_boundary`:
// an end of the sequence, not a stop codon, opened the region.
//
// A start codon (an M, or a start letter: core/codons.h) qualifies when no excluded
// amino acid follows it, it leaves at least min_length characters, has a K
// or R at an index below max_distance (the start is index 0), and the best
// of max_slides windows after that run of K and R weighs at least
// min_weight. Nothing is written for a frame of a strand left out, and with
// first_start_only nothing unless the region's first start codon qualifies.
//
// The cost is linear in `length` whatever the settings: each K/R search, each
// run of K and R and each window weight is computed at most once per region,
// and the best window over a candidate's range comes from a running maximum.
void scan_region(const RunSettings& settings, Selection& selection, int frame, uint64_t position_base,
                 const char* region, uint32_t length, bool opened_at_boundary = false);
