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

} // namespace

int run_main_loop()
{
    start_base_stream(input_stream);
    reset_frame_buffers();

    int first, second;
    if (int status = read_first_base(first, "first"); status != STATUS_NORMAL) return status;
    if (int status = read_first_base(second, "second"); status != STATUS_NORMAL) return status;

    // 6-bit codon codes. The forward codon holds the last three bases, oldest
    // in the high bits; the reverse codon holds their complements the other
    // way round, so it reads the reverse strand over the same three bases.
    unsigned forward = static_cast<unsigned>(first << 2 | second);
    unsigned reverse = static_cast<unsigned>(complement_base(second) << 4 | complement_base(first) << 2);
    base_counter = 3;
    int e = 0;
    uint32_t until_progress = PROGRESS_INTERVAL - 2;

    int base;
    while ((base = next_base()) >= 0) {
        forward = (forward << 2 | base) & 63;
        reverse = reverse >> 2 | complement_base(base) << 4;
        if (!add_residue(CODON_RESIDUE[forward], e) || !add_residue(CODON_RESIDUE[reverse], e + 3))
            return report_overflow();
        ++base_counter;
        if (--until_progress == 0) {
            until_progress = PROGRESS_INTERVAL;
            printf("Read %" PRIu64 " bases - wrote %" PRIu64 " proteins.\n", base_counter - 1, proteins_written);
            if (output_error() != 0) return report_write_error(output_error());
        }
        e = e == 2 ? 0 : e + 1;
    }
    if (base == INPUT_ERROR) return report_read_error();

    for (int frame = 0; frame < 6; ++frame) add_residue(CLOSE_MARKER, frame);
    fclose(input_stream);
    errno = 0;
    const bool closed = fclose(output_stream) == 0;
    if (output_error() != 0) return report_write_error(output_error());
    if (!closed) return report_write_error(errno != 0 ? errno : EIO);
    printf("Done! %" PRIu64 " bases read, %" PRIu64 " proteins written.\n", base_counter - 1, proteins_written);
    return STATUS_NORMAL;
}
