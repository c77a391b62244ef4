/*
 * Hands bases to the six frames in runs no longer than every frame can take without overflowing
 * (three bases per residue), so the checks run only when a frame is about to fill. A run goes to
 * the lazy fast path when it applies; otherwise to the reference loop, cut to end at each
 * milestone; at a full frame one base at a time goes through add_checked.
 */
#include "feed_bases.h"

namespace {

// Adds the residue of one strand to `frame` for the base at `position`;
// false when the feeding must stop there.
bool add_checked(const RunSettings& settings, Translation& translation, const BaseFeed& feed, char letter, int frame,
                 uint64_t position)
{
    if (add_residue(settings, translation, letter, frame, position)) return true;
    // On overflow, OVERFLOW_SKIPS reports the frame, then skip_region drops the rest of its region
    // and the base still counts as fed.
    if (feed.on_overflow == OVERFLOW_STOPS) return false;
    if (feed.leaving_out != nullptr) feed.leaving_out(feed.context, frame, position);
    skip_region(translation, frame);
    return true;
}

} // namespace

FeedEnd feed_bases(const RunSettings& settings, Translation& translation, const BaseFeed& feed, const uint8_t* bases,
                   size_t count, uint64_t position, unsigned& codon)
{
    const bool lazy = !feed.reference && lazy_translation_applies(settings);
    const uint64_t interval = feed.milestones.interval;
    while (count > 0) {
        settle_waiting_regions(translation);
        // Zero means a frame may overflow on its next residue, so the single-base path below
        // checks each add.
        const size_t safe = 3 * size_t{overflow_free_residues(translation)};
        size_t n = count;
        if (lazy && safe > 0) {
            // The fast path passes the milestones itself, so the run need not
            // be cut at them.
            n = n < safe ? n : safe;
            if (!translate_bases_lazy(settings, translation, bases, n, position, codon, feed.milestones)) return FEED_HALTED;
        } else {
            if (interval != 0) {
                // Counts up to and including the next multiple of interval: at position 1001 with
                // interval 1000, 1000 % 1000 = 0 gives 1000 bases, ending at 2000.
                const uint64_t to_milestone = interval - (position - 1) % interval;
                n = n < to_milestone ? n : static_cast<size_t>(to_milestone);
            }
            if (safe > 0) {
                n = n < safe ? n : safe;
                translate_bases_reference(settings, translation, bases, n, position, codon);
            } else {
                // A frame is about to fill.
                n = 1;
                codon = next_codon_code(codon, *bases);
                const int frame = static_cast<int>(position % 3);
                // The same codon gives frame's forward residue and frame + 3's reverse one.
                const CodonPair pair = translation.codon_pairs[codon];
                if (!add_checked(settings, translation, feed, pair.forward, frame, position) ||
                    !add_checked(settings, translation, feed, pair.reverse, frame + 3, position))
                    return FEED_OVERFLOW;
            }
            const uint64_t last = position + n - 1;
            if (interval != 0 && last % interval == 0 && !feed.milestones.reached(last, feed.milestones.context))
                return FEED_HALTED;
        }
        bases += n;
        count -= n;
        position += n;
    }
    return FEED_DONE;
}
