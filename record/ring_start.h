// The start of a circular record, kept while the record is read, so that the
// regions that run off its end can go on into it.
//
// Only what those regions can need is kept: the bases up to the first stop
// codon of each of the six frames of the start (each region that runs off
// the end goes on in one of them and ends at that stop), or up to the first
// gap, and never more than RING_START_LIMIT bases, past which a region is
// longer than the longest kept anyway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "../core/codons.h"
#include "../core/settings.h"

constexpr size_t RING_START_LIMIT = 3 * (size_t{LONG_REGION_CAPACITY} + 2);
constexpr size_t NO_GAP = SIZE_MAX;

struct RingStart {
    std::vector<uint8_t> bases; // base codes from the record's first base on
    size_t gap_at = NO_GAP;     // index of the first base of the first gap in `bases`
    unsigned codon = 0;         // the codon code of the last three bases kept
    unsigned found = 0;         // bit f: frame f (0-5) has a stop among the bases kept
    uint32_t unknowns = 0;      // the run of unknown bases at the end of `bases`
    bool complete = false;      // nothing more is needed
};

// Empties `ring` for a new record.
void clear_ring_start(RingStart& ring);

// Keeps what is needed of the next `count` bases of the record; `gap` is
// settings.gap.
void keep_ring_start(RingStart& ring, const CodonPair pairs[CODON_CODE_COUNT], uint32_t gap, const uint8_t* bases,
                     size_t count);
