// The one loop that hands a driver's bases to the frames: long runs that no
// frame can overflow within, and one base at a time, with the checks, where a
// region is about to outgrow its buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../core/settings.h"
#include "frame_buffers.h"
#include "region_tracker.h"

// What a region that outgrows its buffer does to the feeding.
enum OverflowAction {
    OVERFLOW_STOPS, // feeding stops at the base that filled it (the dialogue)
    OVERFLOW_SKIPS, // the rest of the region is left out and feeding goes on (the command line)
};

struct BaseFeed {
    OverflowAction on_overflow;
    // With OVERFLOW_SKIPS, told of the frame that filled up at the base at
    // `position` before its region is left out; may be null.
    void (*leaving_out)(void* context, int frame, uint64_t position);
    void* context;
    // Progress points (interval 0: none); a milestone that returns false
    // stops the feeding.
    BaseMilestones milestones;
    // The per-residue loop even where the fast path applies: tests compare
    // the two on runs cut the same way.
    bool reference;
};

enum FeedEnd {
    FEED_DONE,     // every base was fed
    FEED_OVERFLOW, // a region outgrew its buffer under OVERFLOW_STOPS
    FEED_HALTED,   // a milestone returned false
};

// Feeds bases[0 .. count), bases[0] at `position`, `codon` holding the codon
// code of the bases before (the first two bases of a sequence only start the
// codon: the caller feeds from the third on). Every region the bases close
// is scanned and its record written before it returns.
FeedEnd feed_bases(const RunSettings& settings, Translation& translation, const BaseFeed& feed, const uint8_t* bases,
                   size_t count, uint64_t position, unsigned& codon);
