// The fast path of translate_bases(): regions are tracked as a frame and a
// first codon index over a marked chunk, and translated only on demand.
//
// Invariant: between chunks every frame buffer holds exactly what the
// per-residue loop leaves there (the open region's residues, a reverse
// region's end mark, the skipping flag), so that add_residue(),
// close_region(), skip_region() and overflow_free_residues() work on it as
// before. Within a chunk, next[f] is the index of the first codon of frame f
// not yet in its buffer nor in a closed region. A walk over the stops
// queues the regions that need work in base order, the forward frame before
// the reverse one at the same base, as the per-residue loop closes them, and
// they are handled in that order. With a large minimum length the walk visits
// only the stops that close a long enough region, found a word at a time. The first region a frame closes in a chunk
// may have begun before it: its new residues go to the buffer and
// close_region() scans it. Every later one lies wholly in the chunk and is
// scanned on demand (translate/lazy_translation.h); one shorter than the
// minimum length, or (when the minimum length is small) one without a start
// codon, cannot hold a protein and is not queued.
#include "codon_marks.h"
#include "frame_buffers.h"
#include "genetic_code.h"
#include "lazy_translation.h"

#if defined(__SSE2__) && !defined(ORFWEIGH_NO_SIMD)
#include <emmintrin.h>
#define ORFWEIGH_SSE2_WALK 1
#endif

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

// One walk over the stops of both strands, in base order: every stop closes
// the region of its frame. A region is queued if it may hold a protein (it
// is long enough and, with CHECK_STARTS, holds a start codon) or must go
// through its buffer (the first of its frame), without a branch on either.
// A region of (stop - from) / 3 residues and its stop mark is long enough
// when stop - from >= enough. Returns the number queued.
template <bool CHECK_STARTS>
uint32_t queue_every_stop(MarkedChunk& chunk, uint32_t count, uint32_t phase0, uint32_t enough, uint32_t next[6])
{
    uint32_t first_region[6] = {1, 1, 1, 1, 1, 1}; // 1 while the frame's region in its buffer is open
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
    return queued;
}

using WordPair = uint64_t[2];

// to |= from moved `shift` bases on (towards higher indices), both strands,
// over `words` words; bits moved past the last word are dropped. `to` may be
// `from`: words are done from the last one down.
void or_moved_on(WordPair* to, const WordPair* from, uint32_t words, uint32_t shift)
{
    const uint32_t q = shift / 64, r = shift % 64;
    if (q >= words) return;
#ifdef ORFWEIGH_SSE2_WALK
    // Both strands of a word in one register.
    const __m128i up = _mm_cvtsi32_si128(static_cast<int>(r)), down = _mm_cvtsi32_si128(static_cast<int>(63 - r));
    const auto load = [](const WordPair* pair) { return _mm_load_si128(reinterpret_cast<const __m128i*>(pair)); };
    for (uint32_t w = words - 1; w > q; --w) {
        const __m128i moved = _mm_or_si128(_mm_sll_epi64(load(from + w - q), up),
                                           _mm_srl_epi64(_mm_srli_epi64(load(from + w - q - 1), 1), down));
        _mm_store_si128(reinterpret_cast<__m128i*>(to + w), _mm_or_si128(load(to + w), moved));
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(to + q), _mm_or_si128(load(to + q), _mm_sll_epi64(load(from), up)));
#else
    for (uint32_t w = words - 1; w > q; --w)
        for (int s = 0; s < 2; ++s) to[w][s] |= from[w - q][s] << r | (from[w - q - 1][s] >> 1) >> (63 - r);
    for (int s = 0; s < 2; ++s) to[q][s] |= from[0][s] << r;
#endif
}

// Queues the regions that are long enough, found without a step per stop:
// a region is long enough exactly when no stop of its frame lies 3, 6, ...,
// `enough` bases before its own. Those bases are marked for every stop at
// once, by doubling: `spread` marks 3 .. 3 * span bases after a stop, and
// the bits of enough / 3 say which spans make up the whole reach. The first
// stop of each frame is queued too (its region goes through the buffer).
uint32_t queue_long_regions(MarkedChunk& chunk, uint32_t count, uint32_t phase0, uint32_t enough, uint32_t next[6])
{
    const uint32_t words = (count + 63) / 64;
    const uint64_t* strand_stops[2] = {chunk.marks[FORWARD_STOP], chunk.marks[REVERSE_STOP]};
    WordPair* near = chunk.stops_near;
    WordPair* spread = chunk.stops_spread;
    for (uint32_t w = 0; w < words; ++w) {
        for (int s = 0; s < 2; ++s) {
            near[w][s] = 0;
            spread[w][s] = strand_stops[s][w];
        }
    }
    // spread: stops moved on by 3 (a span of one codon).
    for (uint32_t w = words - 1; w > 0; --w)
        for (int s = 0; s < 2; ++s) spread[w][s] = spread[w][s] << 3 | spread[w - 1][s] >> 61;
    for (int s = 0; s < 2; ++s) spread[0][s] <<= 3;
    uint32_t span = 1, reached = 0; // near marks 3 .. 3 * reached bases after a stop
    for (uint32_t codons = enough / 3;;) {
        if (codons & 1) {
            or_moved_on(near, spread, words, 3 * reached);
            reached += span;
        }
        codons >>= 1;
        if (codons == 0 || 3 * reached >= count) break;
        or_moved_on(spread, spread, words, 3 * span);
        span *= 2;
    }

    // The stops that close a long region, and the first of every frame.
    for (uint32_t w = 0; w < words; ++w)
        for (int s = 0; s < 2; ++s) near[w][s] = strand_stops[s][w] & ~near[w][s];
    for (uint32_t frame = 0; frame < 6; ++frame) {
        const uint32_t first = count > next[frame] ? first_mark(strand_stops[frame / 3], next[frame], count - 1) : NO_MARK;
        if (first != NO_MARK) near[first / 64][frame / 3] |= uint64_t{1} << (first % 64);
    }

    // In base order, the forward frame first; each region begins after the
    // stop before it in its frame, or where the chunk's codons of the frame
    // begin. No stop of the frame lies within `enough` bases before any of
    // these, so the search for the one before starts beyond that.
    uint32_t* queue = chunk.queue;
    uint32_t queued = 0;
    const auto close = [&](uint32_t frame, uint32_t stop) {
        const uint32_t before = stop >= enough + 3 ? last_mark(strand_stops[frame / 3], 0, stop - 3 - enough) : NO_MARK;
        const uint32_t from = before == NO_MARK ? next[frame] : before + 3;
        queue[queued++] = stop << 17 | from << 3 | frame;
    };
    for (uint32_t w = 0; w < words; ++w) {
        const uint64_t forward = near[w][0], reverse = near[w][1];
        for (uint64_t stops = forward | reverse; stops != 0; stops &= stops - 1) {
            const uint32_t bit = static_cast<uint32_t>(__builtin_ctzll(stops));
            const uint32_t stop = 64 * w + bit;
            const uint32_t e = (phase0 + stop) % 3;
            if (forward >> bit & 1) close(e, stop);
            if (reverse >> bit & 1) close(e + 3, stop);
        }
    }

    // Each frame's open region begins after its last stop.
    for (uint32_t frame = 0; frame < 6; ++frame) {
        if (count <= next[frame]) continue;
        const uint32_t last_codon = count - 1 - (count - 1 - next[frame]) % 3;
        const uint32_t last = last_mark(strand_stops[frame / 3], next[frame], last_codon);
        if (last != NO_MARK) next[frame] = last + 3;
    }
    return queued;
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
    for (uint32_t e = 0; e < 3; ++e) next[e] = next[e + 3] = (e + 3 - phase0) % 3;

    const uint32_t enough = settings.min_length > 1 ? 3 * (settings.min_length - 1) : 0;
    const uint32_t queued = CHECK_STARTS ? queue_every_stop<true>(chunk, count, phase0, enough, next)
                                         : queue_long_regions(chunk, count, phase0, enough, next);
    const uint32_t* queue = chunk.queue;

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
