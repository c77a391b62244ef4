// The fast path's types (translate/codon_marks.h, translate/region_tracker.h):
// it cuts the bases of a call into spans of SPAN_BASES and finds the stop and
// start codons of each span without translating it. The regions still open
// at a span's end are translated into the frame buffers, so longer spans do
// less of that: 32 Ki bases ran 2-3% faster than 16 Ki, 64 Ki no faster again.
// (A span is the fast path's unit; the threads cut the input into much
// larger chunks, pipeline/parallel_run.h.)
#pragma once

#include <cstdint>

#include "../core/codons.h"

constexpr uint32_t SPAN_BASES = 32704;

// Readers take whole 64-bit mark words, and the codes are padded with
// NO_CODON up to the next multiple of 64 (mark_codons()).
static_assert(SPAN_BASES % 64 == 0, "a span must end on a mark word");
// The region queue packs a span index above three bits of frame in 32 bits.
static_assert(SPAN_BASES < (uint32_t{1} << 29), "span indices must fit the queue's packing");

// Mark kinds, as bit numbers of CodonMeaning::marks and indices of
// MarkedSpan::marks.
enum MarkKind : unsigned { FORWARD_STOP = 0, REVERSE_STOP = 1, FORWARD_START = 2, REVERSE_START = 3 };
constexpr unsigned MARK_KINDS = 4;

// What a short codon code means to the fast path, derived from the
// codon-pair table (fill_codon_meaning()).
struct CodonMeaning {
    char forward[256];           // residue letter on the forward strand
    char reverse[256];           // residue letter on the reverse strand
    uint8_t marks[256];          // MARK_* bits
    uint8_t codes[MARK_KINDS][64]; // the codes of each mark, for the vector comparisons
    uint8_t code_count[MARK_KINDS];
    uint8_t start_codon[256];    // the short code of each start letter's codon; NO_CODON for other letters
};

// One span of bases, marked: the codon code ending at every base and one bit
// per base for each kind of mark.
struct MarkedSpan {
    alignas(64) uint8_t codes[SPAN_BASES];
    // Indexed by the MARK_* bit number; one more word, always 0, lets a
    // reader take 64 bits from any index below SPAN_BASES.
    uint64_t marks[MARK_KINDS][SPAN_BASES / 64 + 1];
    char protein[SPAN_BASES / 3 + 2];   // a region's residues, translated on demand
    // Regions to close, in order: stop index << 32 | first codon index << 3 | frame.
    uint64_t queue[2 * SPAN_BASES];
    // Scratch for finding the regions worth scanning (translate/region_queue.cpp):
    // word w of both strands side by side, [0] forward and [1] reverse, at
    // index w + 1 after a word that is always 0;
    alignas(16) uint64_t stops[SPAN_BASES / 64 + 2][2];
    alignas(16) uint64_t stops_near[SPAN_BASES / 64 + 2][2];
    alignas(16) uint64_t stops_spread[SPAN_BASES / 64 + 2][2];
    // and by strand, from word 0: the Ms that can begin a protein, and the
    // stops that close their regions.
    uint64_t starts_kept[2][SPAN_BASES / 64];
    uint64_t stops_wanted[2][SPAN_BASES / 64];
    // Records side by side (translate_record_batch()): the indices that are
    // no codon of a record, marked as stops on both strands.
    uint64_t record_edges[SPAN_BASES / 64 + 1];
};
