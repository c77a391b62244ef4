#include "region_scanner.h"

#include <cstring>

#include "scan_rule.h"

namespace {

bool is_excluded(const RunSettings& settings, char residue)
{
    if (residue == INNER_M) residue = 'M';
    return residue >= 'A' && residue <= 'Z' && settings.excluded[residue - 'A'] != 0;
}

// Index at which the search for an M starts: just after the last excluded
// amino acid, so that no written protein contains one.
uint32_t first_after_exclusions(const RunSettings& settings, const char* region, uint32_t length)
{
    if (settings.excluded_count == 0) return 0;
    for (uint32_t i = length; i > 0; --i)
        if (is_excluded(settings, region[i - 1])) return i;
    return 0;
}

// A region given as an array of residue letters.
struct PlainRegion {
    const char* letters;
    uint32_t length;

    uint32_t search_start(const RunSettings& settings) const { return first_after_exclusions(settings, letters, length); }
    uint32_t next_m(uint32_t from, uint32_t last) const
    {
        const void* m = memchr(letters + from, 'M', last - from + 1);
        return m == nullptr ? NO_INDEX : static_cast<uint32_t>(static_cast<const char*>(m) - letters);
    }
    const char* residues(uint32_t, uint32_t) const { return letters; }
};

} // namespace

void scan_region(const RunSettings& settings, Run& run, int frame, uint64_t position_base, const char* region,
                 uint32_t length)
{
    PlainRegion plain{region, length};
    scan_with_rule(settings, run, frame, position_base, plain);
}
