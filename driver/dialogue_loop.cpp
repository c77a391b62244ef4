// The main loop: every base from the third on completes one codon on each
// strand, and the two residues go to the frame buffers of phase e.
#include <stdio_ext.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "../input/base_stream.h"
#include "../output/record_format.h"
#include "../translate/feed_bases.h"
#include "../translate/frame_buffers.h"
#include "../translate/genetic_code.h"
#include "dialogue.h"

namespace {

int report_read_error(const DialogueFiles& files, const char* reason)
{
    complain("Could not read input file '%s': %s\n", files.input_name, reason);
    return STATUS_IO_ERROR;
}

int report_write_error(const DialogueFiles& files, int error)
{
    complain("Could not write output file '%s': %s\n", files.output_name, strerror(error));
    return STATUS_IO_ERROR;
}

// Reads one of the first two bases; returns STATUS_NORMAL or the status to
// end with.
int read_first_base(const DialogueFiles& files, BaseStream& stream, int& base, const char* which)
{
    base = next_base(stream);
    if (base == INPUT_ERROR) return report_read_error(files, base_stream_error(stream));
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

// Translates every base of the stream; returns the status to end with.
int translate_stream(const RunSettings& settings, Run& run, DialogueFiles& files, BaseStream& stream)
{
    int first, second;
    if (int status = read_first_base(files, stream, first, "first"); status != STATUS_NORMAL) return status;
    if (int status = read_first_base(files, stream, second, "second"); status != STATUS_NORMAL) return status;

    // The codon code of the last three bases, oldest in the high bits; the
    // reverse strand's codon follows from it.
    unsigned codon = next_codon_code(static_cast<unsigned>(first), static_cast<uint8_t>(second));
    uint64_t position = 3; // of the next base

    // A progress line every PROGRESS_INTERVAL bases; a region that outgrows
    // its buffer ends the run.
    const BaseFeed feed = {OVERFLOW_STOPS, nullptr, nullptr, {PROGRESS_INTERVAL, progress_milestone, &run.sink}, false};
    do {
        // The block's bases (after the first two bases, the rest of their
        // block; a block may hold no base at all).
        const size_t count = static_cast<size_t>(stream.end - stream.next);
        switch (feed_bases(settings, run.translation, feed, stream.next, count, position, codon)) {
        case FEED_DONE: break;
        case FEED_OVERFLOW: return report_overflow(run, files);
        case FEED_HALTED: return report_write_error(files, run.sink.output_error);
        }
        stream.next = stream.end;
        position += count;
    } while (refill_base_stream(stream));
    if (base_stream_error(stream) != nullptr) {
        write_records(run.sink); // what was found before the error stays in the file
        return report_read_error(files, base_stream_error(stream));
    }

    for (int frame = 0; frame < 6; ++frame) add_residue(settings, run.translation, CLOSE_MARKER, frame, position);
    write_records(run.sink);
    fclose(files.input);
    errno = 0;
    const bool closed = fclose(files.output) == 0;
    files.input = files.output = nullptr; // closed, even when closing failed
    if (run.sink.output_error != 0) return report_write_error(files, run.sink.output_error);
    if (!closed) return report_write_error(files, errno != 0 ? errno : EIO);
    printf("Done! %" PRIu64 " bases read, %" PRIu64 " proteins written.\n", position - 1, run.sink.proteins_written);
    return STATUS_NORMAL;
}

} // namespace

int run_dialogue_loop(const RunSettings& settings, Run& run, DialogueFiles& files)
{
    // One thread writes the progress lines, a line every thousand bases:
    // they need no lock.
    __fsetlocking(stdout, FSETLOCKING_BYCALLER);
    BaseStream* stream = open_base_stream(files.input);
    if (stream == nullptr) return report_read_error(files, strerror(ENOMEM));
    configure_run(run, dialogue_config(files.output, files.output_buffered));
    reset_frame_buffers(run.translation, REGION_CAPACITY, REGION_CAPACITY);
    const int status = translate_stream(settings, run, files, *stream);
    close_base_stream(stream);
    return status;
}
