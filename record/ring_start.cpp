/*
 * Builds a circular record's kept start a chunk at a time, scanning until all six frames have met
 * a stop, a gap is found, or RING_START_LIMIT bases are kept. After that, later calls return at
 * once. The codon code and unknown run carry over between calls, so chunks may be any size.
 */
#include "ring_start.h"

#include "../input/base_filter.h"
#include "../translate/genetic_code.h"

void clear_ring_start(RingStart& ring)
{
    ring.bases.clear(); // keeps its memory for the next record
    ring.gap_at = NO_GAP;
    ring.codon = 0;
    ring.found = 0;
    ring.unknowns = 0;
    ring.complete = false;
}

void keep_ring_start(RingStart& ring, const CodonPair pairs[CODON_CODE_COUNT], uint32_t gap, const uint8_t* bases,
                     size_t count)
{
    if (ring.complete) return;
    size_t i = 0;
    for (; i < count && !ring.complete; ++i) {
        const uint8_t base = bases[i];
        ring.unknowns = base == BASE_UNKNOWN ? ring.unknowns + 1 : 0;
        ring.codon = next_codon_code(ring.codon, base);
        // Positions are counted from 1 across calls, since this chunk is only appended after the
        // loop: with 4 bases kept, i = 0 is position 5.
        const size_t position = ring.bases.size() + i + 1;
        if (gap != 0 && ring.unknowns == gap) {
            // A run of 3 unknowns ending at position 10 gives index 7, the run's first base.
            ring.gap_at = position - gap;
            ring.complete = true;
        } else if (position >= 3) {
            // A codon ending at base n closes frame n mod 3 or n mod 3 + 3.
            const CodonPair pair = pairs[ring.codon];
            const unsigned frame = static_cast<unsigned>(position % 3);
            // Forward frames set bits 0-2 and reverse frames bits 3-5, so 63 means every frame has
            // a stop.
            ring.found |= (pair.forward == '*' ? 1u << frame : 0u) | (pair.reverse == '*' ? 8u << frame : 0u);
            ring.complete = ring.found == 63 || position == RING_START_LIMIT;
        }
    }
    // Only the bases up to the one that completed the start are kept.
    ring.bases.insert(ring.bases.end(), bases, bases + i);
}
