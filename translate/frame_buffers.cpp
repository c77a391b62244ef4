#include "frame_buffers.h"

#include "../select/region_scanner.h"

FrameBuffer frame_buffers[6];

void reset_frame_buffers()
{
    for (int frame = 0; frame < 6; ++frame) frame_buffers[frame].cursor = frame < 3 ? 0 : REGION_CAPACITY;
}

void close_region(char letter, int frame)
{
    FrameBuffer& buffer = frame_buffers[frame];
    if (frame < 3) {
        // There is always room for the stop mark: a residue that filled the
        // last slot has already been reported as an overflow.
        if (letter == '*') buffer.slots[buffer.cursor++] = '*';
        const uint32_t length = buffer.cursor;
        scan_region(frame, base_counter - 3 * uint64_t{length}, buffer.slots, length);
        buffer.cursor = 0;
        return;
    }
    // A reverse region ends with the stop mark of the previous stop in its
    // frame; the stop that closes it becomes the end of the next region.
    const uint32_t length = REGION_CAPACITY - buffer.cursor;
    scan_region(frame, base_counter - 3 * uint64_t{length} - 1, buffer.slots + buffer.cursor, length);
    buffer.cursor = REGION_CAPACITY;
    if (letter == '*') buffer.slots[--buffer.cursor] = '*';
}
