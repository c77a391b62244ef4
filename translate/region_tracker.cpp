// The fast path of translate_bases(): regions are tracked as a frame and a
// first codon index over a marked chunk, and translated only on demand.
//
// Invariant: between chunks every frame buffer holds exactly what the
// per-residue loop leaves there (the open region's residues, a reverse
// region's end mark, the skipping flag), so that add_residue(),
// close_region(), skip_region() and overflow_free_residues() work on it as
// before. Within a chunk, next[f] is the index of the first codon of frame f
// not yet in its buffer nor in a closed region. The walk over the stops
// queues the regions that need work in base order, the forward frame before
// the reverse one at the same base, as the per-residue loop closes them, and
// they are handled in that order. The first region a frame closes in a chunk
// may have begun before it: its new residues go to the buffer and
// close_region() scans it. Every later one lies wholly in the chunk and is
// scanned on demand (translate/lazy_translation.h); one shorter than the
// minimum length, or (when the minimum length is small) one without a start
// codon, cannot hold a protein and is not queued.
#include "codon_marks.h"
#include "frame_buffers.h"
#include "genetic_code.h"
#include "lazy_translation.h"

namespace {

constexpr BaseMilestones NO_MILESTONES = {0, nullptr};

// i % 3 for i < 66.
struct PhaseTable {
    uint8_t phase[66];
};
constexpr PhaseTable make_phases()
{
    PhaseTable table{};
    for (uint32_t i = 0; i < 66; ++i) table.phase[i] = static_cast<uint8_t>(i % 3);
    return table;
}
constexpr PhaseTable PHASE_TABLE = make_phases();
constexpr const uint8_t* PHASES = PHASE_TABLE.phase;

// Calls milestones.reached for every milestone below `position`; false when
// one of them ends the run.
bool pass_milestones(const BaseMilestones& milestones, uint64_t& next_milestone, uint64_t position, const Run& run)
{
    for (; next_milestone < position; next_milestone += milestones.interval)
        if (!milestones.reached(next_milestone, run)) return false;
    return true;
}

// Whether the codons at from, from + 3, ... below `stop` may hold a mark of
// `words`: exact for a region of fewer than 64 bases, true for a longer one.
inline uint32_t may_hold_mark(const uint64_t* words, uint32_t from, uint32_t stop)
{
    const uint32_t shift = from % 64;
    const uint64_t bits = words[from / 64] >> shift | (words[from / 64 + 1] << 1) << (63 - shift);
    const uint32_t span = stop - from;
    const uint64_t inside = span >= 64 ? ~uint64_t{0} : (uint64_t{1} << span) - 1;
    return static_cast<uint32_t>((bits & inside & 0x9249249249249249u) != 0) | static_cast<uint32_t>(span >= 64);
}

// Returns false when a milestone ended the run. With CHECK_STARTS, a region
// without a start codon is not queued either: that pays where short regions
// are scanned (a small minimum length).
template <bool CHECK_STARTS>
bool track_chunk(const RunSettings& settings, Run& run, const uint8_t* bases, uint32_t count, uint64_t position,
                 unsigned codon, const BaseMilestones& milestones, uint64_t& next_milestone)
{
    MarkedChunk& chunk = run.chunk;
    mark_codons(run.meaning, bases, count, codon, chunk);

    // The first codon of frames e and e + 3 is the first base whose position
    // is e mod 3.
    const uint32_t phase0 = static_cast<uint32_t>(position % 3);
    uint32_t next[6];
    uint32_t first_region[6]; // 1 while the frame's region in its buffer is open
    for (uint32_t e = 0; e < 3; ++e) {
        next[e] = next[e + 3] = (e + 3 - phase0) % 3;
        first_region[e] = first_region[e + 3] = 1;
    }

    // The walk: every stop closes the region of its frame; a region is queued
    // if it may hold a protein (it is long enough) or must go through its
    // buffer (the first of its frame), without a branch on either.
    // A region of (stop - from) / 3 residues and its stop mark is long enough
    // when stop - from >= 3 * (min_length - 1).
    const uint32_t enough = settings.min_length > 1 ? 3 * (settings.min_length - 1) : 0;
    uint32_t* queue = chunk.queue;
    uint32_t queued = 0;
    const auto close = [&](uint32_t frame, uint32_t stop, uint32_t closes) __attribute__((always_inline)) {
        const uint32_t from = next[frame];
        queue[queued] = stop << 17 | from << 3 | frame;
        uint32_t wanted = static_cast<uint32_t>(stop - from >= enough);
        if (CHECK_STARTS) wanted &= may_hold_mark(chunk.marks[frame < 3 ? FORWARD_START : REVERSE_START], from, stop);
        queued += closes & (wanted | first_region[frame]);
        first_region[frame] &= ~closes;
        next[frame] = closes != 0 ? stop + 3 : from;
    };
    const uint64_t* forward_stops = chunk.marks[FORWARD_STOP];
    const uint64_t* reverse_stops = chunk.marks[REVERSE_STOP];
    const uint32_t words = (count + 63) / 64;
    for (uint32_t w = 0; w < words; ++w) {
        const uint64_t forward = forward_stops[w], reverse = reverse_stops[w];
        const uint8_t* phase_of_bit = PHASES + (phase0 + w) % 3; // bit 0's phase: 64 is 1 mod 3
        for (uint64_t stops = forward | reverse; stops != 0; stops &= stops - 1) {
            const uint32_t bit = static_cast<uint32_t>(__builtin_ctzll(stops));
            const uint32_t e = phase_of_bit[bit];
            const uint32_t stop = 64 * w + bit;
            close(e, stop, static_cast<uint32_t>(forward >> bit & 1));
            close(e + 3, stop, static_cast<uint32_t>(reverse >> bit & 1));
        }
    }

    // The queued regions in order: the first of each frame through its
    // buffer, the others on demand.
    bool in_buffer[6] = {true, true, true, true, true, true};
    for (uint32_t k = 0; k < queued; ++k) {
        const uint32_t stop = queue[k] >> 17, from = queue[k] >> 3 & 0x3fff;
        const int frame = static_cast<int>(queue[k] & 7);
        const uint64_t stop_position = position + stop;
        if (__builtin_expect(next_milestone < stop_position, 0) &&
            !pass_milestones(milestones, next_milestone, stop_position, run))
            return false;
        if (in_buffer[frame]) {
            add_codons_to_frame(run, frame, from, stop);
            close_region(settings, run, '*', frame, stop_position);
            in_buffer[frame] = false;
        } else if (frame < 3) {
            scan_forward_stretch(settings, run, frame, from, stop, stop_position);
        } else {
            scan_reverse_stretch(settings, run, frame, from, stop, stop_position);
        }
    }
    // The open regions' residues go to their buffers.
    for (int frame = 0; frame < 6; ++frame) add_codons_to_frame(run, frame, next[frame], count);
    return pass_milestones(milestones, next_milestone, position + count, run);
}

} // namespace

bool translate_bases_lazy(const RunSettings& settings, Run& run, const uint8_t* bases, size_t count,
                          uint64_t position, unsigned& codon, const BaseMilestones& milestones)
{
    // The first milestone at or after `position`.
    uint64_t next_milestone = UINT64_MAX;
    if (milestones.interval != 0) next_milestone = (position + milestones.interval - 1) / milestones.interval * milestones.interval;
    while (count > 0) {
        const uint32_t n = count < CHUNK_BASES ? static_cast<uint32_t>(count) : CHUNK_BASES;
        const bool going = settings.min_length <= 16
                               ? track_chunk<true>(settings, run, bases, n, position, codon, milestones, next_milestone)
                               : track_chunk<false>(settings, run, bases, n, position, codon, milestones, next_milestone);
        if (!going) return false;
        for (uint32_t i = n < 3 ? 0 : n - 3; i < n; ++i) codon = next_codon_code(codon, bases[i]);
        bases += n;
        count -= n;
        position += n;
    }
    return true;
}

void translate_bases_lazy(const RunSettings& settings, Run& run, const uint8_t* bases, size_t count,
                          uint64_t position, unsigned& codon)
{
    translate_bases_lazy(settings, run, bases, count, position, codon, NO_MILESTONES);
}
