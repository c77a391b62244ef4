// The command-line mode: each FASTA record of each FILE is its own sequence,
// translated in six frames that start afresh at its first base; the records
// of every protein found go to one output, in the chosen format.
#include "command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "../input/sequence_reader.h"
#include "../output/record_format.h"
#include "../translate/frame_buffers.h"
#include "../translate/genetic_code.h"
#include "../translate/genetic_codes.h"
#include "options.h"
#include "progress.h"

namespace {

// The output: standard output, or a temporary file beside the named one that
// replaces it only when the run succeeds.
struct Output {
    FILE* stream = nullptr;
    const char* path = nullptr; // the name given, or null for standard output
    std::string target;         // the file the name stands for (a symbolic link is followed)
    std::string temporary;      // the file being written, while there is one
};

// The temporary file's name for the signal handler, which may not touch a
// std::string.
char temporary_for_signals[4096];

void remove_temporary_and_die(int signal_number)
{
    if (temporary_for_signals[0] != '\0') unlink(temporary_for_signals);
    ::signal(signal_number, SIG_DFL);
    raise(signal_number);
}

int report_open_error(const char* path, int error)
{
    fprintf(stderr, "orfweigh: %s: %s\n", path, strerror(error));
    return STATUS_BAD_ANSWER;
}

// Refuses an output file that is one of the inputs: renaming over it would
// lose the input.
bool output_is_an_input(const CommandLineOptions& options)
{
    struct stat out, in;
    if (options.output_path == nullptr || stat(options.output_path, &out) != 0) return false;
    for (int i = 0; i < options.file_count; ++i)
        if (strcmp(options.files[i], "-") != 0 && stat(options.files[i], &in) == 0 && in.st_dev == out.st_dev &&
            in.st_ino == out.st_ino)
            return true;
    return false;
}

int open_output(const CommandLineOptions& options, Output& output)
{
    static char buffer[1 << 18];
    output.path = options.output_path;
    if (output.path == nullptr) {
        output.stream = stdout;
        setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
        return STATUS_NORMAL;
    }
    // An existing output keeps its place behind a symbolic link, and its mode.
    output.target = output.path;
    if (char* resolved = realpath(output.path, nullptr); resolved != nullptr) {
        output.target = resolved;
        free(resolved);
    }
    struct stat existing;
    const bool exists = stat(output.target.c_str(), &existing) == 0;
    output.temporary = output.target + ".orfweigh-XXXXXX";
    // The signals that end a run wait while the file is made and its name
    // noted, so that their handler always knows what to remove.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal_number);
    sigprocmask(SIG_BLOCK, &ending, &before);
    const int fd = mkstemp(output.temporary.data());
    const int error = errno;
    if (fd >= 0 && output.temporary.size() < sizeof temporary_for_signals)
        memcpy(temporary_for_signals, output.temporary.c_str(), output.temporary.size() + 1);
    signal(SIGINT, remove_temporary_and_die);
    signal(SIGTERM, remove_temporary_and_die);
    signal(SIGHUP, remove_temporary_and_die);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) return report_open_error(output.path, error);
    // mkstemp makes the file private; give it the old file's mode, or the
    // mode a new file would get.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, exists ? existing.st_mode & 07777 : 0666 & ~mask);
    output.stream = fdopen(fd, "w");
    if (output.stream == nullptr) {
        const int error = errno;
        close(fd);
        unlink(output.temporary.c_str());
        return report_open_error(output.path, error);
    }
    setvbuf(output.stream, buffer, _IOFBF, sizeof buffer);
    return STATUS_NORMAL;
}

// Closes the output. On success (status 0 or 3) the temporary file takes the
// output's name; otherwise it is removed and an existing file stays as it was.
int close_output(Output& output, const Run& run, int status)
{
    const char* name = output.path != nullptr ? output.path : "standard output";
    int error = run.output_error;
    if (fflush(output.stream) != 0 && error == 0) error = errno;
    if (output.path != nullptr) {
        if (fsync(fileno(output.stream)) != 0 && error == 0 && errno != EINVAL) error = errno;
        if (fclose(output.stream) != 0 && error == 0) error = errno;
    } else if (ferror(output.stream) && error == 0) {
        error = EIO;
    }
    if (error != 0 && status != STATUS_IO_ERROR) {
        fprintf(stderr, "orfweigh: %s: %s\n", name, strerror(error));
        status = STATUS_IO_ERROR;
    }
    if (output.path != nullptr) {
        const bool keep = status == STATUS_NORMAL || status == STATUS_OVERFLOW;
        if (keep && rename(output.temporary.c_str(), output.target.c_str()) != 0) {
            fprintf(stderr, "orfweigh: %s: %s\n", output.path, strerror(errno));
            status = STATUS_IO_ERROR;
        }
        if (status != STATUS_NORMAL && status != STATUS_OVERFLOW) unlink(output.temporary.c_str());
        temporary_for_signals[0] = '\0';
    }
    return status;
}

// The record being read: its bases so far and the codon code of the last
// three.
struct RecordState {
    const char* file;
    uint64_t bases = 0;
    unsigned codon = 0;
    bool open = false;
};

void start_record(Run& run, RecordState& record, const char* name)
{
    // The reader has already overwritten its name with the next header's
    // when finish_record() closes the frames of this record; the records
    // written there carry this copy.
    static char record_name[SequenceReader::NAME_CAPACITY + 1];
    snprintf(record_name, sizeof record_name, "%s", name);
    reset_frame_buffers(run, LONG_REGION_CAPACITY, LONG_REGION_LIMIT + 1);
    run.record_name = record_name;
    record.bases = 0;
    record.codon = 0;
    record.open = true;
}

// A frame has filled its buffer: its region is longer than the limit. The
// first time, say so; the rest up to the frame's next stop is left out.
void leave_out_long_region(Run& run, const RecordState& record, int frame, uint64_t position)
{
    if (!run.frames[frame].skipping) {
        ++run.long_regions;
        fprintf(stderr,
                "orfweigh: %s: record '%s': over %u codons without a stop in frame %d at base %llu; "
                "that stretch is left out\n",
                record.file, run.record_name, LONG_REGION_LIMIT, frame + 1, static_cast<unsigned long long>(position));
    }
    skip_region(run, frame);
}

void translate_record_bases(const RunSettings& settings, Run& run, RecordState& record, const uint8_t* bases,
                            size_t count)
{
    // The first two bases of a record only start the codon.
    while (count > 0 && record.bases < 2) {
        record.codon = next_codon_code(record.codon, *bases++);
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

// The end of a record closes every frame, as the end of input does in the
// dialogue, but at true positions: a frame's last codon ends at the last base
// of the record in its phase.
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

// Reads one FILE to its end. Returns STATUS_NORMAL or the status to end with.
int read_file(const RunSettings& settings, Run& run, const char* path, Progress& progress)
{
    static SequenceReader reader;
    // A folder opens like a file and fails only at the first read; it is a
    // FILE that cannot be opened, as cat and gzip say.
    struct stat folder;
    if (strcmp(path, "-") != 0 && stat(path, &folder) == 0 && S_ISDIR(folder.st_mode))
        return report_open_error(path, EISDIR);
    if (!open_sequence_reader(reader, path)) {
        fprintf(stderr, "orfweigh: %s: %s\n", path, sequence_reader_error(reader));
        return STATUS_BAD_ANSWER;
    }
    struct stat info;
    progress.file_size = strcmp(path, "-") != 0 && stat(path, &info) == 0 && S_ISREG(info.st_mode)
                             ? static_cast<uint64_t>(info.st_size)
                             : 0;
    RecordState record;
    record.file = path;
    uint64_t bases_done = progress.bases_before;
    int status = STATUS_NORMAL;
    for (;;) {
        const uint8_t* bases = nullptr;
        size_t count = 0;
        const SequenceEvent event = next_sequence_event(reader, &bases, &count);
        if (event == SEQUENCE_BASES) {
            translate_record_bases(settings, run, record, bases, count);
            bases_done += count;
            update_progress(progress, bases_done, run.proteins_written, sequence_bytes_consumed(reader));
            if (run.output_error != 0) break; // the output reports it
            continue;
        }
        if (event == SEQUENCE_RECORD) {
            finish_record(settings, run, record);
            start_record(run, record, sequence_record_name(reader));
            continue;
        }
        if (event == SEQUENCE_END) {
            finish_record(settings, run, record);
            break;
        }
        clear_progress(progress);
        fprintf(stderr, "orfweigh: %s: %s\n", path, sequence_reader_error(reader));
        status = STATUS_IO_ERROR;
        break;
    }
    progress.bases_before = bases_done;
    close_sequence_reader(reader);
    return status;
}

std::string joined_arguments(int argc, char** argv)
{
    std::string line = "orfweigh";
    for (int i = 1; i < argc; ++i) (line += ' ') += argv[i];
    return line;
}

} // namespace

int run_command_line(int argc, char** argv, RunSettings& settings, Run& run)
{
    CommandLineOptions options;
    const int parsed = parse_options(argc, argv, settings, options);
    if (parsed != OPTIONS_RUN) return parsed;

    if (output_is_an_input(options)) {
        fprintf(stderr, "orfweigh: %s: the output file is one of the input files\n", options.output_path);
        return STATUS_BAD_ANSWER;
    }
    // A closed pipe on standard output (| head) ends the run quietly.
    signal(SIGPIPE, SIG_DFL);

    char residues[64];
    genetic_code_residues(options.genetic_code, residues);
    fill_codon_pairs(residues, run.codon_pairs);
    run.true_positions = true;
    run.format = options.format;
    run.output_error = 0;
    run.proteins_written = 0;
    run.long_regions = 0;

    Output output;
    if (int status = open_output(options, output); status != STATUS_NORMAL) return status;
    run.output = output.stream;
    if (run.format->begin != nullptr) run.format->begin(run, joined_arguments(argc, argv).c_str());

    static char standard_input[] = "-";
    char* const default_files[] = {standard_input};
    char* const* files = options.file_count > 0 ? options.files : default_files;
    const int file_count = options.file_count > 0 ? options.file_count : 1;

    Progress progress;
    start_progress(progress, options.quiet);
    int status = STATUS_NORMAL;
    for (int i = 0; i < file_count && status == STATUS_NORMAL && run.output_error == 0; ++i)
        status = read_file(settings, run, files[i], progress);
    clear_progress(progress);
    if (status == STATUS_NORMAL && run.long_regions > 0) status = STATUS_OVERFLOW;
    return close_output(output, run, status);
}
