#include "region_scanner.h"

#include <cstring>

#include "scan_rule.h"

namespace {

bool is_excluded(const RunSettings& settings, char letter)
{
    const char residue = inner_residue(letter);
    return residue >= 'A' && residue <= 'Z' && settings.excluded[residue - 'A'] != 0;
}

// Index at which the search for a start codon begins: just after the last
// excluded amino acid, so that no written protein contains one; or at it
// when it is a start codon's, since a protein begins with M whatever its
// start codon codes elsewhere. Every protein begins with M: with M excluded,
// none is written.
uint32_t first_after_exclusions(const RunSettings& settings, const char* region, uint32_t length)
{
    if (settings.excluded_count == 0) return 0;
    if (settings.excluded['M' - 'A'] != 0) return length;
    for (uint32_t i = length; i > 0; --i)
        if (is_excluded(settings, region[i - 1])) return is_start_letter(region[i - 1]) ? i - 1 : i;
    return 0;
}

// A region given as an array of residue letters.
struct PlainRegion {
    const char* letters;
    uint32_t length;
    bool opened_at_boundary;
    bool atg_only; // 'M' is the only start letter

    uint32_t search_start(const RunSettings& settings) const { return first_after_exclusions(settings, letters, length); }
    uint32_t next_m(uint32_t from, uint32_t last) const
    {
        if (atg_only) {
            const void* m = memchr(letters + from, 'M', last - from + 1);
            return m == nullptr ? NO_INDEX : static_cast<uint32_t>(static_cast<const char*>(m) - letters);
        }
        for (uint32_t i = from; i <= last; ++i)
            if (is_start_letter(letters[i])) return i;
        return NO_INDEX;
    }
    const char* residues(uint32_t, uint32_t) const { return letters; }
};

} // namespace

void use_start_codons(Selection& selection, const uint8_t start_codon[256])
{
    memcpy(selection.start_codon, start_codon, sizeof selection.start_codon);
    selection.other_starts = false;
    for (unsigned letter = 0; letter < 256; ++letter)
        if (letter != 'M' && start_codon[letter] != NO_CODON) selection.other_starts = true;
}

void scan_region(const RunSettings& settings, Selection& selection, int frame, uint64_t position_base,
                 const char* region, uint32_t length, bool opened_at_boundary)
{
    // Start codons beyond ATG give letters of their own, each marked.
    PlainRegion plain{region, length, opened_at_boundary, !selection.other_starts};
    scan_with_rule(settings, selection, frame, position_base, plain);
}
