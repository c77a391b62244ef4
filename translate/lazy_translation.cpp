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
    uint32_t length;        // residues and the stop mark
    uint32_t residue_count; // length - 1: the stop mark is last
    uint32_t first;         // forward: span index of residue 0; reverse: of the last residue
    uint32_t stop;          // span index of the closing stop
    const uint8_t* codes;
    const uint64_t* starts;
    const char* letters;    // by codon code, for this strand
    char* out;
    uint32_t low = 0, high = 0;
    // Such a region lies between two stops.
    static constexpr bool opened_at_boundary = false;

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
        if (to > residue_count && from <= residue_count) out[residue_count] = '*';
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

// Scans the stretch of codons from `from` up to the stop at `stop`. Its place
// is the stop's less the region's bases, and `below` more on the reverse
// strand.
template <bool FORWARD>
void scan_stretch(const RunSettings& settings, Translation& translation, int frame, uint32_t from, uint32_t stop,
                  uint64_t stop_position, uint64_t below)
{
    const uint32_t residues = (stop - from) / 3;
    const uint32_t length = residues + 1;
    if (length < settings.min_length || residues == 0) return;
    StretchRegion<FORWARD> region{length,
                                  residues,
                                  from,
                                  stop,
                                  translation.span.codes,
                                  translation.span.marks[FORWARD ? FORWARD_START : REVERSE_START],
                                  FORWARD ? translation.meaning.forward : translation.meaning.reverse,
                                  translation.span.protein};
    scan_with_rule(settings, *translation.selection, frame, stop_position - 3 * uint64_t{length} - below, region);
}

} // namespace

void scan_forward_stretch(const RunSettings& settings, Translation& translation, int frame, uint32_t from, uint32_t stop,
                          uint64_t stop_position)
{
    scan_stretch<true>(settings, translation, frame, from, stop, stop_position, 0);
}

void scan_reverse_stretch(const RunSettings& settings, Translation& translation, int frame, uint32_t from, uint32_t stop,
                          uint64_t stop_position)
{
    // N-terminus first: residue r is the codon at stop - 3 - 3r, and the stop
    // mark of the stop before `from` ends the region. It lies where
    // close_region() places a reverse region.
    scan_stretch<false>(settings, translation, frame, from, stop, stop_position, translation.true_positions ? 3 : 1);
}
