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

// Short records translated side by side in one span, as if each were fed
// alone (start_record(), then its bases, then its end): the same records in
// the same order. Record k's bases lie at bases[offset, offset + length),
// each record beginning at a multiple of 3 and followed by at least three
// more indices (batch_offset_after()), whose bases are ignored. Between
// records these indices and each record's first two, which complete no
// codon, are marked as stops of every frame, so that one walk over the stops
// finds the regions of all records; a region is told from its neighbours by
// whether these marks, not stop codons, begin or end it. Before the first
// region of record k is scanned, enter_record(context, k) is called. The
// frame buffers are neither read nor changed. Requires
// lazy_translation_applies(), no region longer than the frame buffers and
// batch_offset_after() of the last record within SPAN_BASES.
struct BatchedRecord {
    uint32_t offset, length;
};

// Where the record after one at `offset` of `length` bases begins.
inline uint32_t batch_offset_after(uint32_t offset, uint32_t length) { return offset + (length + 5) / 3 * 3; }

void translate_record_batch(const RunSettings& settings, Translation& translation, const uint8_t* bases,
                            const BatchedRecord* records, uint32_t record_count,
                            void (*enter_record)(void* context, uint32_t index), void* context);
