// The selection rule: at most one likely secreted protein per region.
#pragma once

#include <cstdint>

#include "../core/run.h"

// Scans one closed region of `frame` (0-5): `length` residue letters, the
// last one '*' when a stop codon ends the protein. Writes the first start
// codon that qualifies, from there to the region's end, through the run's
// record format; `position_base` is passed on to it. `opened_at_boundary`:
// an end of the sequence, not a stop codon, opened the region.
//
// A start codon (an M, translate/genetic_code.h) qualifies when no excluded
// amino acid follows it, it leaves at least min_length characters, has a K
// or R at an index below max_distance (the start is index 0), and the best
// of max_slides windows after that run of K and R weighs at least
// min_weight. Nothing is written for a frame of a strand left out, and with
// first_start_only nothing unless the region's first start codon qualifies.
//
// The cost is linear in `length` whatever the settings: each K/R search, each
// run of K and R and each window weight is computed at most once per region,
// and the best window over a candidate's range comes from a running maximum.
void scan_region(const RunSettings& settings, Run& run, int frame, uint64_t position_base, const char* region,
                 uint32_t length, bool opened_at_boundary = false);
