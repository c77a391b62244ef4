#include "frame_buffers.h"

#include <cstring>

#include "../select/region_scanner.h"
#include "codon_marks.h"
#include "genetic_code.h"
#include "lazy_translation.h"

void derive_codon_meaning(Translation& translation)
{
    fill_codon_meaning(translation.codon_pairs, translation.meaning);
    use_start_codons(*translation.selection, translation.meaning.start_codon);
}

void reset_frame_buffers(Translation& translation, uint32_t capacity, uint32_t fill)
{
    translation.capacity = capacity;
    translation.forward_fill = fill;
    for (int frame = 0; frame < 6; ++frame) {
        translation.frames[frame].cursor = frame < 3 ? 0 : fill;
        translation.frames[frame].top = fill;
        translation.frames[frame].skipping = false;
        translation.frames[frame].opened_at_boundary = true;
    }
    translation.stretches_ended = 0;
    translation.regions_waiting = false;
}

void settle_waiting_regions(Translation& translation)
{
    if (!translation.regions_waiting) return;
    translation.regions_waiting = false;
    for (int frame = 0; frame < 6; ++frame)
        add_codons_to_frame(translation, frame, translation.waiting_from[frame], translation.waiting_end);
}

bool holds_no_residues(const Translation& translation, int frame)
{
    const FrameBuffer& buffer = translation.frames[frame];
    if (frame < 3) return buffer.cursor == 0;
    return buffer.cursor == buffer.top || (buffer.cursor + 1 == buffer.top && buffer.slots[buffer.cursor] == '*');
}

void restart_region(Translation& translation, int frame, char letter)
{
    FrameBuffer& buffer = translation.frames[frame];
    buffer.skipping = false;
    if (frame < 3) {
        buffer.cursor = 0;
        // A stop opens the next region; an end (of the sequence) opens it afresh.
        buffer.opened_at_boundary = letter != '*';
        return;
    }
    // The stop that closes a reverse region becomes the end of the next one.
    buffer.cursor = buffer.top = translation.capacity;
    if (letter == '*') buffer.slots[--buffer.cursor] = '*';
}

namespace {

// Closes the waiting region of `frame` at an end, at `position`, scanning it
// in place when its buffer holds no residues; otherwise, or at a stop, its
// residues join the buffer first. True when it is closed.
bool close_waiting_region(const RunSettings& settings, Translation& translation, char letter, int frame,
                          uint64_t position)
{
    FrameBuffer& buffer = translation.frames[frame];
    const uint32_t from = translation.waiting_from[frame];
    translation.waiting_from[frame] = translation.waiting_end;
    if (from >= translation.waiting_end) return false;
    if (letter == CLOSE_MARKER && !buffer.skipping && holds_no_residues(translation, frame)) {
        scan_open_stretch(settings, translation, frame, from, translation.waiting_end, position,
                          buffer.opened_at_boundary, buffer.cursor != buffer.top);
        restart_region(translation, frame, letter);
        return true;
    }
    add_codons_to_frame(translation, frame, from, translation.waiting_end);
    return false;
}

} // namespace

void close_region(const RunSettings& settings, Translation& translation, char letter, int frame, uint64_t position)
{
    if (translation.regions_waiting && close_waiting_region(settings, translation, letter, frame, position)) return;
    FrameBuffer& buffer = translation.frames[frame];
    const bool scan = !buffer.skipping;
    if (buffer.skipping && letter == '*') {
        translation.stretches_ended |= static_cast<uint8_t>(1u << frame);
        translation.stretch_last[frame] = position - 3;
    }
    buffer.skipping = false;
    if (frame < 3) {
        // There is always room for the stop mark: a residue that filled the
        // last slot has already been reported.
        if (letter == '*') buffer.slots[buffer.cursor++] = '*';
        const uint32_t length = buffer.cursor;
        if (scan)
            scan_region(settings, *translation.selection, frame, position - 3 * uint64_t{length}, buffer.slots, length,
                        buffer.opened_at_boundary);
        restart_region(translation, frame, letter);
        return;
    }
    // A reverse region ends with the stop mark of the previous stop in its
    // frame; the stop that closes it becomes the end of the next region. Its
    // N-terminus is open when an end, not a stop, closes it.
    const uint32_t length = buffer.top - buffer.cursor;
    if (scan)
        scan_region(settings, *translation.selection, frame, reverse_region_base(translation, position, length),
                    buffer.slots + buffer.cursor, length, letter != '*');
    restart_region(translation, frame, letter);
}

void skip_region(Translation& translation, int frame)
{
    translation.waiting_from[frame] = translation.waiting_end; // left out with the rest
    FrameBuffer& buffer = translation.frames[frame];
    buffer.skipping = true;
    buffer.cursor = frame < 3 ? 0 : buffer.top;
}

uint32_t overflow_free_residues(const Translation& translation)
{
    // A forward buffer fills when its cursor reaches the end, a reverse one
    // when its cursor reaches the start.
    uint32_t room = translation.capacity;
    for (int frame = 0; frame < 3; ++frame) {
        const uint32_t forward = translation.forward_fill - 1 - translation.frames[frame].cursor;
        const uint32_t reverse = translation.frames[frame + 3].cursor - 1;
        room = forward < room ? forward : room;
        room = reverse < room ? reverse : room;
    }
    return room;
}

bool lazy_translation_applies(const RunSettings& settings)
{
#ifdef ORFWEIGH_REFERENCE_TRANSLATION
    (void)settings;
    return false;
#else
    return settings.excluded_count == 0;
#endif
}

void translate_bases_reference(const RunSettings& settings, Translation& translation, const uint8_t* bases, size_t count,
                               uint64_t position, unsigned& codon)
{
    // The run is unrolled by three, so each of the three steps has a fixed
    // frame and the cursors stay in registers. A base at position n feeds
    // frames n mod 3 and n mod 3 + 3.
    const int frame0 = static_cast<int>(position % 3);
    const int frame1 = frame0 == 2 ? 0 : frame0 + 1;
    const int frame2 = frame1 == 2 ? 0 : frame1 + 1;
    FrameBuffer* frames = translation.frames;
    char* forward0 = frames[frame0].slots + frames[frame0].cursor;
    char* forward1 = frames[frame1].slots + frames[frame1].cursor;
    char* forward2 = frames[frame2].slots + frames[frame2].cursor;
    char* reverse0 = frames[frame0 + 3].slots + frames[frame0 + 3].cursor;
    char* reverse1 = frames[frame1 + 3].slots + frames[frame1 + 3].cursor;
    char* reverse2 = frames[frame2 + 3].slots + frames[frame2 + 3].cursor;
    const CodonPair* pairs = translation.codon_pairs;
    unsigned code = codon;

    // One codon-pair lookup, one store and one cursor step per strand; a stop
    // closes its region through close_region(), with the cursor written back.
    const auto step = [&](uint8_t base, char*& forward, char*& reverse, int frame, uint64_t at)
                          __attribute__((always_inline)) {
        code = next_codon_code(code, base);
        const CodonPair pair = pairs[code];
        *forward++ = pair.forward;
        *--reverse = pair.reverse;
        if (__builtin_expect(pair.has_stop, 0)) {
            FrameBuffer& forward_buffer = frames[frame];
            FrameBuffer& reverse_buffer = frames[frame + 3];
            if (pair.forward == '*') {
                // close_region() stores the stop mark itself.
                forward_buffer.cursor = static_cast<uint32_t>(forward - 1 - forward_buffer.slots);
                close_region(settings, translation, '*', frame, at);
                forward = forward_buffer.slots + forward_buffer.cursor;
            }
            if (pair.reverse == '*') {
                reverse_buffer.cursor = static_cast<uint32_t>(reverse + 1 - reverse_buffer.slots);
                close_region(settings, translation, '*', frame + 3, at);
                reverse = reverse_buffer.slots + reverse_buffer.cursor;
            }
        }
    };

    size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        step(bases[i], forward0, reverse0, frame0, position + i);
        step(bases[i + 1], forward1, reverse1, frame1, position + i + 1);
        step(bases[i + 2], forward2, reverse2, frame2, position + i + 2);
    }
    if (i < count) step(bases[i], forward0, reverse0, frame0, position + i);
    if (i + 1 < count) step(bases[i + 1], forward1, reverse1, frame1, position + i + 1);

    frames[frame0].cursor = static_cast<uint32_t>(forward0 - frames[frame0].slots);
    frames[frame1].cursor = static_cast<uint32_t>(forward1 - frames[frame1].slots);
    frames[frame2].cursor = static_cast<uint32_t>(forward2 - frames[frame2].slots);
    frames[frame0 + 3].cursor = static_cast<uint32_t>(reverse0 - frames[frame0 + 3].slots);
    frames[frame1 + 3].cursor = static_cast<uint32_t>(reverse1 - frames[frame1 + 3].slots);
    frames[frame2 + 3].cursor = static_cast<uint32_t>(reverse2 - frames[frame2 + 3].slots);
    codon = code;
}
