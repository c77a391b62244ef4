// Six frame buffers that cut the translated frames into regions.
//
// Forward frames 0-2 fill their buffer upwards from its start; reverse frames
// 3-5 fill theirs downwards from `capacity`, because their residues arrive
// C-terminus first. Either way a closed region lies in one piece, N-terminus
// first, and is lent to the scanner in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../core/codons.h"
#include "../core/settings.h"
#include "../select/region_scanner.h"
#include "fast_path.h"

struct FrameBuffer {
    char slots[LONG_REGION_CAPACITY];
    uint32_t cursor; // forward: one past the content; reverse: first slot of the content
    uint32_t top;    // reverse: one past the content
    bool skipping;   // the current region outgrew the buffer and is left out up to its frame's next stop
    // Forward frames: the current region was opened by the sequence's start
    // or by an end closing the one before (not by a stop codon), so that the
    // protein's true start may lie beyond it.
    bool opened_at_boundary;
};

// The translation's state: the codon table of the chosen genetic code, the
// six frames, each holding at most `capacity` slots, the fast path's working
// state, and the selection that closed regions go to (set by whoever puts
// the run together).
struct Translation {
    CodonPair codon_pairs[CODON_CODE_COUNT];
    FrameBuffer frames[6];
    uint32_t capacity;     // slots of a frame in use
    uint32_t forward_fill; // a forward frame is full when it holds this many slots
    // Positions passed to the selection: the dialogue's own (a reverse
    // region's position at its stop codon, end-of-input offsets), or true
    // coordinates on the record, as the command line writes them.
    bool true_positions;

    // What the codon table means to the fast path (derive_codon_meaning()).
    CodonMeaning meaning;
    MarkedSpan span;

    // The frames (bit per frame) whose region being left out has ended at a
    // stop since the caller last looked, and the last base of each before
    // its stop codon.
    uint8_t stretches_ended;
    uint64_t stretch_last[6];

    // With open_regions_wait (the command line), the regions still open at
    // the end of a fast-path run stay in the span instead of going to their
    // buffers, until something needs the buffers: an end that closes such a
    // region then scans it where it is, which short records gain most from.
    // Frame f's waiting residues are the codons at span indices
    // waiting_from[f], + 3, ... below waiting_end (none when waiting_from[f]
    // >= waiting_end); regions_waiting says whether any frame has some.
    bool open_regions_wait;
    bool regions_waiting;
    uint32_t waiting_from[6];
    uint32_t waiting_end;

    Selection* selection;
};

// The letter the main loop hands to every frame at the end of a sequence.
constexpr char CLOSE_MARKER = '\0';

// Derives what the codon pairs, once filled, mean to the fast path, and gives
// the selection their start codons: once per run, before the first
// reset_frame_buffers().
void derive_codon_meaning(Translation& translation);

// Empties all six buffers for a new sequence: each holds at most `capacity`
// slots; a forward frame is full at `fill` slots, and so is a reverse frame
// whose region began at the sequence's start (one that began at a stop
// holds its stop mark too). The dialogue fills its frames to the last slot;
// the command line keeps one slot for each stop mark, so that the longest
// region kept is the same on both strands.
void reset_frame_buffers(Translation& translation, uint32_t capacity, uint32_t fill);

// Moves every frame's waiting residues into its buffer; anything that reads or
// adds to a buffer other than through close_region() and skip_region() needs
// this first after a fast-path run.
void settle_waiting_regions(Translation& translation);

// Whether the region of `frame` so far holds no residues (a reverse one may
// hold the stop mark it began with).
bool holds_no_residues(const Translation& translation, int frame);

// Empties the buffer of `frame` as closing its region with `letter` does,
// without scanning it: for a region the fast path has scanned in place.
void restart_region(Translation& translation, int frame, char letter);

// The place close_region() gives a reverse region of `length` letters (its
// residues and stop mark) that the stop or the end at `position` closes: the
// dialogue places it one base below its true place.
inline uint64_t reverse_region_base(const Translation& translation, uint64_t position, uint32_t length)
{
    return position - 3 * uint64_t{length} - (translation.true_positions ? 3 : 1);
}

// Hands the current region of `frame` to the scanner and empties the buffer.
// `letter` is '*' (a stop codon) or CLOSE_MARKER (end of the sequence).
// `position` is the position of the base that completes the stop codon; at
// the end of the sequence, the dialogue passes the number of bases plus one,
// and the command line the last base of the frame's last codon (forward) or
// that plus three (reverse). A region being skipped is not scanned; when a
// stop ends it, the frame is noted in stretches_ended.
void close_region(const RunSettings& settings, Translation& translation, char letter, int frame, uint64_t position);

// Leaves out the rest of the region of `frame`, which has outgrown its
// buffer, up to the frame's next stop (command line).
void skip_region(Translation& translation, int frame);

// Adds one residue letter, '*' or CLOSE_MARKER to `frame` (0-5). Returns
// false when the buffer has just filled up: the region is longer than the
// buffer can hold.
inline bool add_residue(const RunSettings& settings, Translation& translation, char letter, int frame, uint64_t position)
{
    // '*' and the close marker are the only letters below 'A' (start
    // letters lie above it, some of them above 0x7f).
    if (static_cast<unsigned char>(letter) < 'A') {
        close_region(settings, translation, letter, frame, position);
        return true;
    }
    FrameBuffer& buffer = translation.frames[frame];
    if (frame < 3) {
        buffer.slots[buffer.cursor++] = letter;
        return buffer.cursor != translation.forward_fill;
    }
    buffer.slots[--buffer.cursor] = letter;
    return buffer.cursor != 0;
}

// How many more residues every frame can take before one of them fills up.
uint32_t overflow_free_residues(const Translation& translation);

// Whether feed_bases() (translate/feed_bases.h) takes the fast path under
// `settings`: it does unless the build leaves it out
// (ORFWEIGH_REFERENCE_TRANSLATION) or letters are excluded, whose search
// needs whole regions.
bool lazy_translation_applies(const RunSettings& settings);

// Translates a run of base codes that cannot fill any frame (at most
// 3 * overflow_free_residues() of them): every base completes a codon on each
// strand, and the two residues go to the frames of its phase. `position` is
// the position of bases[0]; `codon` carries the codon code across calls.
// Every region the run closes is scanned, and its record written, before it
// returns. This is the per-residue loop: every residue of both strands goes
// to its frame buffer, and a full region is scanned when its stop arrives;
// the plain reference the fast path (translate_bases_lazy) is checked
// against.
void translate_bases_reference(const RunSettings& settings, Translation& translation, const uint8_t* bases, size_t count,
                               uint64_t position, unsigned& codon);
