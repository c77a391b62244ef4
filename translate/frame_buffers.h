// Six frame buffers that cut the translated frames into regions.
//
// Forward frames 0-2 fill their buffer upwards from its start; reverse frames
// 3-5 fill theirs downwards from `capacity`, because their residues arrive
// C-terminus first. Either way a closed region lies in one piece, N-terminus
// first, and is lent to the scanner in place.
#pragma once

#include <cstdint>

#include "../core/run.h"

// The letter the main loop hands to every frame at the end of a sequence.
constexpr char CLOSE_MARKER = '\0';

// Empties all six buffers for a new sequence: each holds at most `capacity`
// slots; a forward frame is full at `fill` slots, and so is a reverse frame
// whose region began at the sequence's start (one that began at a stop
// holds its stop mark too). The dialogue fills its frames to the last slot;
// the command line keeps one slot for each stop mark, so that the longest
// region kept is the same on both strands.
// Also derives the fast path's codon meanings from run.codon_pairs, which
// must be filled, unless they were derived from the same table before.
void reset_frame_buffers(Run& run, uint32_t capacity, uint32_t fill);

// Hands the current region of `frame` to the scanner and empties the buffer.
// `letter` is '*' (a stop codon) or CLOSE_MARKER (end of the sequence).
// `position` is the position of the base that completes the stop codon; at
// the end of the sequence, the dialogue passes the number of bases plus one,
// and the command line the last base of the frame's last codon (forward) or
// that plus three (reverse). A region being skipped is not scanned; when a
// stop ends it, the frame is noted in run.stretches_ended.
void close_region(const RunSettings& settings, Run& run, char letter, int frame, uint64_t position);

// Leaves out the rest of the region of `frame`, which has outgrown its
// buffer, up to the frame's next stop (command line).
void skip_region(Run& run, int frame);

// Adds one residue letter, '*' or CLOSE_MARKER to `frame` (0-5). Returns
// false when the buffer has just filled up: the region is longer than the
// buffer can hold.
inline bool add_residue(const RunSettings& settings, Run& run, char letter, int frame, uint64_t position)
{
    // '*' and the close marker are the only letters below 'A' (start
    // letters lie above it, some of them above 0x7f).
    if (static_cast<unsigned char>(letter) < 'A') {
        close_region(settings, run, letter, frame, position);
        return true;
    }
    FrameBuffer& buffer = run.frames[frame];
    if (frame < 3) {
        buffer.slots[buffer.cursor++] = letter;
        return buffer.cursor != run.forward_fill;
    }
    buffer.slots[--buffer.cursor] = letter;
    return buffer.cursor != 0;
}

// How many more residues every frame can take before one of them fills up.
uint32_t overflow_free_residues(const Run& run);

// Translates a run of base codes that cannot fill any frame (at most
// 3 * overflow_free_residues() of them): every base completes a codon on each
// strand, and the two residues go to the frames of its phase. `position` is
// the position of bases[0]; `codon` carries the codon code across calls.
// Every region the run closes is scanned, and its record written, before it
// returns. Takes the fast path (translate_bases_lazy) when it is built in
// and the settings allow it, the per-residue loop otherwise.
void translate_bases(const RunSettings& settings, Run& run, const uint8_t* bases, size_t count, uint64_t position,
                     unsigned& codon);

// Whether translate_bases() takes the fast path under `settings`: it does
// unless the build leaves it out (ORFWEIGH_REFERENCE_TRANSLATION) or letters
// are excluded, whose search needs whole regions.
bool lazy_translation_applies(const RunSettings& settings);

// The per-residue loop: every residue of both strands goes to its frame
// buffer, and a full region is scanned when its stop arrives. The plain
// reference the fast path is checked against.
void translate_bases_reference(const RunSettings& settings, Run& run, const uint8_t* bases, size_t count,
                               uint64_t position, unsigned& codon);

// The fast path (translate/region_tracker.cpp): finds the stops in a chunk's
// codon marks and translates only what the scanner reads. Writes the same
// records in the same order, and leaves the frame buffers as the per-residue
// loop does. Requires settings.excluded_count == 0.
void translate_bases_lazy(const RunSettings& settings, Run& run, const uint8_t* bases, size_t count,
                          uint64_t position, unsigned& codon);

// Progress points of a run of bases: after the base at every position that is
// a multiple of `interval`, once the records of every region closed up to
// that base are written and none of a later base, `reached` is called with
// that position. It returns false to end the run of bases there.
struct BaseMilestones {
    uint64_t interval;
    bool (*reached)(uint64_t bases, const Run& run);
};

// translate_bases_lazy() with progress points, so that a caller who reports
// progress need not cut its runs of bases at them. Returns false when
// `reached` ended the run early; the frames are then left as they are.
bool translate_bases_lazy(const RunSettings& settings, Run& run, const uint8_t* bases, size_t count,
                          uint64_t position, unsigned& codon, const BaseMilestones& milestones);
