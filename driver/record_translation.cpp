#include "record_translation.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "../translate/frame_buffers.h"
#include "../translate/genetic_code.h"

namespace {

// A frame has filled its buffer with the codon that ends at `position`: its
// region is longer than the limit, and the rest up to the frame's next stop
// is left out. The first time, it is counted and its first base noted; it is
// told once it ends.
void leave_out_long_region(Run& run, RecordState& record, int frame, uint64_t position)
{
    if (!run.frames[frame].skipping && record.report_stretch != nullptr) {
        ++run.long_regions;
        // The full frame holds forward_fill codons, the last ending at `position`.
        record.stretch_first[frame] = position + 1 - 3 * uint64_t{run.forward_fill};
    }
    skip_region(run, frame);
}

void tell_stretch(RecordState& record, const Run& run, int frame, uint64_t last, bool cut_by_record_end)
{
    if (record.report_stretch != nullptr)
        record.report_stretch(record.report_context, LongStretch{record.file, run.record_name, frame,
                                                                 record.stretch_first[frame], last, cut_by_record_end});
    record.stretch_first[frame] = 0;
}

// Tells the stretches that stops have ended since the last look, in the
// order of their ends (of their frames where they end together), so that
// the order does not depend on how the bases were cut into runs.
void tell_ended_stretches(Run& run, RecordState& record)
{
    while (run.stretches_ended != 0) {
        int next = -1;
        for (int frame = 0; frame < 6; ++frame)
            if ((run.stretches_ended >> frame & 1) != 0 &&
                (next < 0 || run.stretch_last[frame] < run.stretch_last[next]))
                next = frame;
        tell_stretch(record, run, next, run.stretch_last[next], false);
        run.stretches_ended = static_cast<uint8_t>(run.stretches_ended & ~(1u << next));
    }
}

} // namespace

void print_long_stretch(FILE* stream, const LongStretch& stretch)
{
    fprintf(stream,
            "orfweigh: %s: record '%s': over %u codons without a stop in frame %d, bases %llu to %llu%s; "
            "that stretch is left out\n",
            stretch.file, stretch.name, LONG_REGION_LIMIT, stretch.frame + 1,
            static_cast<unsigned long long>(stretch.first), static_cast<unsigned long long>(stretch.last),
            stretch.cut_by_record_end ? " (cut there by the record's end)" : "");
}

void start_record(Run& run, RecordState& record, const char* name, const char* id)
{
    resume_record(run, record, name, id, 1);
}

void resume_record(Run& run, RecordState& record, const char* name, const char* id, uint64_t position)
{
    reset_frame_buffers(run, LONG_REGION_CAPACITY, LONG_REGION_LIMIT + 1);
    run.record_name = name;
    run.record_id = id;
    for (uint64_t& first : record.stretch_first) first = 0;
    record.bases = position - 1;
    record.codon = 0;
    record.codon_bases = 0;
    record.open = true;
}

void translate_record_bases(const RunSettings& settings, Run& run, RecordState& record, const uint8_t* bases,
                            size_t count)
{
    // The first two bases only start the codon.
    while (count > 0 && record.codon_bases < 2) {
        record.codon = next_codon_code(record.codon, *bases++);
        ++record.codon_bases;
        ++record.bases;
        --count;
    }
    while (count > 0) {
        const uint64_t position = record.bases + 1;
        const size_t safe = 3 * size_t{overflow_free_residues(run)};
        size_t n = count < safe ? count : safe;
        if (n > 0) {
            translate_bases(settings, run, bases, n, position, record.codon);
        } else {
            // A frame is about to fill: one base at a time, with the checks.
            n = 1;
            record.codon = next_codon_code(record.codon, *bases);
            const int e = static_cast<int>(position % 3);
            const CodonPair pair = run.codon_pairs[record.codon];
            if (!add_residue(settings, run, pair.forward, e, position)) leave_out_long_region(run, record, e, position);
            if (!add_residue(settings, run, pair.reverse, e + 3, position))
                leave_out_long_region(run, record, e + 3, position);
        }
        if (run.stretches_ended != 0) tell_ended_stretches(run, record);
        bases += n;
        count -= n;
        record.bases += n;
    }
}

// A frame's last codon ends at the last base of the record in its phase.
void finish_record(const RunSettings& settings, Run& run, RecordState& record)
{
    if (!record.open) return;
    record.open = false;
    const uint64_t n = record.bases;
    if (n < 3) return; // too short for a codon: nothing to close
    for (int frame = 0; frame < 3; ++frame) {
        const uint64_t last = n - (n + 3 - static_cast<uint64_t>(frame)) % 3;
        if (run.frames[frame].skipping) tell_stretch(record, run, frame, last, true);
        if (run.frames[frame + 3].skipping) tell_stretch(record, run, frame + 3, last, true);
        close_region(settings, run, CLOSE_MARKER, frame, last);
        close_region(settings, run, CLOSE_MARKER, frame + 3, last + 3);
    }
}

const char* open_input_file(SequenceReader& reader, const char* path)
{
    // A folder opens like a file and fails only at the first read; it is a
    // FILE that cannot be opened, as cat and gzip say.
    struct stat info;
    if (strcmp(path, "-") != 0 && stat(path, &info) == 0 && S_ISDIR(info.st_mode)) return strerror(EISDIR);
    return open_sequence_reader(reader, path) ? nullptr : sequence_reader_error(reader);
}

uint64_t known_file_size(const char* path)
{
    struct stat info;
    return strcmp(path, "-") != 0 && stat(path, &info) == 0 && S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size)
                                                                                        : 0;
}
