#include "record_translation.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "../input/base_filter.h"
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

void start_record(Run& run, RecordState& record, const char* name) { resume_record(run, record, name, 1); }

void resume_record(Run& run, RecordState& record, const char* name, uint64_t position)
{
    reset_frame_buffers(run, LONG_REGION_CAPACITY, LONG_REGION_LIMIT + 1);
    run.record_name = name;
    record.bases = position - 1;
    record.codon = 0;
    record.codon_bases = 0;
    record.unknown_run = 0;
    record.in_gap = false;
    record.open = true;
}

namespace {

// Translates bases that hold no gap, stops closing their regions.
void translate_known_bases(const RunSettings& settings, Run& run, RecordState& record, const uint8_t* bases,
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

// Translates the held-back unknown bases: their run was too short for a gap.
void release_unknown_run(const RunSettings& settings, Run& run, RecordState& record)
{
    static const struct Unknowns {
        uint8_t codes[4096];
        constexpr Unknowns() : codes() { for (uint8_t& code : codes) code = BASE_UNKNOWN; }
    } unknowns;
    while (record.unknown_run > 0) {
        const uint32_t n = record.unknown_run < sizeof unknowns.codes ? record.unknown_run : sizeof unknowns.codes;
        translate_known_bases(settings, run, record, unknowns.codes, n);
        record.unknown_run -= n;
    }
}

// Closes every frame at its last whole codon up to base n, as at the end of
// a record.
void close_frames(const RunSettings& settings, Run& run, uint64_t n)
{
    if (n < 3) return; // too short for a codon: nothing to close
    for (int frame = 0; frame < 3; ++frame) {
        const uint64_t last = n - (n + 3 - static_cast<uint64_t>(frame)) % 3;
        close_region(settings, run, CLOSE_MARKER, frame, last);
        close_region(settings, run, CLOSE_MARKER, frame + 3, last + 3);
    }
}

// A gap begins after base record.bases: every frame closes there and opens
// afresh after the gap. `run_length` bases of it are passed over.
void enter_gap(const RunSettings& settings, Run& run, RecordState& record, uint64_t run_length)
{
    close_frames(settings, run, record.bases);
    reset_frame_buffers(run, LONG_REGION_CAPACITY, LONG_REGION_LIMIT + 1);
    record.bases += run_length;
    record.codon = 0;
    record.codon_bases = 0;
    record.unknown_run = 0;
    record.in_gap = true;
}

// The length of the run of unknown bases at the start of bases[0 .. count).
size_t leading_unknowns(const uint8_t* bases, size_t count)
{
    size_t k = 0;
    while (k < count && bases[k] == BASE_UNKNOWN) ++k;
    return k;
}

} // namespace

void translate_record_bases(const RunSettings& settings, Run& run, RecordState& record, const uint8_t* bases,
                            size_t count)
{
    const uint32_t gap = settings.gap;
    if (gap == 0) {
        translate_known_bases(settings, run, record, bases, count);
        return;
    }
    while (count > 0) {
        const size_t k = leading_unknowns(bases, count);
        if (record.in_gap || record.unknown_run + k >= gap) {
            // The gap goes on, or the held-back run has grown into one.
            if (!record.in_gap) enter_gap(settings, run, record, record.unknown_run);
            record.bases += k;
            bases += k;
            count -= k;
            record.in_gap = count == 0;
            continue;
        }
        if (k == count) { // a run that may go on in the next bases
            record.unknown_run += static_cast<uint32_t>(k);
            return;
        }
        release_unknown_run(settings, run, record);
        // Up to the next run of unknown bases that is a gap or may become
        // one at the end of these bases.
        size_t end = k;
        for (;;) {
            const void* found = memchr(bases + end, BASE_UNKNOWN, count - end);
            if (found == nullptr) {
                end = count;
                break;
            }
            const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(found) - bases);
            const size_t run_length = leading_unknowns(bases + at, count - at);
            if (run_length >= gap || at + run_length == count) {
                end = at;
                break;
            }
            end = at + run_length;
        }
        translate_known_bases(settings, run, record, bases, end);
        bases += end;
        count -= end;
    }
}

// A frame's last codon ends at the last base of the record in its phase.
void finish_record(const RunSettings& settings, Run& run, RecordState& record)
{
    if (!record.open) return;
    record.open = false;
    release_unknown_run(settings, run, record);
    if (!record.in_gap) close_frames(settings, run, record.bases);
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
