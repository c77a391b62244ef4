#include "record_translation.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "../translate/frame_buffers.h"
#include "../translate/genetic_code.h"

namespace {

// A frame has filled its buffer: its region is longer than the limit. The
// first time, say so; the rest up to the frame's next stop is left out.
void leave_out_long_region(Run& run, const RecordState& record, int frame, uint64_t position)
{
    if (!run.frames[frame].skipping && record.messages != nullptr) {
        ++run.long_regions;
        fprintf(record.messages,
                "orfweigh: %s: record '%s': over %u codons without a stop in frame %d at base %llu; "
                "that stretch is left out\n",
                record.file, run.record_name, LONG_REGION_LIMIT, frame + 1, static_cast<unsigned long long>(position));
    }
    skip_region(run, frame);
}

} // namespace

void start_record(Run& run, RecordState& record, const char* name, const char* id)
{
    resume_record(run, record, name, id, 1);
}

void resume_record(Run& run, RecordState& record, const char* name, const char* id, uint64_t position)
{
    reset_frame_buffers(run, LONG_REGION_CAPACITY, LONG_REGION_LIMIT + 1);
    run.record_name = name;
    run.record_id = id;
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
