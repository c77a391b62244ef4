// The main loop: every base from the third on completes one codon on each
// strand, and the two residues go to the frame buffers of phase e.
#include <stdio_ext.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "../input/base_stream.h"
#include "../output/record_format.h"
#include "../translate/frame_buffers.h"
#include "../translate/genetic_code.h"
#include "../translate/region_tracker.h"
#include "dialogue.h"

namespace {

int report_read_error(const DialogueFiles& files)
{
    complain("Could not read input file '%s': %s\n", files.input_name, base_stream_error());
    return STATUS_IO_ERROR;
}

int report_write_error(const DialogueFiles& files, int error)
{
    complain("Could not write output file '%s': %s\n", files.output_name, strerror(error));
    return STATUS_IO_ERROR;
}

// Reads one of the first two bases; returns STATUS_NORMAL or the status to
// end with.
int read_first_base(const DialogueFiles& files, int& base, const char* which)
{
    base = next_base();
    if (base == INPUT_ERROR) return report_read_error(files);
    if (base == END_OF_INPUT) {
        complain("Input file ended on %s character!\n", which);
        return STATUS_SHORT_INPUT;
    }
    return STATUS_NORMAL;
}

int report_overflow(Run& run, const DialogueFiles& files)
{
    complain("buffer overflow: a protein of over %ld amino acids\nhas been found, and this program can't deal with it.\n",
            static_cast<long>(REGION_CAPACITY));
    // Records written so far stay in the file; make sure they really got there.
    write_records(run.sink);
    if (fflush(files.output) != 0 || run.sink.output_error != 0)
        return report_write_error(files, run.sink.output_error != 0 ? run.sink.output_error : errno);
    return STATUS_OVERFLOW;
}

// Writes "Read N bases - wrote P proteins.\n" to standard output.
void print_progress(uint64_t bases, uint64_t proteins)
{
    // Formatted by hand: one line per thousand bases.
    char line[96];
    char* end = put_literal(line, "Read ");
    end = put_decimal(end, bases);
    end = put_literal(end, " bases - wrote ");
    end = put_decimal(end, proteins);
    end = put_literal(end, " proteins.\n");
    fwrite(line, 1, static_cast<size_t>(end - line), stdout);
}

// A progress line from within the fast path; a failed write to the output
// file ends the run there, as after any progress line.
bool progress_milestone(uint64_t bases, void* sink)
{
    const RecordSink& records = *static_cast<const RecordSink*>(sink);
    print_progress(bases, records.proteins_written);
    return records.output_error == 0;
}

} // namespace

int run_dialogue_loop(const RunSettings& settings, Run& run, DialogueFiles& files)
{
    // One thread writes the progress lines, a line every thousand bases:
    // they need no lock.
    __fsetlocking(stdout, FSETLOCKING_BYCALLER);
    start_base_stream(files.input);
    fill_codon_pairs(CODON_RESIDUE, run.translation.codon_pairs);
    derive_codon_meaning(run.translation);
    reset_frame_buffers(run.translation, REGION_CAPACITY, REGION_CAPACITY);
    run.translation.true_positions = false;
    run.sink.output = files.output;
    run.sink.format = &DIALOGUE_RECORDS;
    run.sink.output_error = 0;
    run.sink.gather_records = files.output_buffered;
    run.sink.proteins_written = 0;

    int first, second;
    if (int status = read_first_base(files, first, "first"); status != STATUS_NORMAL) return status;
    if (int status = read_first_base(files, second, "second"); status != STATUS_NORMAL) return status;

    // The codon code of the last three bases, oldest in the high bits; the
    // reverse strand's codon follows from it.
    unsigned codon = next_codon_code(static_cast<unsigned>(first), static_cast<uint8_t>(second));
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
        const uint64_t safe = 3 * uint64_t{overflow_free_residues(run.translation)};
        uint64_t count = static_cast<uint64_t>(base_stream.end - base_stream.next);
        if (safe > 0 && lazy_translation_applies(settings)) {
            // The fast path prints the progress lines itself, so runs go on
            // to the end of the block.
            count = count < safe ? count : safe;
            const bool going = translate_bases_lazy(settings, run.translation, base_stream.next, count, position, codon,
                                                    BaseMilestones{PROGRESS_INTERVAL, progress_milestone, &run.sink});
            if (!going) return report_write_error(files, run.sink.output_error);
            base_stream.next += count;
            position += count;
            continue;
        }
        count = count < to_progress ? count : to_progress;
        if (safe > 0) {
            count = count < safe ? count : safe;
            translate_bases(settings, run.translation, base_stream.next, count, position, codon);
        } else {
            count = 1;
            codon = next_codon_code(codon, *base_stream.next);
            const int e = static_cast<int>(position % 3);
            const CodonPair pair = run.translation.codon_pairs[codon];
            if (!add_residue(settings, run.translation, pair.forward, e, position) ||
                !add_residue(settings, run.translation, pair.reverse, e + 3, position))
                return report_overflow(run, files);
        }
        base_stream.next += count;
        position += count;
        if ((position - 1) % PROGRESS_INTERVAL == 0) {
            print_progress(position - 1, run.sink.proteins_written);
            if (run.sink.output_error != 0) return report_write_error(files, run.sink.output_error);
        }
    }
    if (base_stream_error() != nullptr) {
        write_records(run.sink); // what was found before the error stays in the file
        return report_read_error(files);
    }

    for (int frame = 0; frame < 6; ++frame) add_residue(settings, run.translation, CLOSE_MARKER, frame, position);
    write_records(run.sink);
    stop_base_stream();
    fclose(files.input);
    errno = 0;
    const bool closed = fclose(files.output) == 0;
    files.input = files.output = nullptr; // closed, even when closing failed
    if (run.sink.output_error != 0) return report_write_error(files, run.sink.output_error);
    if (!closed) return report_write_error(files, errno != 0 ? errno : EIO);
    printf("Done! %" PRIu64 " bases read, %" PRIu64 " proteins written.\n", position - 1, run.sink.proteins_written);
    return STATUS_NORMAL;
}
