// The fast path of feed_bases() (translate/feed_bases.h): finds the
// stops in a span's codon marks and translates only what the scanner reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame_buffers.h"

// Progress points of a run of bases: after the base at every position that is
// a multiple of `interval`, once the records of every region closed up to
// that base are written and none of a later base, `reached` is called with
// that position and `context`. It returns false to end the run of bases
// there.
struct BaseMilestones {
    uint64_t interval;
    bool (*reached)(uint64_t bases, void* context);
    void* context;
};

// Translates a run of bases as translate_bases_reference() does: writes the
// same records in the same order, and leaves the frame buffers as it does.
// Requires settings.excluded_count == 0. Passes the progress points itself
// (interval 0: none), so that a caller who reports progress need not cut
// its runs of bases at them. Returns false when `reached` ended the run
// early; the frames are then left as they are.
bool translate_bases_lazy(const RunSettings& settings, Translation& translation, const uint8_t* bases,
                          size_t count, uint64_t position, unsigned& codon, const BaseMilestones& milestones);
