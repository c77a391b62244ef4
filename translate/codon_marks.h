// Codon marks: finds the stop and start codons of a span of bases without
// translating it.
//
// Every base completes one codon; its short code is 16 * first + 4 * second +
// third with A = 0, C = 1, G = 2, T = 3 (the order of CODON_RESIDUE), plus 64
// when one of the three bases is unknown. A codon with an unknown base reads
// X on both strands and is never a stop or a start.
//
// Invariant: after mark_codons(meaning, bases, count, codon, span), for every
// i < count, span.codes[i] is the short code of the codon that ends at
// bases[i] (the two bases before bases[0] are the last two of `codon`), and
// bit i % 64 of span.marks[k][i / 64] is set exactly when meaning.marks of
// that code has MARK bit k. From count up to the next multiple of 64 the codes
// are NO_CODON and no bit is set, so readers may take whole words, and the
// word after that has no bit set, so they may take 64 bits from any index.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fast_path.h"

// Derives `meaning` from a filled codon-pair table (translate/genetic_code.h):
// a stop is '*', a start is a start letter (genetic_code.h), on either strand;
// and the codon of every start letter.
void fill_codon_meaning(const CodonPair pairs[CODON_CODE_COUNT], CodonMeaning& meaning);

// Codes and marks of bases[0 .. count), count <= SPAN_BASES; `codon` is the
// codon code (translate/genetic_code.h) of the three bases before bases[0].
void mark_codons(const CodonMeaning& meaning, const uint8_t* bases, uint32_t count, unsigned codon,
                 MarkedSpan& span);

// The same without the vector path: the reference the vector path must match.
void mark_codons_portable(const CodonMeaning& meaning, const uint8_t* bases, uint32_t count, unsigned codon,
                          MarkedSpan& span);

// Bits i of a mark word with i % 3 == q: one frame's bits.
constexpr uint64_t PHASE_BITS[3] = {0x9249249249249249u, 0x2492492492492492u, 0x4924924924924924u};
// The q, within the next word and the word before, of the bits of the same
// frame as those with q in this one: 64 is 1 mod 3.
constexpr uint32_t NEXT_WORD_PHASE[3] = {2, 0, 1};
constexpr uint32_t PREVIOUS_WORD_PHASE[3] = {1, 2, 0};

// What first_mark() and last_mark() return when there is no such mark.
constexpr uint32_t NO_MARK = UINT32_MAX;

// The lowest set index j of `words` in [from, to] with j % 3 == from % 3, or
// NO_MARK: the first mark of a frame from `from` on.
inline uint32_t first_mark(const uint64_t* words, uint32_t from, uint32_t to)
{
    uint32_t phase = from % 64 % 3; // of `from` within its word
    uint64_t bits = words[from / 64] & PHASE_BITS[phase] & ~uint64_t{0} << (from % 64);
    for (uint32_t w = from / 64;;) {
        if (w == to / 64) bits &= ~uint64_t{0} >> (63 - to % 64);
        if (bits != 0) return 64 * w + static_cast<uint32_t>(__builtin_ctzll(bits));
        if (++w > to / 64) return NO_MARK;
        phase = NEXT_WORD_PHASE[phase];
        bits = words[w] & PHASE_BITS[phase];
    }
}

// The highest set index j of `words` in [from, to] with j % 3 == to % 3, or
// NO_MARK: the last mark of a frame up to `to`.
inline uint32_t last_mark(const uint64_t* words, uint32_t from, uint32_t to)
{
    uint32_t phase = to % 64 % 3;
    uint64_t bits = words[to / 64] & PHASE_BITS[phase] & ~uint64_t{0} >> (63 - to % 64);
    for (uint32_t w = to / 64;;) {
        if (w == from / 64) bits &= ~uint64_t{0} << (from % 64);
        if (bits != 0) return 64 * w + 63 - static_cast<uint32_t>(__builtin_clzll(bits));
        if (w-- == from / 64) return NO_MARK;
        phase = PREVIOUS_WORD_PHASE[phase];
        bits = words[w] & PHASE_BITS[phase];
    }
}
