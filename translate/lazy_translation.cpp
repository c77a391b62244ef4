#include "lazy_translation.h"

#include "../select/scan_rule.h"
#include "codon_marks.h"

void add_codons_to_frame(Translation& translation, int frame, uint32_t from, uint32_t to)
{
    FrameBuffer& buffer = translation.frames[frame];
    const uint8_t* codes = translation.span.codes;
    if (frame < 3) {
        const char* letters = translation.meaning.forward;
        char* out = buffer.slots + buffer.cursor;
        for (uint32_t j = from; j < to; j += 3) *out++ = letters[codes[j]];
        buffer.cursor = static_cast<uint32_t>(out - buffer.slots);
        return;
    }
    const char* letters = translation.meaning.reverse;
    char* out = buffer.slots + buffer.cursor;
    for (uint32_t j = from; j < to; j += 3) *--out = letters[codes[j]];
    buffer.cursor = static_cast<uint32_t>(out - buffer.slots);
}

namespace {

// A region of a marked span, translated as the scanning rule reads it into
// translation.span.protein at the same indices. Invariant: letters [low, high) are
// translated; a request that starts beyond `high` leaves the gap out, since
// the rule never reads before the latest M it has asked for.
template <bool FORWARD>
struct StretchRegion {
    uint32_t length;        // residues, and the stop mark if there is one
    uint32_t residue_count;
    uint32_t first;         // forward: span index of residue 0; reverse: of the last residue
    uint32_t stop;          // span index of the closing stop, or where one would end after the last codon
    const uint8_t* codes;
    const uint64_t* starts;
    const char* letters;    // by codon code, for this strand
    char* out;
    bool opened_at_boundary;
    bool has_mark;          // a stop mark follows the residues
    uint32_t low = 0, high = 0;

    // The span index of residue r.
    uint32_t codon_of(uint32_t r) const { return FORWARD ? first + 3 * r : stop - 3 - 3 * r; }

    uint32_t search_start(const RunSettings&) const { return 0; }

    uint32_t next_m(uint32_t from, uint32_t last) const
    {
        if (last >= residue_count) last = residue_count - 1; // the stop mark is no M
        if (from > last) return NO_INDEX;
        if (FORWARD) {
            const uint32_t j = first_mark(starts, codon_of(from), codon_of(last));
            return j == NO_MARK ? NO_INDEX : (j - first) / 3;
        }
        const uint32_t j = last_mark(starts, codon_of(last), codon_of(from));
        return j == NO_MARK ? NO_INDEX : (stop - 3 - j) / 3;
    }

    void translate(uint32_t from, uint32_t to)
    {
        const uint32_t end = to < residue_count ? to : residue_count;
        if (from < end) {
            // Four residues a step: the codes of a strand lie 3 apart, in
            // falling order on the reverse strand.
            constexpr int step = FORWARD ? 3 : -3;
            const uint8_t* code = codes + codon_of(from);
            uint32_t r = from;
            for (; r + 4 <= end; r += 4, code += 4 * step) {
                out[r] = letters[code[0]];
                out[r + 1] = letters[code[step]];
                out[r + 2] = letters[code[2 * step]];
                out[r + 3] = letters[code[3 * step]];
            }
            for (; r < end; ++r, code += step) out[r] = letters[*code];
        }
        if (has_mark && to > residue_count && from <= residue_count) out[residue_count] = '*';
    }

    const char* residues(uint32_t from, uint32_t to)
    {
        if (from > high) low = high = from;
        if (from < low) {
            translate(from, low);
            low = from;
        }
        if (to > high) {
            translate(high, to);
            high = to;
        }
        return out;
    }
};

// Scans the stretch of codons from `from` up to the stop at `stop` as a
// region placed at `position_base`; `has_mark`: a stop mark follows its
// residues.
template <bool FORWARD>
void scan_stretch(const RunSettings& settings, Translation& translation, int frame, uint32_t from, uint32_t stop,
                  uint64_t position_base, bool has_mark, bool opened_at_boundary)
{
    const uint32_t residues = (stop - from) / 3;
    const uint32_t length = residues + (has_mark ? 1 : 0);
    if (length < settings.min_length || residues == 0) return;
    StretchRegion<FORWARD> region{length,
                                  residues,
                                  from,
                                  stop,
                                  translation.span.codes,
                                  translation.span.marks[FORWARD ? FORWARD_START : REVERSE_START],
                                  FORWARD ? translation.meaning.forward : translation.meaning.reverse,
                                  translation.span.protein,
                                  opened_at_boundary,
                                  has_mark};
    scan_with_rule(settings, *translation.selection, frame, position_base, region);
}

} // namespace

// The regions between two stops are most of the scanning: their scans are
// built whole, with the rule inlined and the region's ends known.
__attribute__((flatten)) void scan_forward_stretch(const RunSettings& settings, Translation& translation, int frame,
                                                   uint32_t from, uint32_t stop, uint64_t stop_position)
{
    const uint32_t length = (stop - from) / 3 + 1;
    scan_stretch<true>(settings, translation, frame, from, stop, stop_position - 3 * uint64_t{length}, true, false);
}

__attribute__((flatten)) void scan_reverse_stretch(const RunSettings& settings, Translation& translation, int frame,
                                                   uint32_t from, uint32_t stop, uint64_t stop_position)
{
    // N-terminus first: residue r is the codon at stop - 3 - 3r, and the stop
    // mark of the stop before `from` ends the region.
    const uint32_t length = (stop - from) / 3 + 1;
    scan_stretch<false>(settings, translation, frame, from, stop,
                        reverse_region_base(translation, stop_position, length), true, false);
}

void scan_first_stretch(const RunSettings& settings, Translation& translation, int frame, uint32_t from, uint32_t stop,
                        uint64_t stop_position, bool opened_at_boundary, bool has_mark)
{
    if (frame < 3) {
        const uint32_t length = (stop - from) / 3 + 1;
        scan_stretch<true>(settings, translation, frame, from, stop, stop_position - 3 * uint64_t{length}, true,
                           opened_at_boundary);
        return;
    }
    const uint32_t length = (stop - from) / 3 + (has_mark ? 1 : 0);
    scan_stretch<false>(settings, translation, frame, from, stop,
                        reverse_region_base(translation, stop_position, length), has_mark, false);
}

void scan_open_stretch(const RunSettings& settings, Translation& translation, int frame, uint32_t from, uint32_t end,
                       uint64_t position, bool opened_at_boundary, bool has_mark)
{
    const uint32_t residues = (end - from + 2) / 3;
    const uint32_t stop = from + 3 * residues; // where a stop after the last codon would end
    if (frame < 3) {
        scan_stretch<true>(settings, translation, frame, from, stop, position - 3 * uint64_t{residues}, false,
                           opened_at_boundary);
        return;
    }
    scan_stretch<false>(settings, translation, frame, from, stop,
                        reverse_region_base(translation, position, residues + (has_mark ? 1 : 0)), has_mark, true);
}
