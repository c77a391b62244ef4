// The walk over a span's stop marks that finds the regions worth scanning:
// both strands' marks a word at a time, the stops that close a region with
// an M that can begin a protein found by carries, and the regions queued in
// the order the per-residue loop closes them (translate/region_queue.h).
#include "region_queue.h"

#include <initializer_list>

#include "codon_marks.h"

#if defined(__SSE2__) && !defined(ORFWEIGH_NO_SIMD)
#include <emmintrin.h>
#define ORFWEIGH_SSE2_WALK 1
#endif
#if defined(__x86_64__) && !defined(ORFWEIGH_NO_SIMD)
#include <x86intrin.h>
#define ORFWEIGH_ADD_CARRY 1
#endif

namespace {

// Word w of both strands' marks: [0] forward, [1] reverse.
using WordPair = uint64_t[2];

// Both strands of a word at once, in one register where there is SSE2.
#ifdef ORFWEIGH_SSE2_WALK
using Lanes = __m128i;
inline Lanes load(const WordPair& pair) { return _mm_load_si128(reinterpret_cast<const __m128i*>(pair)); }
inline void store(WordPair& pair, Lanes lanes) { _mm_store_si128(reinterpret_cast<__m128i*>(pair), lanes); }
inline Lanes join(Lanes a, Lanes b) { return _mm_or_si128(a, b); }
inline Lanes shift_up(Lanes a, uint32_t r) { return _mm_sll_epi64(a, _mm_cvtsi32_si128(static_cast<int>(r))); }
inline Lanes shift_down(Lanes a, uint32_t r) { return _mm_srl_epi64(a, _mm_cvtsi32_si128(static_cast<int>(r))); }
#else
struct Lanes {
    uint64_t s[2];
};
inline Lanes load(const WordPair& pair) { return {{pair[0], pair[1]}}; }
inline void store(WordPair& pair, Lanes lanes) { pair[0] = lanes.s[0], pair[1] = lanes.s[1]; }
inline Lanes join(Lanes a, Lanes b) { return {{a.s[0] | b.s[0], a.s[1] | b.s[1]}}; }
inline Lanes shift_up(Lanes a, uint32_t r) { return {{a.s[0] << r, a.s[1] << r}}; }
inline Lanes shift_down(Lanes a, uint32_t r) { return {{a.s[0] >> r, a.s[1] >> r}}; }
#endif

// The scratch arrays of a span, each from its word 0. In the pairs word -1
// is always 0, so that nothing moves in from below word 0.
struct Scratch {
    WordPair* stops;
    WordPair* near;
    WordPair* spread;
    uint64_t* candidates[2]; // by strand
    uint64_t* wanted[2];
};

Scratch scratch_of(MarkedSpan& span)
{
    for (WordPair* below : {span.stops, span.stops_near, span.stops_spread}) below[0][0] = below[0][1] = 0;
    return {span.stops + 1,
            span.stops_near + 1,
            span.stops_spread + 1,
            {span.starts_kept[0], span.starts_kept[1]},
            {span.stops_wanted[0], span.stops_wanted[1]}};
}

// Word w of `words` moved 64 * q + r bases on (towards higher indices), w >= q.
inline Lanes moved(const WordPair* words, uint32_t w, uint32_t q, uint32_t r)
{
    const WordPair* source = words + (w - q);
    return join(shift_up(load(source[0]), r), shift_down(shift_down(load(source[-1]), 1), 63 - r));
}

// to |= from moved `shift` bases on, over `words` words. `to` may be `from`:
// words are done from the last one down.
void or_moved_on(WordPair* to, const WordPair* from, uint32_t words, uint32_t shift)
{
    const uint32_t q = shift / 64, r = shift % 64;
    for (uint32_t w = words; w-- > q;) store(to[w], join(load(to[w]), moved(from, w, q, r)));
}

// Marks in `near` the bases with a stop 3, 6, ..., `reach` bases before them
// in their frame, by doubling: `spread` marks 3 .. 3 * span bases after a
// stop, span doubling up to the largest power of 2 within reach / 3 codons;
// that reach and the same moved on by the rest overlap to cover it all.
void mark_near_stops(const Scratch& scratch, uint32_t words, uint32_t count, uint32_t reach)
{
    WordPair* near = scratch.near;
    WordPair* spread = scratch.spread;
    const uint32_t codons = reach / 3;
    if (codons == 0) {
        for (uint32_t w = 0; w < words; ++w) near[w][0] = near[w][1] = 0;
        return;
    }
    for (uint32_t w = 0; w < words; ++w) spread[w][0] = spread[w][1] = 0;
    or_moved_on(spread, scratch.stops, words, 3);
    uint32_t span = 1;
    for (; 2 * span <= codons && 3 * span < count; span *= 2) or_moved_on(spread, spread, words, 3 * span);
    const uint32_t rest = codons - span < count ? codons - span : count; // moving on by count or more leaves nothing
    for (uint32_t w = 0; w < words; ++w) store(near[w], load(spread[w]));
    or_moved_on(near, spread, words, 3 * rest);
}

// a + b + carry; carry becomes the carry out of the top bit.
inline uint64_t add_with_carry(uint64_t a, uint64_t b, uint64_t& carry)
{
#ifdef ORFWEIGH_ADD_CARRY
    unsigned long long sum; // one add-with-carry instruction
    carry = _addcarry_u64(static_cast<unsigned char>(carry), a, b, &sum);
    return sum;
#else
    uint64_t sum;
    const bool over = __builtin_add_overflow(a, b, &sum);
    const bool over_again = __builtin_add_overflow(sum, carry, &sum);
    carry = over | over_again;
    return sum;
#endif
}

// Sets in `wanted` the stops that close a region holding one of `candidates`;
// all three are one strand's words. In each frame, the candidates added to the bits
// that are not the frame's stops carry up through them to the next stop of
// the frame, whatever the number of candidates before it; the carry goes on
// into the next word.
void mark_stops_after(const uint64_t* stops, const uint64_t* candidates, uint32_t words, uint64_t* wanted)
{
    uint64_t carry[3] = {0, 0, 0}; // into this word, by the phase of the frame's bits in it
    for (uint32_t w = 0; w < words; ++w) {
        const uint64_t stop_bits = stops[w], candidate_bits = candidates[w];
        uint64_t hits = 0;
        for (uint32_t q = 0; q < 3; ++q) {
            const uint64_t frame_stops = stop_bits & PHASE_BITS[q];
            const uint64_t sum = add_with_carry(~frame_stops, candidate_bits & PHASE_BITS[q], carry[q]);
            hits |= sum & frame_stops;
        }
        wanted[w] = hits;
        // Bits of phase q in this word are of phase NEXT_WORD_PHASE[q] in the next.
        const uint64_t first = carry[0];
        carry[0] = carry[1];
        carry[1] = carry[2];
        carry[2] = first;
    }
}

// Marks in `wanted` the stops that close a region holding an M that can begin
// a protein: one that leaves at least the minimum length, stop mark included,
// which is `enough` bases from the M to the stop after it (forward) or from
// the stop before it (reverse), as the marks of mark_near_stops() with reach
// enough - 3 tell: a reverse M at m needs none at m, a forward one none at
// m + enough. Other regions cannot give a record and are not scanned.
void mark_regions_with_starts(const MarkedSpan& span, const Scratch& scratch, uint32_t words,
                              uint32_t count, uint32_t enough)
{
    // A forward M at m is checked at m + enough: the near marks moved down by
    // enough. Past the span's end they count as near, since such an M's next
    // stop, if the span holds it, comes too soon.
    uint64_t* const* candidates = scratch.candidates;
    const uint32_t q = enough / 64, r = enough % 64;
    const auto near_or_beyond = [&](uint32_t w) {
        if (w >= words) return ~uint64_t{0};
        const uint64_t beyond = 64 * w + 64 <= count ? 0 : ~uint64_t{0} << (count - 64 * w);
        return scratch.near[w][0] | beyond;
    };
    for (uint32_t w = 0; w < words; ++w) {
        const uint64_t low = near_or_beyond(w + q);
        const uint64_t near_after = r == 0 ? low : low >> r | near_or_beyond(w + q + 1) << (64 - r);
        candidates[0][w] = span.marks[FORWARD_START][w] & ~near_after;
        candidates[1][w] = span.marks[REVERSE_START][w] & ~scratch.near[w][1];
    }
    for (uint32_t s = 0; s < 2; ++s)
        mark_stops_after(span.marks[FORWARD_STOP + s], candidates[s], words, scratch.wanted[s]);
}

} // namespace

uint32_t queue_regions(MarkedSpan& span, uint32_t count, uint32_t phase0, uint32_t enough, uint32_t next[6])
{
    const uint32_t words = (count + 63) / 64;
    const uint64_t* strand_stops[2] = {span.marks[FORWARD_STOP], span.marks[REVERSE_STOP]};
    const Scratch scratch = scratch_of(span);
    for (uint32_t w = 0; w < words; ++w)
        for (int s = 0; s < 2; ++s) scratch.stops[w][s] = strand_stops[s][w];
    mark_near_stops(scratch, words, count, enough > 3 ? enough - 3 : 0);
    mark_regions_with_starts(span, scratch, words, count, enough);

    uint64_t* const* wanted = scratch.wanted;
    uint32_t first[6];
    for (uint32_t frame = 0; frame < 6; ++frame) {
        first[frame] = count > next[frame] ? first_mark(strand_stops[frame / 3], next[frame], count - 1) : NO_MARK;
        if (first[frame] != NO_MARK)
            wanted[frame / 3][first[frame] / 64] |= uint64_t{1} << (first[frame] % 64);
    }

    // Each region begins after the stop before it in its frame, or where the
    // span's codons of the frame begin. A region with an M that can begin a
    // protein is at least `enough` + 3 bases long, so the search for the stop
    // before starts beyond that.
    uint64_t* queue = span.queue;
    uint32_t queued = 0;
    const auto close = [&](uint32_t frame, uint32_t stop) {
        const uint32_t before = stop >= enough + 3 ? last_mark(strand_stops[frame / 3], 0, stop - 3 - enough) : NO_MARK;
        const uint32_t from = before == NO_MARK ? next[frame] : before + 3;
        queue[queued++] = uint64_t{stop} << 32 | from << 3 | frame;
    };
    for (uint32_t w = 0; w < words; ++w) {
        const uint64_t forward = wanted[0][w], reverse = wanted[1][w];
        for (uint64_t stops = forward | reverse; stops != 0; stops &= stops - 1) {
            const uint32_t bit = static_cast<uint32_t>(__builtin_ctzll(stops));
            const uint32_t stop = 64 * w + bit;
            const uint32_t e = (phase0 + stop) % 3;
            // One strand's stop, told without a branch; rarely both.
            close((forward >> bit & 1) != 0 ? e : e + 3, stop);
            if (((forward & reverse) >> bit & 1) != 0) close(e + 3, stop);
        }
    }

    // Each frame's open region begins after its last stop.
    for (uint32_t frame = 0; frame < 6; ++frame) {
        if (first[frame] == NO_MARK) continue;
        const uint32_t last_codon = count - 1 - (count - 1 - next[frame]) % 3;
        next[frame] = last_mark(strand_stops[frame / 3], first[frame], last_codon) + 3;
    }
    return queued;
}
