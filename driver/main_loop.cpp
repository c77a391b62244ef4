// The main loop: every base from the third on completes one codon on each
// strand, whose residues belong to the forward and the reverse frame of the
// base's phase.
//
// Most regions are never looked at: with a minimum length of 40, a region of
// random sequence is too short five times out of six, and many of the others
// have no M early enough. So the loop does not copy residues into the frame
// buffers as they come. It marks the stop and M codons of a run of bases at
// once and remembers, per frame, where the open region began; the bases of
// the last BASE_HISTORY positions stay in the base stream. When a stop closes
// a region that is long enough and has an M early enough to leave that
// length, its residues are translated into the frame buffer at once and the
// region is closed as usual. Overflow needs no per-base test either: where a
// frame would overflow follows from where its region began.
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
    // The stop mark that ends the region when it closes, beside its residues:
    // a forward region ends in its own stop's '*'; a reverse one in the
    // previous stop's '*', so it has none until a stop has been seen.
    uint32_t stop_mark[6];
};

OpenRegions open_regions;

// A region closed by a stop, as the scanner will see it.
struct ClosedRegion {
    uint64_t stop;      // position of the stop codon that closed it
    uint32_t residues;  // without the stop mark
    uint32_t stop_mark; // 1 when the region ends in a '*'
    int frame;
};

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
        if (shift != 0 && count - done > 64 - shift) marks[(at / 64 + 1) % MARK_WORDS] = run[done / 64] >> (64 - shift);
    }
}

// The position at which the region of `frame` reports an overflow, unless a
// stop closes it first: the buffer holds REGION_CAPACITY characters then. A
// forward buffer keeps no room for a stop mark, a reverse one does.
uint64_t overflow_position(int frame)
{
    const uint32_t reserved = frame < 3 ? 0 : open_regions.stop_mark[frame];
    return open_regions.last_stop[frame] + 3 * uint64_t{REGION_CAPACITY - reserved};
}

// Whether the region can hold a protein: it must be at least the minimum
// length and have an M early enough to leave that length. If not, the scan
// would find nothing, and the region is skipped without being translated.
bool may_hold_protein(const ClosedRegion& region)
{
    const uint32_t length = region.residues + region.stop_mark;
    if (length < settings.min_length || region.residues == 0) return false;
    const uint64_t newest = region.stop - 3;
    const uint64_t oldest = region.stop - 3 * uint64_t{region.residues};
    const uint64_t reach = 3 * uint64_t{length - settings.min_length}; // from the N-terminus
    if (region.frame < 3) return has_mark(forward_start_marks, oldest, oldest + reach < newest ? oldest + reach : newest);
    // A reverse region reads from its newest residue backwards.
    return has_mark(reverse_start_marks, oldest + reach < newest ? newest - reach : oldest, newest);
}

// The stop at `stop` ends the open region of `frame`, and the next one begins.
ClosedRegion end_region(int frame, uint64_t stop)
{
    const uint32_t residues = static_cast<uint32_t>((stop - open_regions.last_stop[frame]) / 3 - 1);
    const ClosedRegion region{stop, residues, open_regions.stop_mark[frame], frame};
    open_regions.last_stop[frame] = stop;
    open_regions.stop_mark[frame] = 1;
    return region;
}

// The base at `at`, which lies at most BASE_HISTORY positions before
// `position`, the position of the base that base_stream.next points to.
const uint8_t* base_pointer(uint64_t at, uint64_t position)
{
    return base_stream.next - static_cast<ptrdiff_t>(position - at);
}

// Puts `residues` residues of `frame`, the newest ending at `newest`, into
// its frame buffer as add_residue() would have left them, followed by a stop
// mark in a reverse frame when `stop_mark` is 1.
void fill_frame_buffer(int frame, uint32_t residues, uint64_t newest, uint32_t stop_mark, uint64_t position)
{
    FrameBuffer& buffer = frame_buffers[frame];
    const char* residue = CODON_RESIDUE;
    const uint8_t* bases = base_pointer(newest - 3 * uint64_t{residues} + 3, position); // oldest codon's last base
    char* slots = buffer.slots;
    if (frame < 3) {
        for (uint32_t i = 0; i < residues; ++i, bases += 3) slots[i] = residue[bases[-2] << 4 | bases[-1] << 2 | bases[0]];
        buffer.cursor = residues;
        return;
    }
    // The reverse strand reads the complements backwards: its codon code is
    // 63 minus the code of the three bases read backwards. The oldest residue
    // goes last, just before the previous stop's mark.
    const uint32_t end = REGION_CAPACITY - stop_mark;
    for (uint32_t i = 1; i <= residues; ++i, bases += 3)
        slots[end - i] = residue[63 - (bases[0] << 4 | bases[-1] << 2 | bases[-2])];
    if (stop_mark != 0) slots[REGION_CAPACITY - 1] = '*';
    buffer.cursor = end - residues;
}

// Hands a region closed by a stop to the scanner through its frame buffer.
void scan_closed_region(const ClosedRegion& region, uint64_t position)
{
    fill_frame_buffer(region.frame, region.residues, region.stop - 3, region.stop_mark, position);
    base_counter = region.stop;
    close_region('*', region.frame);
}

// Ends the regions of the stops of one strand in a run (frames first_frame to
// first_frame + 2) and lists those that may hold a protein; returns how many.
uint32_t end_regions(const uint64_t* stops, int first_frame, uint64_t position, uint32_t count, ClosedRegion* listed)
{
    uint32_t found = 0;
    for (uint32_t word = 0; word < (count + 63) / 64; ++word) {
        for (uint64_t bits = stops[word]; bits != 0; bits &= bits - 1) {
            const uint64_t stop = position + word * 64 + static_cast<unsigned>(__builtin_ctzll(bits));
            listed[found] = end_region(first_frame + static_cast<int>(stop % 3), stop);
            found += may_hold_protein(listed[found]);
        }
    }
    return found;
}

// Handles the bases at positions [position, position + count), count at most
// PROGRESS_INTERVAL: none of them completes a region that overflows. The
// codons are marked first, without a branch per base. Then the stops of each
// strand end their regions, and the few regions that may hold a protein are
// scanned in order of position, as they would have closed base by base.
void translate_run(uint64_t position, uint32_t count)
{
    static_assert(PROGRESS_INTERVAL <= MARK_RUN_LENGTH);
    static CodonMarks marks;
    static ClosedRegion forward[PROGRESS_INTERVAL], reverse[PROGRESS_INTERVAL];
    mark_codons(base_stream.next, count, marks);
    keep_marks(forward_start_marks, position, marks.forward_start, count);
    keep_marks(reverse_start_marks, position, marks.reverse_start, count);
    const uint32_t forward_count = end_regions(marks.forward_stop, 0, position, count, forward);
    const uint32_t reverse_count = end_regions(marks.reverse_stop, 3, position, count, reverse);
    uint32_t f = 0, r = 0;
    while (f < forward_count || r < reverse_count) {
        if (r == reverse_count || (f < forward_count && forward[f].stop < reverse[r].stop))
            scan_closed_region(forward[f++], position);
        else
            scan_closed_region(reverse[r++], position);
    }
}

// Handles the base at `position` one frame at a time, in the order that
// add_residue() would see its two residues; returns false on an overflow.
bool translate_one(uint64_t position)
{
    static CodonMarks marks_of_one;
    mark_codons(base_stream.next, 1, marks_of_one);
    keep_marks(forward_start_marks, position, marks_of_one.forward_start, 1);
    keep_marks(reverse_start_marks, position, marks_of_one.reverse_start, 1);
    const int frame = static_cast<int>(position % 3);
    for (const int strand_frame : {frame, frame + 3}) {
        const uint64_t stops = strand_frame < 3 ? marks_of_one.forward_stop[0] : marks_of_one.reverse_stop[0];
        if (stops != 0) {
            const ClosedRegion region = end_region(strand_frame, position);
            if (may_hold_protein(region)) scan_closed_region(region, position);
        } else if (position == overflow_position(strand_frame)) {
            return false;
        }
    }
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
    for (int frame = 0; frame < 6; ++frame) open_regions.stop_mark[frame] = frame < 3 ? 1 : 0;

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
        const uint32_t residues = static_cast<uint32_t>((position - 1 - last_stop) / 3);
        fill_frame_buffer(frame, residues, last_stop + 3 * uint64_t{residues}, open_regions.stop_mark[frame], position);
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
