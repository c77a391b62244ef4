// The selection rule of scan_region(), written once for any kind of region:
// a plain array of residue letters (select/region_scanner.cpp) or a region
// translated on demand (translate/lazy_translation.cpp).
//
// A Region provides:
//   uint32_t length;
//   uint32_t search_start(const RunSettings&): the first index an M may have
//   bool opened_at_boundary: an end of the sequence, not a stop, opened it
//   uint32_t next_m(uint32_t from, uint32_t last): the first start letter in
//       [from, last], or NO_INDEX
//   const char* residues(uint32_t from, uint32_t to): the region's letters, of
//       which at least [from, to) may be read
// The rule reads every index at or after the M it is weighing, and calls
// residues(p, p + 1) for each M p before it reads anything for it, so a
// Region may leave letters before the latest M untranslated.
#pragma once

#include <cstdint>

#include "region_scanner.h"
#include "signal_evidence.h"
#include "weight_tables.h"

#if defined(__SSE2__) && !defined(ORFWEIGH_NO_SIMD)
#include <emmintrin.h>
#endif

constexpr uint32_t NO_INDEX = UINT32_MAX;

namespace scan_rule_detail {

// K or R, also as a start codon's letter: the low five bits tell the residue.
inline bool is_positive(char residue)
{
    const unsigned low = static_cast<unsigned char>(residue) & 31;
    return low == ('K' & 31) || low == ('R' & 31);
}

// Finds the first K or R in [from, to) of one region. Successive queries of a
// region must not move `from` or `to` backwards; then every character is
// examined at most once, whatever the ranges.
struct PositiveSearch {
    uint32_t found = NO_INDEX; // first K/R at or after the latest `from`, once seen
    uint32_t searched_to = 0;  // no other K/R in [latest `from`, searched_to)

    template <class Region>
    uint32_t first(Region& region, uint32_t from, uint32_t to)
    {
        if (found != NO_INDEX && found >= from) return found < to ? found : NO_INDEX;
        // In pieces, so that a far reach translates no more than it reads.
        for (uint32_t i = from > searched_to ? from : searched_to; i < to;) {
            const uint32_t end = to - i > 64 ? i + 64 : to;
            const char* letters = region.residues(i, end);
            for (; i < end; ++i) {
                if (is_positive(letters[i])) {
                    found = i;
                    searched_to = i + 1;
                    return i;
                }
            }
        }
        found = NO_INDEX;
        if (to > searched_to) searched_to = to;
        return NO_INDEX;
    }
};

struct BestWindow {
    uint32_t start, weight;
};

// Weighs up to WINDOWS_AT_ONCE windows together, those that start in
// [first, to), into weights[0 ..); returns how many.
template <class Region>
uint32_t weigh_windows(int table_index, Region& region, uint32_t first, uint32_t to, uint16_t* weights)
{
    const uint32_t length = region.length;
    const uint32_t count = to - first < WINDOWS_AT_ONCE ? to - first : WINDOWS_AT_ONCE;
    const uint32_t reach = first + count - 1 + WINDOW_LENGTH;
    const char* letters = region.residues(first, reach < length ? reach : length);
    window_weights(table_index, letters + first, length - first, count, weights);
    return count;
}

// The heaviest of the `count` (1 to FEW_SLIDES) weights from weights[0], the
// earliest among equals; reads up to the next multiple of 8 past them.
inline BestWindow heaviest(const uint16_t* weights, uint32_t count)
{
#if defined(__SSE2__) && !defined(ORFWEIGH_NO_SIMD)
    // Eight at a time; lanes past `count` read as -1, below every weight.
    const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const auto load = [&](uint32_t i) {
        const __m128i outside = _mm_cmpgt_epi16(lane, _mm_set1_epi16(static_cast<short>(count - 1 - i)));
        return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i)), outside);
    };
    __m128i top = load(0);
    for (uint32_t i = 8; i < count; i += 8) top = _mm_max_epi16(top, load(i));
    top = _mm_max_epi16(top, _mm_shuffle_epi32(top, 0x4e));
    top = _mm_max_epi16(top, _mm_shuffle_epi32(top, 0xb1));
    top = _mm_max_epi16(top, _mm_shufflelo_epi16(top, 0xb1));
    top = _mm_shuffle_epi32(_mm_shufflelo_epi16(top, 0), 0);
    for (uint32_t i = 0;; i += 8) {
        const unsigned equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(load(i), top)));
        if (equal != 0) {
            const uint32_t start = i + static_cast<uint32_t>(__builtin_ctz(equal)) / 2;
            return {start, weights[start]};
        }
    }
#else
    uint32_t best = 0;
    for (uint32_t s = 1; s < count; ++s)
        if (weights[s] > weights[best]) best = s;
    return {best, weights[best]};
#endif
}

// The best window start in [from, to), to > from, with few slides (to - from
// at most FEW_SLIDES): each window is weighed once, when it first enters a
// range, and the range is searched anew. Ranges must only move forward.
template <class Region>
BestWindow best_of_few_windows(int table_index, WindowScratch& w, Region& region, uint32_t from, uint32_t to)
{
    if (w.weighed_to < from) w.weighed_to = from;
    // Each weight at its window's start.
    while (w.weighed_to < to)
        w.weighed_to += weigh_windows(table_index, region, w.weighed_to, to, w.weight + w.weighed_to);
    const BestWindow best = heaviest(w.weight + from, to - from);
    return {from + best.start, best.weight};
}

// Moves the range of window starts to [from, to), to > from, and returns the
// best start: the heaviest, earliest among equals. Ranges must only move
// forward; each window is weighed once, when it first enters a range, and a
// start that a later, at least as heavy one follows is dropped, since it can
// never win.
template <class Region>
BestWindow best_window(int table_index, WindowScratch& w, Region& region, uint32_t from, uint32_t to)
{
    uint32_t head = w.head, tail = w.tail;
    while (head < tail && w.start[head] < from) ++head;
    if (w.weighed_to < from) w.weighed_to = from;
    while (w.weighed_to < to) {
        const uint32_t first = w.weighed_to;
        uint16_t weights[WINDOWS_AT_ONCE];
        const uint32_t count = weigh_windows(table_index, region, first, to, weights);
        for (uint32_t k = 0; k < count; ++k) {
            while (head < tail && w.weight[tail - 1] < weights[k]) --tail;
            w.start[tail] = first + k;
            w.weight[tail] = weights[k];
            ++tail;
        }
        w.weighed_to = first + count;
    }
    w.head = head;
    w.tail = tail;
    return {w.start[head], w.weight[head]};
}

// The start letters in [from, to) of a region.
template <class Region>
uint32_t count_starts(const Region& region, uint32_t from, uint32_t to)
{
    uint32_t count = 0;
    for (uint32_t q = from; q < to; ++q, ++count) {
        q = region.next_m(q, to - 1);
        if (q == NO_INDEX) break;
    }
    return count;
}

} // namespace scan_rule_detail

// Scans one closed region; see scan_region() in region_scanner.h.
template <class Region>
void scan_with_rule(const RunSettings& settings, Selection& selection, int frame, uint64_t position_base,
                    Region& region)
{
    using namespace scan_rule_detail;
    if ((settings.strands >> (frame / 3) & 1) == 0) return;
    const uint32_t length = region.length;
    const uint32_t min_length = settings.min_length;
    uint32_t p = region.search_start(settings);
    if (length - p < min_length) return;
    // Only the region's first start codon may give a protein: one the search
    // passes over (before an excluded letter) ends it.
    const uint32_t search_start = p;
    if (settings.first_start_only && p > 0 && region.next_m(0, p - 1) != NO_INDEX) return;
    // A region that an end of the sequence (or an assembly gap) opens may
    // have its first start codon beyond that end: none of its starts is
    // known to be the first.
    if (settings.first_start_only && region.opened_at_boundary) return;
    uint32_t starts_passed = 0; // start codons from search_start on that did not qualify
    const uint32_t last_start = length - min_length; // the last M that leaves enough of the region

    PositiveSearch positives;
    uint32_t run_first = NO_INDEX, run_end = 0; // the latest run of K and R: [run_first, run_end)
    WindowScratch& windows = selection.windows;
    windows.head = windows.tail = windows.weighed_to = 0;
    const bool few_slides = settings.max_slides <= FEW_SLIDES;

    while (p <= last_start) {
        p = region.next_m(p, last_start);
        if (p == NO_INDEX) return;
        region.residues(p, p + 1);
        const uint32_t remaining = length - p;

        // A K or R at index 1 .. reach - 1 after the M (index 0).
        const uint32_t reach = settings.max_distance < remaining ? settings.max_distance : remaining;
        const uint32_t positive = positives.first(region, p + 1, p + reach);
        if (positive == NO_INDEX) {
            if (settings.first_start_only) return;
            ++starts_passed;
            ++p;
            continue;
        }
        if (positive != run_first) {
            run_first = positive;
            for (run_end = positive; run_end < length && is_positive(region.residues(run_end, run_end + 1)[run_end]);)
                ++run_end;
        }

        // Windows start right after the run, at up to max_slides positions.
        const uint32_t room = length - run_end;
        const uint32_t tries = settings.max_slides < room ? settings.max_slides : room;
        BestWindow best = {run_end, 0};
        if (tries > 0)
            best = few_slides ? best_of_few_windows(settings.table_index, windows, region, run_end, run_end + tries)
                              : best_window(settings.table_index, windows, region, run_end, run_end + tries);
        const uint32_t best_weight = best.weight, best_start = best.start;
        if (best_weight >= settings.min_weight) {
            const char* letters = region.residues(p, length);
            ProteinRecord record{frame, position_base, p, letters + p, remaining, best_weight, best_start - p, 0, 0, false, false, 0, {}};
            record.start_codon = selection.start_codon[static_cast<unsigned char>(letters[p])];
            const uint32_t passed_over = search_start > 0 ? count_starts(region, 0, search_start) : 0;
            record.starts_before = starts_passed + passed_over;
            record.open_start = region.opened_at_boundary;
            record.open_end = letters[length - 1] != '*';
            if (settings.weigh_evidence) {
                record.evidence = weigh_signal(settings, record.protein, remaining, best_start - p,
                                               best_weight, record.starts_before, record.open_start);
                if (!evidence_passes(settings, record.evidence)) return;
            }
            write_protein(*selection.sink, record);
            return;
        }
        if (settings.first_start_only) return;
        ++starts_passed;
        ++p;
    }
}
