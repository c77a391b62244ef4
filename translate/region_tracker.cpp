// The fast path of feed_bases(): regions are tracked as a frame and a
// first codon index over a marked span, and translated only on demand.
//
// Invariant: between spans every frame buffer holds exactly what the
// per-residue loop leaves there (the open region's residues, a reverse
// region's end mark, the skipping flag), so that add_residue(),
// close_region(), skip_region() and overflow_free_residues() work on it as
// before. Within a span, next[f] is the index of the first codon of frame f
// not yet in its buffer nor in a closed region. A walk over the stops
// (translate/region_queue.h) queues the regions that need work in base
// order, the forward frame before the reverse one at the same base, as the
// per-residue loop closes them, and they are handled in that order. The walk
// visits only the stops that close a region worth scanning, found a word at
// a time. The first region a frame closes in a span may have begun before
// it: if its buffer holds residues, the new ones join them and
// close_region() scans it. Every other region lies wholly in the span and is
// scanned on demand (translate/lazy_translation.h); one without an M that
// leaves the minimum length cannot hold a protein and is not queued. The
// regions open at the span's end go to their buffers, or wait in the span
// when the translation lets them (Translation::open_regions_wait), so that a
// record's end that comes before the next span scans them in place.
#include "region_tracker.h"

#include "codon_marks.h"
#include "genetic_code.h"
#include "lazy_translation.h"
#include "region_queue.h"

namespace {

// Calls milestones.reached for every milestone below `position`; false when
// one of them ends the run.
bool pass_milestones(const BaseMilestones& milestones, uint64_t& next_milestone, uint64_t position)
{
    for (; next_milestone < position; next_milestone += milestones.interval)
        if (!milestones.reached(next_milestone, milestones.context)) return false;
    return true;
}

// Returns false when a milestone ended the run.
bool track_span(const RunSettings& settings, Translation& translation, const uint8_t* bases, uint32_t count, uint64_t position,
                 unsigned codon, const BaseMilestones& milestones, uint64_t& next_milestone)
{
    MarkedSpan& span = translation.span;
    settle_waiting_regions(translation); // their codes are about to be replaced
    mark_codons(translation.meaning, bases, count, codon, span);

    // The first codon of frames e and e + 3 is the first base whose position
    // is e mod 3.
    const uint32_t phase0 = static_cast<uint32_t>(position % 3);
    uint32_t next[6];
    for (uint32_t e = 0; e < 3; ++e) next[e] = next[e + 3] = (e + 3 - phase0) % 3;

    const uint32_t enough = settings.min_length > 1 ? 3 * (settings.min_length - 1) : 0;
    const uint32_t queued = queue_regions(span, count, phase0, enough, next);
    const uint64_t* queue = span.queue;

    // The queued regions in order: the first of each frame through its
    // buffer, unless the buffer holds none of its residues, the others on
    // demand.
    bool first_of_frame[6] = {true, true, true, true, true, true};
    for (uint32_t k = 0; k < queued; ++k) {
        const uint32_t stop = static_cast<uint32_t>(queue[k] >> 32),
                       from = static_cast<uint32_t>(queue[k]) >> 3;
        const int frame = static_cast<int>(queue[k] & 7);
        const uint64_t stop_position = position + stop;
        if (__builtin_expect(next_milestone < stop_position, 0) &&
            !pass_milestones(milestones, next_milestone, stop_position))
            return false;
        if (first_of_frame[frame]) {
            first_of_frame[frame] = false;
            const FrameBuffer& buffer = translation.frames[frame];
            if (buffer.skipping || !holds_no_residues(translation, frame)) {
                add_codons_to_frame(translation, frame, from, stop);
                close_region(settings, translation, '*', frame, stop_position);
            } else {
                const bool opened_at_boundary = buffer.opened_at_boundary, has_mark = buffer.cursor != buffer.top;
                restart_region(translation, frame, '*');
                scan_first_stretch(settings, translation, frame, from, stop, stop_position, opened_at_boundary, has_mark);
            }
        } else if (frame < 3) {
            scan_forward_stretch(settings, translation, frame, from, stop, stop_position);
        } else {
            scan_reverse_stretch(settings, translation, frame, from, stop, stop_position);
        }
    }
    // The open regions' residues go to their buffers, or wait in the span.
    if (translation.open_regions_wait) {
        for (int frame = 0; frame < 6; ++frame) translation.waiting_from[frame] = next[frame];
        translation.waiting_end = count;
        translation.regions_waiting = true;
    } else {
        for (int frame = 0; frame < 6; ++frame) add_codons_to_frame(translation, frame, next[frame], count);
    }
    return pass_milestones(milestones, next_milestone, position + count);
}

} // namespace

bool translate_bases_lazy(const RunSettings& settings, Translation& translation, const uint8_t* bases, size_t count,
                          uint64_t position, unsigned& codon, const BaseMilestones& milestones)
{
    // The first milestone at or after `position`.
    uint64_t next_milestone = UINT64_MAX;
    if (milestones.interval != 0) next_milestone = (position + milestones.interval - 1) / milestones.interval * milestones.interval;
    while (count > 0) {
        const uint32_t n = count < SPAN_BASES ? static_cast<uint32_t>(count) : SPAN_BASES;
        if (!track_span(settings, translation, bases, n, position, codon, milestones, next_milestone)) return false;
        for (uint32_t i = n < 3 ? 0 : n - 3; i < n; ++i) codon = next_codon_code(codon, bases[i]);
        bases += n;
        count -= n;
        position += n;
    }
    return true;
}
