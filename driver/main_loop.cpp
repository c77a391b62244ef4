// The main loop: every base from the third on completes one codon on each
// strand, whose residues belong to the forward and the reverse frame of the
// base's phase.
//
// Most regions are never looked at: with a minimum length of 40, a region of
// random sequence is too short nine times out of ten. So the loop does not
// copy residues into the frame buffers as they come. It only looks for stop
// codons and remembers, per frame, where the open region began; the bases of
// the last BASE_HISTORY positions stay in the base stream. When a stop closes
// a region that is long enough to hold a protein, its residues are translated
// into the frame buffer at once and the region is closed as usual. Overflow
// needs no per-base test either: where a frame would overflow follows from
// where its region began.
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

// Writes the decimal digits of `value` at `out` and returns the end.
char* put_decimal(char* out, uint64_t value)
{
    char digits[20];
    int count = 0;
    do digits[count++] = static_cast<char>('0' + value % 10);
    while ((value /= 10) != 0);
    while (count > 0) *out++ = digits[--count];
    return out;
}

void put_text(char*& out, const char* text)
{
    const size_t length = strlen(text);
    memcpy(out, text, length);
    out += length;
}

// Writes "Read N bases - wrote P proteins.\n" to standard output. A line comes
// every thousand bases, so it is formatted by hand rather than by printf.
void print_progress(uint64_t bases, uint64_t proteins)
{
    char line[80];
    char* end = line;
    put_text(end, "Read ");
    end = put_decimal(end, bases);
    put_text(end, " bases - wrote ");
    end = put_decimal(end, proteins);
    put_text(end, " proteins.\n");
    fwrite(line, 1, static_cast<size_t>(end - line), stdout);
}

// Each frame's open region, in base positions. A codon is known by the
// position of its last base; frame f holds the codons at positions congruent
// to f mod 3 (reverse frame f + 3 as well), from position 3 on.
struct OpenRegions {
    // Position of the frame's latest stop; before the first, the position
    // three below its first codon, which is the frame number mod 3.
    uint64_t last_stop[6];
    // Reverse frames: a stop has been seen, so the region ends in its '*'.
    uint32_t stop_mark[6];
};

OpenRegions open_regions;

// Where the codons of an M lie on either strand, one bit per position, for
// the latest BASE_HISTORY positions: bit p % 64 of word p / 64 (mod the size).
constexpr size_t MARK_WORDS = BASE_HISTORY / 64;
uint64_t forward_start_marks[MARK_WORDS];
uint64_t reverse_start_marks[MARK_WORDS];

// THIRDS[s]: the bits k of a word with k mod 3 = s.
constexpr uint64_t THIRDS[3] = {0x9249249249249249, 0x2492492492492492, 0x4924924924924924};

// Whether any of the positions first, first + 3, ... up to last carries a mark.
bool has_mark(const uint64_t* marks, uint64_t first, uint64_t last)
{
    for (uint64_t word_start = first & ~uint64_t{63}; word_start <= last; word_start += 64) {
        uint64_t bits = marks[word_start / 64 % MARK_WORDS] & THIRDS[(first + 3 - word_start % 3) % 3];
        if (first > word_start) bits &= ~uint64_t{0} << (first - word_start);
        if (last - word_start < 63) bits &= ~(~uint64_t{0} << (last - word_start + 1));
        if (bits != 0) return true;
    }
    return false;
}

// The base at `at`, which lies at most BASE_HISTORY positions before
// `position`, the position of the base that base_stream.next points to.
inline unsigned base_at(uint64_t at, uint64_t position)
{
    return base_stream.next[-static_cast<ptrdiff_t>(position - at)];
}

inline unsigned codon_at(uint64_t at, uint64_t position)
{
    return base_at(at - 2, position) << 4 | base_at(at - 1, position) << 2 | base_at(at, position);
}

// The position at which the region of `frame` reports an overflow, unless a
// stop closes it first: the buffer holds REGION_CAPACITY characters then.
uint64_t overflow_position(int frame)
{
    return open_regions.last_stop[frame] + 3 * uint64_t{REGION_CAPACITY - open_regions.stop_mark[frame]};
}

// Puts the open region of `frame` into its frame buffer, as add_residue()
// would have left it: `count` residues whose newest codon ends at `newest`.
void fill_frame_buffer(int frame, uint32_t count, uint64_t newest, uint64_t position)
{
    FrameBuffer& buffer = frame_buffers[frame];
    uint64_t at = newest - 3 * uint64_t{count} + 3;
    if (frame < 3) {
        for (uint32_t i = 0; i < count; ++i, at += 3) buffer.slots[i] = CODON_PAIR[codon_at(at, position)].forward;
        buffer.cursor = count;
        return;
    }
    // Oldest residue last, just before the previous stop's mark.
    const uint32_t end = REGION_CAPACITY - open_regions.stop_mark[frame];
    for (uint32_t i = 1; i <= count; ++i, at += 3)
        buffer.slots[end - i] = CODON_PAIR[codon_at(at, position)].reverse;
    if (open_regions.stop_mark[frame] != 0) buffer.slots[REGION_CAPACITY - 1] = '*';
    buffer.cursor = end - count;
}

// Whether the region that a stop at `at` closes can hold a protein: it must
// be at least the minimum length and have an M early enough to leave that
// length. If not, the scan would find nothing, and the region is skipped.
bool may_hold_protein(int frame, uint32_t count, uint32_t length, uint64_t at)
{
    if (length < settings.min_length) return false;
    const uint64_t oldest = at - 3 * uint64_t{count}; // of the region's residues
    const uint64_t reach = 3 * uint64_t{length - settings.min_length}; // from the N-terminus
    if (frame < 3) return count > 0 && has_mark(forward_start_marks, oldest, oldest + reach < at - 3 ? oldest + reach : at - 3);
    // A reverse region reads from its newest residue, at - 3, backwards.
    return count > 0 && has_mark(reverse_start_marks, oldest + reach < at - 3 ? at - 3 - reach : oldest, at - 3);
}

// The stop codon at `at` closes the region of `frame`.
void close_at_stop(int frame, uint64_t at, uint64_t position)
{
    const uint32_t count = static_cast<uint32_t>((at - open_regions.last_stop[frame]) / 3 - 1);
    const uint32_t length = count + (frame < 3 ? 1 : open_regions.stop_mark[frame]);
    if (may_hold_protein(frame, count, length, at)) {
        fill_frame_buffer(frame, count, at - 3, position);
        base_counter = at;
        close_region('*', frame);
    }
    open_regions.last_stop[frame] = at;
    open_regions.stop_mark[frame] = 1;
}

// Copies the `count` marks of `run` (bit i for position first + i) into the
// ring of marks; the ring's bits for later positions are left cleared.
void keep_marks(uint64_t* marks, uint64_t first, const uint64_t* run, uint32_t count)
{
    for (uint32_t done = 0; done < count; done += 64) {
        const uint64_t at = first + done;
        const unsigned shift = at % 64;
        uint64_t& word = marks[at / 64 % MARK_WORDS];
        if (shift == 0) word = 0; // a word is cleared when its first position comes
        word |= run[done / 64] << shift;
        if (shift != 0 && count - done > 64 - shift) {
            uint64_t& next = marks[(at / 64 + 1) % MARK_WORDS];
            next = run[done / 64] >> (64 - shift);
        }
    }
}

// Handles the bases at positions [position, position + count), count at most
// PROGRESS_INTERVAL: none of them completes a region that overflows. The
// codons are marked first, without a branch per base; then the regions of
// the stops are closed in order.
void translate_run(uint64_t position, uint32_t count)
{
    constexpr uint32_t RUN_WORDS = (PROGRESS_INTERVAL + 63) / 64;
    uint64_t stops[RUN_WORDS], forward_starts[RUN_WORDS], reverse_starts[RUN_WORDS];
    mark_codons(base_stream.next, count, stops, forward_starts, reverse_starts);
    keep_marks(forward_start_marks, position, forward_starts, count);
    keep_marks(reverse_start_marks, position, reverse_starts, count);
    for (uint32_t word = 0; word < (count + 63) / 64; ++word) {
        for (uint64_t bits = stops[word]; bits != 0; bits &= bits - 1) {
            const uint64_t at = position + word * 64 + static_cast<unsigned>(__builtin_ctzll(bits));
            const CodonPair pair = CODON_PAIR[codon_at(at, position)];
            close_at_stop(static_cast<int>(at % 3) + (pair.forward == '*' ? 0 : 3), at, position);
        }
    }
}

// Handles the base at `position` one frame at a time, in the order that
// add_residue() would see its two residues; returns false on an overflow.
bool translate_one(uint64_t position)
{
    uint64_t stop, forward_start, reverse_start;
    mark_codons(base_stream.next, 1, &stop, &forward_start, &reverse_start);
    keep_marks(forward_start_marks, position, &forward_start, 1);
    keep_marks(reverse_start_marks, position, &reverse_start, 1);
    const CodonPair pair = CODON_PAIR[codon_at(position, position)];
    const int frame = static_cast<int>(position % 3);
    if (pair.forward == '*')
        close_at_stop(frame, position, position);
    else if (position == overflow_position(frame))
        return false;
    if (pair.reverse == '*')
        close_at_stop(frame + 3, position, position);
    else if (position == overflow_position(frame + 3))
        return false;
    return true;
}

} // namespace

int run_main_loop()
{
    start_base_stream(input_stream);
    reset_frame_buffers();

    int first, second;
    if (int status = read_first_base(first, "first"); status != STATUS_NORMAL) return status;
    if (int status = read_first_base(second, "second"); status != STATUS_NORMAL) return status;
    for (int frame = 0; frame < 6; ++frame) open_regions.last_stop[frame] = static_cast<uint64_t>(frame % 3);
    for (int frame = 0; frame < 6; ++frame) open_regions.stop_mark[frame] = 0;

    // Each block is cut into runs that end at a progress point (every
    // PROGRESS_INTERVAL bases) or just before the first position at which a
    // frame could overflow; that base is handled on its own.
    uint64_t position = 3; // of the base at base_stream.next
    for (;;) {
        if (base_stream.next == base_stream.end) {
            if (!refill_base_stream()) break;
            continue; // a block may hold no base at all
        }
        uint64_t overflow = overflow_position(0);
        for (int frame = 1; frame < 6; ++frame) {
            const uint64_t at = overflow_position(frame);
            overflow = at < overflow ? at : overflow;
        }
        uint64_t count = static_cast<uint64_t>(base_stream.end - base_stream.next);
        const uint64_t to_progress = PROGRESS_INTERVAL - (position - 1) % PROGRESS_INTERVAL;
        count = count < to_progress ? count : to_progress;
        if (overflow > position) {
            count = count < overflow - position ? count : overflow - position;
            translate_run(position, static_cast<uint32_t>(count));
        } else {
            count = 1;
            if (!translate_one(position)) return report_overflow();
        }
        base_stream.next += count;
        position += count;
        if ((position - 1) % PROGRESS_INTERVAL == 0) {
            print_progress(position - 1, proteins_written);
            if (output_error() != 0) return report_write_error(output_error());
        }
    }
    if (base_stream_error() != 0) return report_read_error();

    // The end of the input closes every frame's region, whatever its length.
    base_counter = position;
    for (int frame = 0; frame < 6; ++frame) {
        const uint64_t last_stop = open_regions.last_stop[frame];
        const uint32_t count = static_cast<uint32_t>((position - 1 - last_stop) / 3);
        fill_frame_buffer(frame, count, last_stop + 3 * uint64_t{count}, position);
        add_residue(CLOSE_MARKER, frame);
    }
    fclose(input_stream);
    errno = 0;
    const bool closed = fclose(output_stream) == 0;
    if (output_error() != 0) return report_write_error(output_error());
    if (!closed) return report_write_error(errno != 0 ? errno : EIO);
    printf("Done! %" PRIu64 " bases read, %" PRIu64 " proteins written.\n", base_counter - 1, proteins_written);
    return STATUS_NORMAL;
}
