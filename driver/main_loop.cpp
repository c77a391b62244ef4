// The main loop: every base from the third on completes one codon on each
// strand, and the two residues go to the frame buffers of phase e.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "../select/protein_record.h"
#include "../translate/frame_buffers.h"
#include "../translate/genetic_code.h"
#include "run_settings.h"

uint64_t base_counter = 0;
uint64_t proteins_written = 0;

namespace {

int report_read_error()
{
    fprintf(stderr, "Could not read input file '%s': %s\n", input_name, strerror(base_stream_error()));
    return STATUS_IO_ERROR;
}

int report_write_error(int error)
{
    fprintf(stderr, "Could not write output file '%s': %s\n", output_name, strerror(error));
    return STATUS_IO_ERROR;
}

// Reads one of the first two bases; returns STATUS_NORMAL or the status to
// end with.
int read_first_base(int& base, const char* which)
{
    base = next_base();
    if (base == INPUT_ERROR) return report_read_error();
    if (base == END_OF_INPUT) {
        fprintf(stderr, "Input file ended on %s character!\n", which);
        return STATUS_SHORT_INPUT;
    }
    return STATUS_NORMAL;
}

int report_overflow()
{
    fprintf(stderr, "buffer overflow: a protein of over %ld amino acids\nhas been found, and this program can't deal with it.\n",
            static_cast<long>(REGION_CAPACITY));
    // Records written so far stay in the file; make sure they really got there.
    if (fflush(output_stream) != 0 || output_error() != 0)
        return report_write_error(output_error() != 0 ? output_error() : errno);
    return STATUS_OVERFLOW;
}

// Writes "Read N bases - wrote P proteins.\n" to standard output.
void print_progress(uint64_t bases, uint64_t proteins)
{
    printf("Read %" PRIu64 " bases - wrote %" PRIu64 " proteins.\n", bases, proteins);
}

// How many more residues every frame can take before one of them reports an
// overflow: a forward buffer overflows when its cursor reaches the end, a
// reverse one when its cursor reaches the start.
uint32_t overflow_free_residues()
{
    uint32_t room = REGION_CAPACITY;
    for (int frame = 0; frame < 3; ++frame) {
        const uint32_t forward = REGION_CAPACITY - 1 - frame_buffers[frame].cursor;
        const uint32_t reverse = frame_buffers[frame + 3].cursor - 1;
        room = forward < room ? forward : room;
        room = reverse < room ? reverse : room;
    }
    return room;
}

// Translates a run of base codes that cannot overflow any frame: every base
// completes a codon on each strand, and the two residues go to the frames of
// its phase with one store and one cursor step each. A stop closes its
// region through close_region(), which also gives base_counter its value.
//
// The run is unrolled by three, so each of the three steps has a fixed frame
// and the cursors stay in registers; `position` is the position of bases[0].
void translate_run(const uint8_t* bases, size_t count, uint64_t position, unsigned& codon)
{
    // Frames of bases[0], bases[1] and bases[2]: a base at position n feeds
    // frames n mod 3 and n mod 3 + 3.
    const int frame0 = static_cast<int>(position % 3);
    const int frame1 = frame0 == 2 ? 0 : frame0 + 1;
    const int frame2 = frame1 == 2 ? 0 : frame1 + 1;
    char* forward0 = frame_buffers[frame0].slots + frame_buffers[frame0].cursor;
    char* forward1 = frame_buffers[frame1].slots + frame_buffers[frame1].cursor;
    char* forward2 = frame_buffers[frame2].slots + frame_buffers[frame2].cursor;
    char* reverse0 = frame_buffers[frame0 + 3].slots + frame_buffers[frame0 + 3].cursor;
    char* reverse1 = frame_buffers[frame1 + 3].slots + frame_buffers[frame1 + 3].cursor;
    char* reverse2 = frame_buffers[frame2 + 3].slots + frame_buffers[frame2 + 3].cursor;
    unsigned code = codon;

    const auto step = [&](uint8_t base, char*& forward, char*& reverse, int frame, uint64_t at)
                          __attribute__((always_inline)) {
        code = (code << 2 | base) & 63;
        const CodonPair pair = CODON_PAIR[code];
        *forward++ = pair.forward;
        *--reverse = pair.reverse;
        if (__builtin_expect(pair.has_stop, 0)) {
            base_counter = at;
            FrameBuffer& forward_buffer = frame_buffers[frame];
            FrameBuffer& reverse_buffer = frame_buffers[frame + 3];
            if (pair.forward == '*') {
                // close_region() stores the stop mark itself.
                forward_buffer.cursor = static_cast<uint32_t>(forward - 1 - forward_buffer.slots);
                close_region('*', frame);
                forward = forward_buffer.slots + forward_buffer.cursor;
            }
            if (pair.reverse == '*') {
                reverse_buffer.cursor = static_cast<uint32_t>(reverse + 1 - reverse_buffer.slots);
                close_region('*', frame + 3);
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

    frame_buffers[frame0].cursor = static_cast<uint32_t>(forward0 - frame_buffers[frame0].slots);
    frame_buffers[frame1].cursor = static_cast<uint32_t>(forward1 - frame_buffers[frame1].slots);
    frame_buffers[frame2].cursor = static_cast<uint32_t>(forward2 - frame_buffers[frame2].slots);
    frame_buffers[frame0 + 3].cursor = static_cast<uint32_t>(reverse0 - frame_buffers[frame0 + 3].slots);
    frame_buffers[frame1 + 3].cursor = static_cast<uint32_t>(reverse1 - frame_buffers[frame1 + 3].slots);
    frame_buffers[frame2 + 3].cursor = static_cast<uint32_t>(reverse2 - frame_buffers[frame2 + 3].slots);
    codon = code;
}

} // namespace

int run_main_loop()
{
    start_base_stream(input_stream);
    reset_frame_buffers();

    int first, second;
    if (int status = read_first_base(first, "first"); status != STATUS_NORMAL) return status;
    if (int status = read_first_base(second, "second"); status != STATUS_NORMAL) return status;

    // The forward codon code of the last three bases, oldest in the high
    // bits; the reverse strand's codon follows from it (CODON_PAIR).
    unsigned codon = static_cast<unsigned>(first << 2 | second);
    uint64_t position = 3; // of the next base

    // Each block of base codes is cut into runs that end at a progress point
    // (every PROGRESS_INTERVAL bases) and are short enough that no frame can
    // overflow within them. Only a region about to outgrow its buffer forces
    // runs of a single base, which go through the exact overflow checks.
    for (;;) {
        if (base_stream.next == base_stream.end) {
            if (!refill_base_stream()) break;
            continue; // a block may hold no base at all
        }
        const uint64_t to_progress = PROGRESS_INTERVAL - (position - 1) % PROGRESS_INTERVAL;
        const uint64_t safe = 3 * uint64_t{overflow_free_residues()};
        uint64_t count = static_cast<uint64_t>(base_stream.end - base_stream.next);
        count = count < to_progress ? count : to_progress;
        if (safe > 0) {
            count = count < safe ? count : safe;
            translate_run(base_stream.next, count, position, codon);
        } else {
            count = 1;
            codon = (codon << 2 | *base_stream.next) & 63;
            base_counter = position;
            const int e = static_cast<int>(position % 3);
            if (!add_residue(CODON_PAIR[codon].forward, e) || !add_residue(CODON_PAIR[codon].reverse, e + 3))
                return report_overflow();
        }
        base_stream.next += count;
        position += count;
        if ((position - 1) % PROGRESS_INTERVAL == 0) {
            print_progress(position - 1, proteins_written);
            if (output_error() != 0) return report_write_error(output_error());
        }
    }
    if (base_stream_error() != 0) return report_read_error();
    base_counter = position;

    for (int frame = 0; frame < 6; ++frame) add_residue(CLOSE_MARKER, frame);
    fclose(input_stream);
    errno = 0;
    const bool closed = fclose(output_stream) == 0;
    input_stream = output_stream = nullptr; // closed, even when closing failed
    if (output_error() != 0) return report_write_error(output_error());
    if (!closed) return report_write_error(errno != 0 ? errno : EIO);
    printf("Done! %" PRIu64 " bases read, %" PRIu64 " proteins written.\n", base_counter - 1, proteins_written);
    return STATUS_NORMAL;
}
