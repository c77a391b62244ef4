// Six frame buffers that cut the translated frames into regions.
//
// Forward frames 0-2 fill their buffer upwards from its start; reverse frames
// 3-5 fill theirs downwards from its end, because their residues arrive
// C-terminus first. Either way a closed region lies in one piece, N-terminus
// first, and is lent to the scanner in place.
#pragma once

#include <cstdint>

#include "../driver/run_settings.h"

struct FrameBuffer {
    char slots[REGION_CAPACITY];
    uint32_t cursor; // forward: one past the content; reverse: first slot of the content
};

extern FrameBuffer frame_buffers[6];

// The letter the main loop hands to every frame at end of input.
constexpr char CLOSE_MARKER = '\0';

// Empties all six buffers.
void reset_frame_buffers();

// Hands the current region of `frame` to the scanner and empties the buffer.
// `letter` is '*' (a stop codon) or CLOSE_MARKER (end of input).
void close_region(char letter, int frame);

// Adds one residue letter, '*' or CLOSE_MARKER to `frame` (0-5). Returns
// false when the buffer has just filled up: the region is longer than this
// program can hold.
inline bool add_residue(char letter, int frame)
{
    // '*' and the close marker are the only letters below 'A'.
    if (letter < 'A') {
        close_region(letter, frame);
        return true;
    }
    FrameBuffer& buffer = frame_buffers[frame];
    if (frame < 3) {
        buffer.slots[buffer.cursor++] = letter;
        return buffer.cursor != REGION_CAPACITY;
    }
    buffer.slots[--buffer.cursor] = letter;
    return buffer.cursor != 0;
}
