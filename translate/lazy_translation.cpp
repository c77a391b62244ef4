#include "lazy_translation.h"

#include "../select/region_scanner.h"
#include "codon_marks.h"

namespace {

constexpr uint32_t NONE = UINT32_MAX;

// Bits i of a word with i % 3 == q.
constexpr uint64_t PHASE_BITS[3] = {0x9249249249249249u, 0x2492492492492492u, 0x4924924924924924u};

// The bits of word w of a chunk whose index is `phase` mod 3 (64 is 1 mod 3).
inline uint64_t in_phase(uint32_t w, uint32_t phase) { return PHASE_BITS[(phase + 3 - w % 3) % 3]; }

// The lowest set index j of `words` in [from, to] with j % 3 == from % 3, or NONE.
uint32_t first_mark(const uint64_t* words, uint32_t from, uint32_t to)
{
    const uint32_t phase = from % 3;
    for (uint32_t w = from / 64; w <= to / 64; ++w) {
        uint64_t bits = words[w] & in_phase(w, phase);
        if (w == from / 64) bits &= ~uint64_t{0} << (from % 64);
        if (w == to / 64) bits &= ~uint64_t{0} >> (63 - to % 64);
        if (bits != 0) return 64 * w + static_cast<uint32_t>(__builtin_ctzll(bits));
    }
    return NONE;
}

// The highest set index j of `words` in [from, to] with j % 3 == to % 3, or NONE.
uint32_t last_mark(const uint64_t* words, uint32_t from, uint32_t to)
{
    const uint32_t phase = to % 3;
    for (uint32_t w = to / 64 + 1; w-- > from / 64;) {
        uint64_t bits = words[w] & in_phase(w, phase);
        if (w == from / 64) bits &= ~uint64_t{0} << (from % 64);
        if (w == to / 64) bits &= ~uint64_t{0} >> (63 - to % 64);
        if (bits != 0) return 64 * w + 63 - static_cast<uint32_t>(__builtin_clzll(bits));
    }
    return NONE;
}

} // namespace

void add_codons_to_frame(Run& run, int frame, uint32_t from, uint32_t to)
{
    FrameBuffer& buffer = run.frames[frame];
    const uint8_t* codes = run.chunk.codes;
    if (frame < 3) {
        const char* letters = run.meaning.forward;
        char* out = buffer.slots + buffer.cursor;
        for (uint32_t j = from; j < to; j += 3) *out++ = letters[codes[j]];
        buffer.cursor = static_cast<uint32_t>(out - buffer.slots);
        return;
    }
    const char* letters = run.meaning.reverse;
    char* out = buffer.slots + buffer.cursor;
    for (uint32_t j = from; j < to; j += 3) *--out = letters[codes[j]];
    buffer.cursor = static_cast<uint32_t>(out - buffer.slots);
}

void scan_forward_stretch(const RunSettings& settings, Run& run, int frame, uint32_t from, uint32_t stop,
                          uint64_t stop_position)
{
    // The region: residues 0 .. residues - 1, then the stop mark.
    const uint32_t residues = (stop - from) / 3;
    const uint32_t length = residues + 1;
    if (length < settings.min_length || residues == 0) return;
    const uint32_t last_start = length - settings.min_length; // the last index an M may have
    const uint32_t last_index = last_start < residues - 1 ? last_start : residues - 1;
    const uint32_t m = first_mark(run.chunk.marks[FORWARD_START], from, from + 3 * last_index);
    if (m == NONE) return;

    const uint8_t* codes = run.chunk.codes;
    const char* letters = run.meaning.forward;
    char* out = run.chunk.protein;
    for (uint32_t j = m; j < stop; j += 3) *out++ = letters[codes[j]];
    *out++ = '*';
    const uint32_t skipped = (m - from) / 3;
    const uint64_t position_base = stop_position - 3 * uint64_t{length} + 3 * uint64_t{skipped};
    scan_region(settings, run, frame, position_base, run.chunk.protein, length - skipped);
}

void scan_reverse_stretch(const RunSettings& settings, Run& run, int frame, uint32_t from, uint32_t stop,
                          uint64_t stop_position)
{
    // The region, N-terminus first: residue r is the codon at stop - 3 - 3r,
    // and the stop mark of the stop before `from` ends it.
    const uint32_t residues = (stop - from) / 3;
    const uint32_t length = residues + 1;
    if (length < settings.min_length || residues == 0) return;
    const uint32_t last_start = length - settings.min_length;
    const uint32_t last_index = last_start < residues - 1 ? last_start : residues - 1;
    const uint32_t m = last_mark(run.chunk.marks[REVERSE_START], stop - 3 - 3 * last_index, stop - 3);
    if (m == NONE) return;

    const uint8_t* codes = run.chunk.codes;
    const char* letters = run.meaning.reverse;
    char* out = run.chunk.protein;
    for (uint32_t j = m + 3; j > from; j -= 3) *out++ = letters[codes[j - 3]];
    *out++ = '*';
    const uint32_t skipped = (stop - 3 - m) / 3;
    // As close_region() places a reverse region; the part before the M does
    // not move it.
    const uint64_t below = run.true_positions ? 3 : 1;
    const uint64_t position_base = stop_position - 3 * uint64_t{length} - below;
    scan_region(settings, run, frame, position_base, run.chunk.protein, length - skipped);
}
