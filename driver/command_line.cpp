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
#include <memory>
#include <new>
#include <string>

#include "../output/cds_records.h"
#include "../output/protein_records.h"
#include "../output/record_format.h"
#include "../record/record_batch.h"
#include "../record/record_names.h"
#include "../record/record_translation.h"
#include "../record/records.h"
#include "../translate/genetic_code.h"
#include "../translate/genetic_codes.h"
#include "../record/input_files.h"
#include "options.h"
#include "output_file.h"
#include "../pipeline/parallel_run.h"
#include "../output/progress.h"
#include "protein_input.h"

namespace {

// Refuses an output file that is one of the inputs, standard input included
// ("-", or no FILE): renaming over it would lose the input. Only regular
// files count; reading and writing one device (a terminal) is no loss.
bool output_is_an_input(const char* path, const CommandLineOptions& options)
{
    struct stat out, in;
    if (path == nullptr || stat(path, &out) != 0 || !S_ISREG(out.st_mode)) return false;
    const auto same = [&out](const struct stat& file) { return file.st_dev == out.st_dev && file.st_ino == out.st_ino; };
    if (options.file_count == 0) return fstat(STDIN_FILENO, &in) == 0 && same(in);
    for (int i = 0; i < options.file_count; ++i) {
        const bool standard_input = strcmp(options.files[i], "-") == 0;
        if ((standard_input ? fstat(STDIN_FILENO, &in) : stat(options.files[i], &in)) == 0 && same(in)) return true;
    }
    return false;
}

// The file a path names, for comparing two that need not exist yet: the
// path resolved, or its folder resolved and its last part.
std::string resolved_path(const char* path)
{
    std::string result = path;
    if (char* resolved = realpath(path, nullptr); resolved != nullptr) {
        result = resolved;
        free(resolved);
        return result;
    }
    const size_t slash = result.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : result.substr(0, slash);
    if (char* resolved = realpath(folder.c_str(), nullptr); resolved != nullptr) {
        result = std::string(resolved) + "/" + result.substr(slash == std::string::npos ? 0 : slash + 1);
        free(resolved);
    }
    return result;
}

// Whether -o and --cds name one file, or --cds the file standard output
// goes to: the one replaced last would hold what it alone wrote.
bool cds_is_the_output(const CommandLineOptions& options)
{
    if (options.cds_path == nullptr) return false;
    struct stat out, cds;
    if (options.output_path == nullptr)
        return fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) && stat(options.cds_path, &cds) == 0 &&
               out.st_dev == cds.st_dev && out.st_ino == cds.st_ino;
    if (stat(options.output_path, &out) == 0 && stat(options.cds_path, &cds) == 0)
        return out.st_dev == cds.st_dev && out.st_ino == cds.st_ino && S_ISREG(out.st_mode);
    return resolved_path(options.output_path) == resolved_path(options.cds_path);
}

// Closes the output and the coding sequences' file, if open, and replaces
// both files or neither: the coding sequences first, so that a failure there
// leaves the output as it was too.
int finish_outputs(Output& output, Output& cds, Run& run, int status)
{
    status = close_output(output, run.sink, status);
    if (cds.stream != nullptr) status = replace_output(cds, close_output(cds, run.cds, status));
    run.sink.cds = nullptr;
    run.sink.history = nullptr;
    return replace_output(output, status);
}

// Tells a stretch left out on standard error, clearing the progress line
// first.
void print_stretch_below_progress(void* progress, const LongStretch& stretch)
{
    clear_progress(*static_cast<Progress*>(progress));
    print_long_stretch(stderr, stretch);
}

// The command line as a result records it: without the thread count, in
// whatever form it was given, since it changes nothing in the result.
std::string joined_arguments(int argc, char** argv, const CommandLineOptions& options)
{
    std::string line = "orfweigh";
    for (int i = 1; i < argc; ++i) {
        size_t length = strlen(argv[i]);
        for (const CommandLineOptions::ThreadArgument& noted : options.thread_arguments)
            if (noted.argument == argv[i]) length = noted.kept;
        if (length > 0) (line += ' ').append(argv[i], length);
    }
    return line;
}

// One line on standard error that tells a log what ran: what was read and
// written, the settings that decide what is written, and the time taken.
void print_summary(const RunSettings& settings, const CommandLineOptions& options, const InputFiles& input,
                   uint64_t proteins, double seconds)
{
    char starts[64 * 4] = "";
    size_t used = 0;
    for (unsigned codon = 0; codon < 64; ++codon) {
        if ((options.start_codons >> codon & 1) == 0) continue;
        if (used > 0) starts[used++] = ',';
        used = static_cast<size_t>(put_codon(starts + used, static_cast<uint8_t>(codon)) - starts);
    }
    starts[used] = '\0';
    char core[32] = "";
    if (settings.core_max != UINT32_MAX)
        snprintf(core, sizeof core, ", core %u-%u", settings.core_min, settings.core_max);
    else if (settings.core_min > 0)
        snprintf(core, sizeof core, ", core %u or more", settings.core_min);
    fprintf(stderr,
            "orfweigh: %llu record%s (%llu circular), %llu bases, %llu protein%s written in %.2f s; table %s, "
            "weight %u%s, starts %s, code %d\n",
            static_cast<unsigned long long>(input.records), input.records == 1 ? "" : "s",
            static_cast<unsigned long long>(input.circular_records), static_cast<unsigned long long>(input.bases_done),
            static_cast<unsigned long long>(proteins), proteins == 1 ? "" : "s", seconds,
            TABLE_NAMES[settings.table_index], settings.min_weight, core, starts, options.genetic_code);
}

// The summary of a run of protein input: no strands, codons or circles.
void print_protein_summary(const RunSettings& settings, const InputFiles& input, uint64_t proteins, double seconds)
{
    char core[32] = "";
    if (settings.core_max != UINT32_MAX)
        snprintf(core, sizeof core, ", core %u-%u", settings.core_min, settings.core_max);
    else if (settings.core_min > 0)
        snprintf(core, sizeof core, ", core %u or more", settings.core_min);
    fprintf(stderr, "orfweigh: %llu protein record%s, %llu residues, %llu protein%s written in %.2f s; table %s, weight %u%s\n",
            static_cast<unsigned long long>(input.records), input.records == 1 ? "" : "s",
            static_cast<unsigned long long>(input.bases_done), static_cast<unsigned long long>(proteins),
            proteins == 1 ? "" : "s", seconds, TABLE_NAMES[settings.table_index], settings.min_weight, core);
}

} // namespace

int run_command_line(int argc, char** argv, RunSettings& settings, Run& run)
{
    CommandLineOptions options;
    const int parsed = parse_options(argc, argv, settings, options);
    if (parsed != OPTIONS_RUN) return parsed;

    if (output_is_an_input(options.output_path, options)) {
        fprintf(stderr, "orfweigh: %s: the output file is one of the input files\n", options.output_path);
        return STATUS_BAD_ANSWER;
    }
    if (output_is_an_input(options.cds_path, options)) {
        fprintf(stderr, "orfweigh: %s: the --cds file is one of the input files\n", options.cds_path);
        return STATUS_BAD_ANSWER;
    }
    if (cds_is_the_output(options)) {
        fprintf(stderr, "orfweigh: %s: the --cds file is the output file\n", options.cds_path);
        return STATUS_BAD_ANSWER;
    }
    // A closed pipe on standard output (| head) ends the run quietly.
    signal(SIGPIPE, SIG_DFL);

    RunConfig config{};
    genetic_code_residues(options.genetic_code, config.residues);
    config.starts = options.start_codons;
    config.true_positions = true;
    config.open_regions_wait = true;
    config.format = options.format;
    config.gather_records = true;
    configure_run(run, config); // its output once open

    Output output, cds;
    if (int status = open_output(options.output_path, options.threads <= 1, 0, output); status != STATUS_NORMAL)
        return status;
    run.sink.output = run.config.output = output.stream;
    if (options.format == &GFF3_RECORDS) {
        output.ordered = open_gff3_order(output.order, output.stream);
        if (output.ordered == nullptr) {
            fprintf(stderr, "orfweigh: %s\n", strerror(errno));
            return replace_output(output, close_output(output, run.sink, STATUS_IO_ERROR));
        }
        run.sink.output = run.config.output = output.ordered;
    }
    // The bases each protein's coding sequence is cut from.
    std::unique_ptr<BaseHistory> history;
    if (options.cds_path != nullptr) {
        history.reset(new (std::nothrow) BaseHistory);
        const int status = history == nullptr ? report_open_error(options.cds_path, ENOMEM)
                                              : open_output(options.cds_path, false, 1, cds);
        if (status != STATUS_NORMAL) return replace_output(output, close_output(output, run.sink, status));
        run.cds = RecordSink{};
        run.cds.output = cds.stream;
        run.cds.gather_records = true;
        run.sink.cds = &run.cds;
        run.sink.history = history.get();
    }
    char standard_input[] = "-";
    char* const default_files[] = {standard_input};
    char* const* files = options.file_count > 0 ? options.files : default_files;
    const int file_count = options.file_count > 0 ? options.file_count : 1;

    // The input is read up to its first record before a record is written,
    // so that options that mean nothing for its kind are refused first.
    Progress progress;
    start_progress(progress, options.quiet);
    RecordNames names;
    std::unique_ptr<InputFiles> input(new (std::nothrow) InputFiles);
    if (input == nullptr) {
        fprintf(stderr, "orfweigh: %s\n", strerror(ENOMEM));
        return finish_outputs(output, cds, run, STATUS_IO_ERROR);
    }
    start_input(*input, settings, names, progress, files, file_count);
    // As the threads' pipeline reads it, when it may.
    input->decompression = options.threads > 1 ? DECOMPRESS_SHARED : DECOMPRESS_AHEAD;
    const SequenceKind kind = settings.sequence_kind == KIND_AUTO ? judge_input_kind(*input)
                                                                   : static_cast<SequenceKind>(settings.sequence_kind);
    if (kind == KIND_PROTEIN && options.dna_only_option != 0) {
        clear_progress(progress);
        stop_input(*input);
        return finish_outputs(output, cds, run, refuse_for_proteins(options.dna_only_option, input_file(*input)));
    }
    run.sink.format = run.config.format = kind == KIND_PROTEIN ? protein_format_of(options.format) : options.format;
    if (kind == KIND_PROTEIN) progress.unit = "residues";

    if (run.sink.format->begin != nullptr) run.sink.format->begin(run.sink, joined_arguments(argc, argv, options).c_str());

    // Several threads where asked for and to be had; else one. Proteins are
    // read on one.
    int status = -1;
    if (kind == KIND_PROTEIN && !sink_failed(run.sink))
        status = read_protein_inputs(settings, run, *input);
    else if (options.threads > 1 && !sink_failed(run.sink))
        status = read_files_in_parallel(settings, run, *input, options.threads);
    if (status < 0 && !sink_failed(run.sink)) status = read_inputs(settings, run, *input);
    if (status < 0) status = STATUS_NORMAL;
    clear_progress(progress);
    if (status == STATUS_NORMAL && run.long_regions > 0) status = STATUS_OVERFLOW;
    status = finish_outputs(output, cds, run, status);
    if (!options.quiet && (status == STATUS_NORMAL || status == STATUS_OVERFLOW)) {
        if (kind == KIND_PROTEIN)
            print_protein_summary(settings, *input, run.sink.proteins_written, progress_seconds(progress));
        else
            print_summary(settings, options, *input, run.sink.proteins_written, progress_seconds(progress));
    }
    return status;
}

int read_inputs(const RunSettings& settings, Run& run, InputFiles& input)
{
    RingStart ring;
    Records records;
    records.alone.report_stretch = print_stretch_below_progress;
    records.alone.report_context = input.progress;
    records.alone.ring = &ring;
    // Short records are gathered and translated together; without the
    // memory for that, one by one.
    // (Not with --cds: the batch translates records side by side, not
    // through the history of bases that coding sequences are cut from.)
    const bool batching = batching_applies(settings) && run.sink.history == nullptr;
    std::unique_ptr<RecordBatch> batch(batching ? new (std::nothrow) RecordBatch : nullptr);
    records.batch = batch.get();
    for (;;) {
        const uint8_t* bases = nullptr;
        size_t count = 0;
        switch (next_input(input, &bases, &count)) {
        case INPUT_BASES:
            add_record_bases(settings, run, records, bases, count);
            // Counting the bytes read takes the read-ahead's lock: only for a line shown.
            if (input.progress->shown)
                update_progress(*input.progress, input.bases_done, run.sink.proteins_written, input_bytes_consumed(input));
            if (sink_failed(run.sink)) { // the output reports it
                stop_input(input);
                return STATUS_NORMAL;
            }
            break;
        case INPUT_RECORD:
            // The record it ends is closed under the name kept from its start.
            end_record(settings, run, records);
            identify_input_record(input);
            records.alone.file = input_file(input);
            begin_record(settings, run, records, input.name, input.id, input.circular, true);
            break;
        case INPUT_FILE_END:
            end_record(settings, run, records);
            translate_gathered(settings, run, records);
            if (sink_failed(run.sink)) return STATUS_NORMAL;
            break;
        case INPUT_DONE:
            return STATUS_NORMAL;
        case INPUT_FAILED:
            // What was read of the record before the failure is translated,
            // but its end is not reached.
            stop_records(settings, run, records);
            clear_progress(*input.progress);
            fputs(input.message.c_str(), stderr);
            return input.status;
        }
    }
}
