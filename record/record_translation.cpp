#include "record_translation.h"

#include <cerrno>
#include <cstring>

#include "../input/base_filter.h"
#include "../output/cds_records.h"
#include "../output/record_format.h"
#include "../translate/feed_bases.h"
#include "../translate/frame_buffers.h"
#include "../translate/genetic_code.h"

namespace {

// A frame has filled its buffer with the codon that ends at `position`: its
// region is longer than the limit, and the rest up to the frame's next stop
// is left out. The first time, it is counted and its first base noted; it is
// told once it ends. (A circular record's first regions are left out too,
// but they are no such stretch: they are read at its end.)
void note_long_region(Run& run, RecordState& record, int frame, uint64_t position)
{
    if (!run.translation.frames[frame].skipping && record.report_stretch != nullptr) {
        ++run.long_regions;
        // The full frame holds forward_fill codons, the last ending at `position`.
        record.stretch_first[frame] = position + 1 - 3 * uint64_t{run.translation.forward_fill};
    }
}

void leave_out_long_region(Run& run, RecordState& record, int frame, uint64_t position)
{
    note_long_region(run, record, frame, position);
    skip_region(run.translation, frame);
}

// Tells the stretch being left out in `frame`, if it is one that was
// counted, as ending at base `last`.
void tell_stretch(RecordState& record, const Run& run, int frame, uint64_t last, StretchEnd end)
{
    const uint64_t first = record.stretch_first[frame];
    if (first == 0) return;
    record.stretch_first[frame] = 0;
    if (record.report_stretch != nullptr)
        record.report_stretch(record.report_context, LongStretch{record.file, run.sink.record_name, frame,
                                                                 first == STRETCH_BEGAN_BEFORE ? 0 : first, last, end});
}

// Tells the stretches that stops have ended since the last look, in the
// order of their ends (of their frames where they end together), so that
// the order does not depend on how the bases were cut into runs.
void tell_ended_stretches(Run& run, RecordState& record)
{
    while (run.translation.stretches_ended != 0) {
        int next = -1;
        for (int frame = 0; frame < 6; ++frame)
            if ((run.translation.stretches_ended >> frame & 1) != 0 &&
                (next < 0 || run.translation.stretch_last[frame] < run.translation.stretch_last[next]))
                next = frame;
        tell_stretch(record, run, next, run.translation.stretch_last[next], STRETCH_STOPPED);
        run.translation.stretches_ended = static_cast<uint8_t>(run.translation.stretches_ended & ~(1u << next));
    }
}

// A frame of the record being fed has filled up at `position`.
struct FeedingRecord {
    Run* run;
    RecordState* record;
};

void leave_out_while_feeding(void* context, int frame, uint64_t position)
{
    FeedingRecord& feeding = *static_cast<FeedingRecord*>(context);
    // Stretches ended earlier in this feeding are told first: this frame's
    // may be among them.
    tell_ended_stretches(*feeding.run, *feeding.record);
    note_long_region(*feeding.run, *feeding.record, frame, position); // feed_bases() leaves it out
}

// Translates bases that hold no gap, stops closing their regions.
void translate_known_bases(const RunSettings& settings, Run& run, RecordState& record, const uint8_t* bases,
                           size_t count)
{
    // The first two bases only start the codon.
    while (count > 0 && record.codon_bases < 2) {
        record.codon = next_codon_code(record.codon, *bases++);
        ++record.codon_bases;
        ++record.bases;
        --count;
    }
    if (count == 0) return;
    FeedingRecord feeding = {&run, &record};
    const BaseFeed feed = {OVERFLOW_SKIPS, leave_out_while_feeding, &feeding, {0, nullptr, nullptr}, false};
    feed_bases(settings, run.translation, feed, bases, count, record.bases + 1, record.codon);
    record.bases += count;
    if (run.translation.stretches_ended != 0) tell_ended_stretches(run, record);
}

// Translates the held-back unknown bases: their run was too short for a gap.
void release_unknown_run(const RunSettings& settings, Run& run, RecordState& record)
{
    static const struct Unknowns {
        uint8_t codes[4096];
        constexpr Unknowns() : codes() { for (uint8_t& code : codes) code = BASE_UNKNOWN; }
    } unknowns;
    while (record.unknown_run > 0) {
        const uint32_t n = record.unknown_run < sizeof unknowns.codes ? record.unknown_run : sizeof unknowns.codes;
        translate_known_bases(settings, run, record, unknowns.codes, n);
        record.unknown_run -= n;
    }
}

// The last base of a frame's last codon up to base n.
uint64_t last_codon_end(uint64_t n, int frame) { return n - (n + 3 - static_cast<uint64_t>(frame % 3)) % 3; }

// Closes every frame at its last whole codon up to base n, as at the end of
// a record (or before a gap, as `end` says).
void close_frames(const RunSettings& settings, Run& run, RecordState& record, uint64_t n, StretchEnd end)
{
    if (n < 3) return; // too short for a codon: nothing to close
    for (int frame = 0; frame < 3; ++frame) {
        const uint64_t last = last_codon_end(n, frame);
        tell_stretch(record, run, frame, last, end);
        tell_stretch(record, run, frame + 3, last, end);
        close_region(settings, run.translation, CLOSE_MARKER, frame, last);
        close_region(settings, run.translation, CLOSE_MARKER, frame + 3, last + 3);
    }
}

// Tells the stretches still being left out at the end of a record of n bases.
void tell_open_stretches(RecordState& record, const Run& run, uint64_t n)
{
    for (int frame = 0; frame < 6; ++frame) tell_stretch(record, run, frame, last_codon_end(n, frame), STRETCH_AT_RECORD_END);
}

// A gap begins after base record.bases: every frame closes there and opens
// afresh after the gap. `run_length` bases of it are passed over.
void enter_gap(const RunSettings& settings, Run& run, RecordState& record, uint64_t run_length)
{
    close_frames(settings, run, record, record.bases, STRETCH_AT_GAP);
    reset_frame_buffers(run.translation, LONG_REGION_CAPACITY, LONG_REGION_LIMIT + 1);
    record.bases += run_length;
    record.codon = 0;
    record.codon_bases = 0;
    record.unknown_run = 0;
    record.in_gap = true;
}

// The length of the run of unknown bases at the start of bases[0 .. count).
size_t leading_unknowns(const uint8_t* bases, size_t count)
{
    size_t k = 0;
    while (k < count && bases[k] == BASE_UNKNOWN) ++k;
    return k;
}

// Reads a frame on over ring[from .. end), base i at position offset + i,
// `codon` and `codon_bases` carrying the bases before: up to a stop whose
// codon lies wholly in `ring`, which closes the region and writes it. A stop
// across the origin (the first two codons past a circular record's end)
// closes the region that ran off the end, and the next one, which the start
// left out, reads on to such a stop too, as far as `after_origin`; when
// `ring` holds the whole record (`whole`, `size` bases) that is round to the
// same stop again, short of the region's own first base (ring[i] being
// ring[i - size] from `size` on). Where
// reading stops short of a stop, the region closes when `close_at_end` or
// when a gap (at `gap_at`) follows, and is otherwise left out.
struct RingReading {
    const uint8_t* ring;
    size_t size, from, end, after_origin, gap_at;
    uint64_t offset;
    unsigned codon, codon_bases;
    bool whole, close_at_end;
};

void read_frame_on(const RunSettings& settings, Run& run, RecordState& record, int frame, RingReading reading,
                   uint64_t last)
{
    size_t end = reading.end;
    for (size_t i = reading.from; i < end; ++i) {
        reading.codon = next_codon_code(reading.codon, reading.ring[i < reading.size ? i : i - reading.size]);
        if (reading.codon_bases < 2) {
            ++reading.codon_bases;
            continue;
        }
        const uint64_t position = reading.offset + i;
        if (position % 3 != static_cast<uint64_t>(frame % 3)) continue;
        const CodonPair pair = run.translation.codon_pairs[reading.codon];
        const char letter = frame < 3 ? pair.forward : pair.reverse;
        if (letter == '*') {
            close_region(settings, run.translation, '*', frame, position);
            tell_ended_stretches(run, record);
            if (i >= 2) return;
            end = reading.whole ? i + 1 + reading.size : reading.after_origin;
            continue;
        }
        if (!add_residue(settings, run.translation, letter, frame, position)) leave_out_long_region(run, record, frame, position);
        last = position;
    }
    if (reading.close_at_end || end == reading.gap_at) {
        tell_stretch(record, run, frame, last, end == reading.gap_at ? STRETCH_AT_GAP : STRETCH_AT_RECORD_END);
        close_region(settings, run.translation, CLOSE_MARKER, frame, frame < 3 ? last : last + 3);
    }
}

// The first base of the region open in `frame` at the end of a record of n
// bases.
uint64_t open_region_start(const Run& run, int frame, uint64_t n)
{
    const FrameBuffer& buffer = run.translation.frames[frame];
    uint64_t residues = buffer.cursor;
    if (frame >= 3) // a reverse region holds the mark of the stop before it, if it began at one
        residues = buffer.top - buffer.cursor - (buffer.top == run.translation.capacity ? 1 : 0);
    return last_codon_end(n, frame) + 1 - 3 * residues;
}

// The end of a circular record of n bases, the unknown bases at its end
// held back or passed over as a gap.
void finish_circular_record(const RunSettings& settings, Run& run, RecordState& record)
{
    const RingStart& ring = *record.ring;
    const uint64_t n = record.bases + record.unknown_run;
    if (run.sink.history != nullptr) {
        run.sink.history->ring_start = ring.bases.data();
        run.sink.history->ring_start_size = ring.bases.size();
    }
    const uint32_t gap = settings.gap;
    size_t leading = 0; // unknown bases at the start
    while (leading < ring.bases.size() && ring.bases[leading] == BASE_UNKNOWN) ++leading;
    const size_t ring_end = ring.gap_at != NO_GAP ? ring.gap_at : ring.bases.size();
    if (gap != 0 && (ring.gap_at == 0 || record.in_gap || leading + record.unknown_run >= gap)) {
        // A gap across the origin ends the regions at the end, and the
        // start's first regions open after it.
        if (!record.in_gap) close_frames(settings, run, record, record.bases, STRETCH_AT_GAP);
        if (ring.gap_at != 0 && n >= 3) {
            reset_frame_buffers(run.translation, LONG_REGION_CAPACITY, LONG_REGION_LIMIT + 1);
            // They end at the first gap after them, or where the known bases
            // at the end stop.
            const size_t known_end = record.in_gap ? ring_end : static_cast<size_t>(record.bases);
            const size_t end = ring_end < known_end ? ring_end : known_end;
            const RingReading reading = {ring.bases.data(), ring.bases.size(), leading, end, end, ring.gap_at, 1, 0, 0,
                                         false, true};
            for (int frame = 0; frame < 6; ++frame) read_frame_on(settings, run, record, frame, reading, leading);
        }
        tell_open_stretches(record, run, n);
        return;
    }
    release_unknown_run(settings, run, record);
    if (n < 3) return;
    settle_waiting_regions(run.translation); // the open regions read on in their buffers
    // Each open region reads on past the end, short of its own first base.
    // After a stop across the origin, a frame with no other stop reads all
    // round to it again.
    run.sink.ring_length = n;
    const bool whole = ring.gap_at == NO_GAP && ring.bases.size() == n;
    for (int frame = 0; frame < 6; ++frame) {
        // A region being left out gives nothing, but a stop across the
        // origin may still end it.
        const uint64_t first = run.translation.frames[frame].skipping ? 3 : open_region_start(run, frame, n);
        const size_t limit = first > 1 ? static_cast<size_t>(first - 1) : 0;
        const size_t end = ring_end < limit ? ring_end : limit;
        const RingReading reading = {ring.bases.data(), ring.bases.size(), 0, end, ring_end, ring.gap_at, n + 1,
                                     record.codon, record.codon_bases, whole, false};
        read_frame_on(settings, run, record, frame, reading, last_codon_end(n, frame));
    }
    run.sink.ring_length = 0;
    tell_open_stretches(record, run, n);
}

} // namespace

void print_long_stretch(FILE* stream, const LongStretch& stretch)
{
    static const char* const CUT[] = {"", " (cut there by the record's end)", " (cut there by an assembly gap)"};
    fprintf(stream,
            "orfweigh: %s: record '%s': over %u codons without a stop in frame %d, bases %llu to %llu%s; "
            "that stretch is left out\n",
            stretch.file, stretch.name, LONG_REGION_LIMIT, stretch.frame + 1,
            static_cast<unsigned long long>(stretch.first), static_cast<unsigned long long>(stretch.last),
            CUT[stretch.end]);
}

void start_record(Run& run, RecordState& record, const char* name, const char* id, bool circular)
{
    resume_record(run, record, name, id, 1, circular);
}

void resume_record(Run& run, RecordState& record, const char* name, const char* id, uint64_t position,
                   bool circular)
{
    reset_frame_buffers(run.translation, LONG_REGION_CAPACITY, LONG_REGION_LIMIT + 1);
    run.sink.record_name = name;
    run.sink.record_id = id;
    for (uint64_t& first : record.stretch_first) first = 0;
    record.bases = position - 1;
    record.codon = 0;
    record.codon_bases = 0;
    record.unknown_run = 0;
    record.in_gap = false;
    record.open = true;
    record.circular = circular;
    if (run.sink.history != nullptr) reset_base_history(*run.sink.history, position);
    if (circular && position == 1) {
        // The first regions are read at the end, as the ends of the regions
        // that run off it.
        for (int frame = 0; frame < 6; ++frame) skip_region(run.translation, frame);
        clear_ring_start(*record.ring);
    }
}

namespace {

void translate_bases(const RunSettings& settings, Run& run, RecordState& record, const uint8_t* bases, size_t count)
{
    if (record.circular && !record.ring->complete)
        keep_ring_start(*record.ring, run.translation.codon_pairs, settings.gap, bases, count);
    const uint32_t gap = settings.gap;
    if (gap == 0) {
        translate_known_bases(settings, run, record, bases, count);
        return;
    }
    while (count > 0) {
        const size_t k = leading_unknowns(bases, count);
        if (record.in_gap || record.unknown_run + k >= gap) {
            // The gap goes on, or the held-back run has grown into one.
            if (!record.in_gap) enter_gap(settings, run, record, record.unknown_run);
            record.bases += k;
            bases += k;
            count -= k;
            record.in_gap = count == 0;
            continue;
        }
        if (k == count) { // a run that may go on in the next bases
            record.unknown_run += static_cast<uint32_t>(k);
            return;
        }
        release_unknown_run(settings, run, record);
        // Up to the next run of unknown bases that is a gap or may become
        // one at the end of these bases.
        size_t end = k;
        for (;;) {
            const void* found = memchr(bases + end, BASE_UNKNOWN, count - end);
            if (found == nullptr) {
                end = count;
                break;
            }
            const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(found) - bases);
            const size_t run_length = leading_unknowns(bases + at, count - at);
            if (run_length >= gap || at + run_length == count) {
                end = at;
                break;
            }
            end = at + run_length;
        }
        translate_known_bases(settings, run, record, bases, end);
        bases += end;
        count -= end;
    }
}

} // namespace

void translate_record_bases(const RunSettings& settings, Run& run, RecordState& record, const uint8_t* bases,
                            size_t count)
{
    BaseHistory* history = run.sink.history;
    if (history == nullptr) {
        translate_bases(settings, run, record, bases, count);
        return;
    }
    // A step at a time, each kept before it is translated, so that the
    // history still holds every region the step closes.
    while (count > 0) {
        const size_t step = count < BASE_HISTORY_STEP ? count : BASE_HISTORY_STEP;
        keep_bases(*history, record.bases + record.unknown_run + 1, bases, step);
        translate_bases(settings, run, record, bases, step);
        bases += step;
        count -= step;
    }
}

// A frame's last codon ends at the last base of the record in its phase.
void finish_record(const RunSettings& settings, Run& run, RecordState& record)
{
    if (!record.open) return;
    record.open = false;
    const uint64_t length = record.bases + record.unknown_run;
    if (record.circular) {
        finish_circular_record(settings, run, record);
        if (run.sink.format->record_end != nullptr && length > 0) run.sink.format->record_end(run.sink, length, true);
        return;
    }
    release_unknown_run(settings, run, record);
    if (!record.in_gap) close_frames(settings, run, record, record.bases, STRETCH_AT_RECORD_END);
    if (run.sink.format->record_end != nullptr && length > 0) run.sink.format->record_end(run.sink, length, false);
}
