// Short records translated side by side in one span: the marks between
// them, and their regions handed to the scanner record by record
// (translate_record_batch(), translate/region_tracker.h).
#include "region_tracker.h"

#include "codon_marks.h"
#include "lazy_translation.h"
#include "region_queue.h"

namespace {

// Marks indices [from, to) as records' edges, to - from < 64.
inline void mark_edges(uint64_t* edges, uint32_t from, uint32_t to)
{
    const uint64_t run = (uint64_t{1} << (to - from)) - 1;
    edges[from / 64] |= run << (from % 64);
    if (from % 64 != 0) edges[from / 64 + 1] |= run >> (64 - from % 64);
}
inline bool is_edge(const uint64_t* edges, uint32_t i) { return (edges[i / 64] >> (i % 64) & 1) != 0; }

// A region that a record's end closes, held until the record's other
// regions are scanned: the ends close the frames in the order 0, 3, 1, 4, 2,
// 5, whatever the order of their last codons.
struct HeldEnd {
    uint32_t from, stop;
    bool at_start; // the region began at the record's start
};

void close_held_ends(const RunSettings& settings, Translation& translation, HeldEnd held[6], unsigned& frames,
                     uint32_t offset)
{
    static constexpr int ORDER[6] = {0, 3, 1, 4, 2, 5};
    for (const int frame : ORDER) {
        if ((frames >> frame & 1) == 0) continue;
        // The frame's last codon ends three indices before the mark.
        const uint64_t last = held[frame].stop - 3 - offset + 1;
        scan_open_stretch(settings, translation, frame, held[frame].from, held[frame].stop, frame < 3 ? last : last + 3,
                          held[frame].at_start, !held[frame].at_start);
    }
    frames = 0;
}

} // namespace

void translate_record_batch(const RunSettings& settings, Translation& translation, const uint8_t* bases,
                            const BatchedRecord* records, uint32_t record_count,
                            void (*enter_record)(void* context, uint32_t index), void* context)
{
    if (record_count == 0) return;
    MarkedSpan& span = translation.span;
    settle_waiting_regions(translation); // their codes are about to be replaced
    const BatchedRecord& last = records[record_count - 1];
    const uint32_t count = batch_offset_after(last.offset, last.length);
    mark_codons(translation.meaning, bases, count, 0, span);

    uint64_t* edges = span.record_edges;
    const uint32_t words = (count + 63) / 64;
    for (uint32_t w = 0; w <= words; ++w) edges[w] = 0;
    // The first record's first two indices, then from each record's end up
    // to the next one's third.
    mark_edges(edges, 0, 2);
    for (uint32_t k = 0; k < record_count; ++k) {
        const uint32_t end = records[k].offset + records[k].length;
        const uint32_t next = batch_offset_after(records[k].offset, records[k].length);
        mark_edges(edges, end, k + 1 < record_count ? next + 2 : next);
    }
    for (uint32_t w = 0; w < words; ++w) {
        span.marks[FORWARD_STOP][w] |= edges[w];
        span.marks[REVERSE_STOP][w] |= edges[w];
        span.marks[FORWARD_START][w] &= ~edges[w];
        span.marks[REVERSE_START][w] &= ~edges[w];
    }

    // Every record begins at a multiple of 3, at its base 1: index i is base
    // i + 1 of its record, mod 3.
    uint32_t next[6];
    for (uint32_t e = 0; e < 3; ++e) next[e] = next[e + 3] = (e + 2) % 3;
    const uint32_t enough = settings.min_length > 1 ? 3 * (settings.min_length - 1) : 0;
    const uint32_t queued = queue_regions(span, count, 1, enough, next);

    uint32_t r = 0;
    bool entered = false;
    HeldEnd held[6];
    unsigned held_frames = 0;
    for (uint32_t k = 0; k < queued; ++k) {
        const uint32_t stop = static_cast<uint32_t>(span.queue[k] >> 32),
                       from = static_cast<uint32_t>(span.queue[k]) >> 3;
        const int frame = static_cast<int>(span.queue[k] & 7);
        if (stop < from + 3) continue; // no residues: between records
        if (r + 1 < record_count && stop >= records[r + 1].offset) {
            close_held_ends(settings, translation, held, held_frames, records[r].offset);
            while (r + 1 < record_count && stop >= records[r + 1].offset) ++r;
            entered = false;
        }
        if (!entered) {
            enter_record(context, r);
            entered = true;
        }
        const bool at_start = from < 3 || is_edge(edges, from - 3);
        if (is_edge(edges, stop)) {
            held[frame] = HeldEnd{from, stop, at_start};
            held_frames |= 1u << frame;
            continue;
        }
        const uint64_t stop_position = stop - records[r].offset + 1;
        if (at_start)
            scan_first_stretch(settings, translation, frame, from, stop, stop_position, true, false);
        else if (frame < 3)
            scan_forward_stretch(settings, translation, frame, from, stop, stop_position);
        else
            scan_reverse_stretch(settings, translation, frame, from, stop, stop_position);
    }
    close_held_ends(settings, translation, held, held_frames, records[r].offset);
}
