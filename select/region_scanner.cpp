#include "region_scanner.h"

#include <cstring>

#include "../driver/run_settings.h"
#include "protein_record.h"
#include "weight_tables.h"

namespace {

constexpr uint32_t NONE = UINT32_MAX;

bool is_positive(char residue) { return residue == 'K' || residue == 'R'; }

bool is_excluded(char residue)
{
    return residue >= 'A' && residue <= 'Z' && settings.excluded[residue - 'A'] != 0;
}

// Index at which the search for an M starts: just after the last excluded
// amino acid, so that no written protein contains one.
uint32_t search_start(const char* region, uint32_t length)
{
    if (settings.excluded_count == 0) return 0;
    for (uint32_t i = length; i > 0; --i)
        if (is_excluded(region[i - 1])) return i;
    return 0;
}

// Finds the first K or R in [from, to) of one region. Successive queries of a
// region must not move `from` or `to` backwards; then every character is
// examined at most once, whatever the ranges.
struct PositiveSearch {
    uint32_t found = NONE;   // first K/R at or after the latest `from`, once seen
    uint32_t searched_to = 0; // no other K/R in [latest `from`, searched_to)

    uint32_t first(const char* region, uint32_t from, uint32_t to)
    {
        if (found != NONE && found >= from) return found < to ? found : NONE;
        for (uint32_t i = from > searched_to ? from : searched_to; i < to; ++i) {
            if (is_positive(region[i])) {
                found = i;
                searched_to = i + 1;
                return i;
            }
        }
        found = NONE;
        if (to > searched_to) searched_to = to;
        return NONE;
    }
};

// The heaviest window over a range of start positions, earliest first among
// equals. Ranges must only move forward; each window is weighed once, when it
// first enters a range.
struct BestWindow {
    // Candidate starts in increasing order with strictly decreasing weights:
    // a start that a later, at least as heavy one follows can never win.
    uint32_t start[REGION_CAPACITY];
    uint32_t weight[REGION_CAPACITY];
    uint32_t head = 0, tail = 0;
    uint32_t weighed_to = 0; // windows below this have entered a range

    void reset()
    {
        head = tail = 0;
        weighed_to = 0;
    }

    // Moves the range to [from, to), to > from, and returns the index of the
    // best start in `start`.
    uint32_t over(const char* region, uint32_t length, uint32_t from, uint32_t to)
    {
        while (head < tail && start[head] < from) ++head;
        if (weighed_to < from) weighed_to = from;
        for (; weighed_to < to; ++weighed_to) {
            const uint32_t w = window_weight(region + weighed_to, length - weighed_to);
            while (head < tail && weight[tail - 1] < w) --tail;
            start[tail] = weighed_to;
            weight[tail] = w;
            ++tail;
        }
        return head;
    }
};

BestWindow best_window;

} // namespace

void scan_region(int frame, uint64_t position_base, const char* region, uint32_t length)
{
    const uint32_t min_length = settings.min_length > 0 ? settings.min_length : 1;
    uint32_t p = search_start(region, length);
    if (length - p < min_length) return;
    const uint32_t last_start = length - min_length; // the last M that leaves enough of the region

    PositiveSearch positives;
    uint32_t run_first = NONE, run_end = 0; // the latest run of K and R: [run_first, run_end)
    best_window.reset();

    while (p <= last_start) {
        const void* m = memchr(region + p, 'M', last_start - p + 1);
        if (m == nullptr) return;
        p = static_cast<uint32_t>(static_cast<const char*>(m) - region);
        const uint32_t remaining = length - p;

        // A K or R at index 1 .. reach - 1 after the M (index 0).
        const uint32_t reach = settings.max_distance < remaining ? settings.max_distance : remaining;
        const uint32_t positive = positives.first(region, p + 1, p + reach);
        if (positive == NONE) {
            ++p;
            continue;
        }
        if (positive != run_first) {
            run_first = positive;
            for (run_end = positive; run_end < length && is_positive(region[run_end]);) ++run_end;
        }

        // Windows start right after the run, at up to max_slides positions.
        const uint32_t room = length - run_end;
        const uint32_t tries = settings.max_slides < room ? settings.max_slides : room;
        uint32_t best_weight = 0, best_start = run_end;
        if (tries > 0) {
            const uint32_t best = best_window.over(region, length, run_end, run_end + tries);
            best_weight = best_window.weight[best];
            best_start = best_window.start[best];
        }
        if (best_weight >= settings.min_weight) {
            write_record(frame, position_base, p, region + p, remaining, best_weight, best_start - p);
            return;
        }
        ++p;
    }
}
