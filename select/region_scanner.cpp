#include "region_scanner.h"

#include <cstring>

#include "../output/record_format.h"
#include "weight_tables.h"

namespace {

constexpr uint32_t NONE = UINT32_MAX;

bool is_positive(char residue) { return residue == 'K' || residue == 'R'; }

bool is_excluded(const RunSettings& settings, char residue)
{
    if (residue == INNER_M) residue = 'M';
    return residue >= 'A' && residue <= 'Z' && settings.excluded[residue - 'A'] != 0;
}

// Index at which the search for an M starts: just after the last excluded
// amino acid, so that no written protein contains one.
uint32_t search_start(const RunSettings& settings, const char* region, uint32_t length)
{
    if (settings.excluded_count == 0) return 0;
    for (uint32_t i = length; i > 0; --i)
        if (is_excluded(settings, region[i - 1])) return i;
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

// Moves the range of window starts to [from, to), to > from, and returns the
// index in `w.start` of the best start: the heaviest, earliest among equals.
// Ranges must only move forward; each window is weighed once, when it first
// enters a range, and a start that a later, at least as heavy one follows is
// dropped, since it can never win.
uint32_t best_window(int table_index, WindowScratch& w, const char* region, uint32_t length, uint32_t from,
                     uint32_t to)
{
    while (w.head < w.tail && w.start[w.head] < from) ++w.head;
    if (w.weighed_to < from) w.weighed_to = from;
    for (; w.weighed_to < to; ++w.weighed_to) {
        const uint32_t weight = window_weight(table_index, region + w.weighed_to, length - w.weighed_to);
        while (w.head < w.tail && w.weight[w.tail - 1] < weight) --w.tail;
        w.start[w.tail] = w.weighed_to;
        w.weight[w.tail] = static_cast<uint16_t>(weight);
        ++w.tail;
    }
    return w.head;
}

} // namespace

void scan_region(const RunSettings& settings, Run& run, int frame, uint64_t position_base, const char* region,
                 uint32_t length)
{
    const uint32_t min_length = settings.min_length;
    uint32_t p = search_start(settings, region, length);
    if (length - p < min_length) return;
    const uint32_t last_start = length - min_length; // the last M that leaves enough of the region

    PositiveSearch positives;
    uint32_t run_first = NONE, run_end = 0; // the latest run of K and R: [run_first, run_end)
    WindowScratch& windows = run.windows;
    windows.head = windows.tail = windows.weighed_to = 0;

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
            const uint32_t best = best_window(settings.table_index, windows, region, length, run_end, run_end + tries);
            best_weight = windows.weight[best];
            best_start = windows.start[best];
        }
        if (best_weight >= settings.min_weight) {
            write_protein(run, ProteinRecord{frame, position_base, p, region + p, remaining, best_weight, best_start - p});
            return;
        }
        ++p;
    }
}
