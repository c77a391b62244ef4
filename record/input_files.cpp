#include "input_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

// Opens FILE ('-' is standard input). Returns nullptr, or why it cannot be
// read: a folder opens like a file and fails only at the first read, so it
// is refused as one first, as cat and gzip do.
const char* open_input_file(SequenceReader& reader, const char* path, Decompression how, SequenceKind kind)
{
    struct stat info;
    if (strcmp(path, "-") != 0 && stat(path, &info) == 0 && S_ISDIR(info.st_mode)) return strerror(EISDIR);
    return open_sequence_reader(reader, path, how, kind) ? nullptr : sequence_reader_error(reader);
}

// The size in bytes of FILE when it is a regular file, else 0 (unknown), for
// the progress display's share of the file.
uint64_t known_file_size(const char* path)
{
    struct stat info;
    return strcmp(path, "-") != 0 && stat(path, &info) == 0 && S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size)
                                                                                        : 0;
}

// Whether a record is read as circular: by the settings, or by its header.
bool record_is_circular(const RunSettings& settings, bool marked_circular)
{
    return settings.topology == TOPOLOGY_CIRCULAR || (settings.topology == TOPOLOGY_AS_MARKED && marked_circular);
}

InputEvent fail(InputFiles& input, int status, const char* reason)
{
    input.status = status;
    input.message = std::string("orfweigh: ") + input_file(input) + ": " + reason + "\n";
    stop_input(input);
    input.index = input.file_count;
    return INPUT_FAILED;
}

} // namespace

void start_input(InputFiles& input, const RunSettings& settings, RecordNames& names, Progress& progress,
                 char* const* files, int file_count)
{
    input.settings = &settings;
    input.names = &names;
    input.progress = &progress;
    // A repeated name is told below the progress line.
    names.before_message = [](void* shown) { clear_progress(*static_cast<Progress*>(shown)); };
    names.message_context = &progress;
    input.files = files;
    input.file_count = file_count;
    input.index = -1;
    input.open = false;
    input.bases_done = progress.bases_before;
    input.status = STATUS_NORMAL;
    input.message.clear();
    input.name[0] = input.id[0] = '\0';
    input.kind = static_cast<SequenceKind>(settings.sequence_kind);
    input.has_pending = false;
}

SequenceKind judge_input_kind(InputFiles& input)
{
    const uint8_t* bases = nullptr;
    size_t count = 0;
    InputEvent event;
    do event = next_input(input, &bases, &count);
    while (event == INPUT_FILE_END);
    input.pending = event;
    input.has_pending = true;
    return input.kind == KIND_PROTEIN ? KIND_PROTEIN : KIND_DNA;
}

InputEvent next_input(InputFiles& input, const uint8_t** bases, size_t* count)
{
    if (input.has_pending) {
        input.has_pending = false;
        return input.pending;
    }
    if (input.status != STATUS_NORMAL) return INPUT_FAILED;
    if (!input.open) {
        if (input.index + 1 >= input.file_count) {
            input.index = input.file_count;
            return INPUT_DONE;
        }
        const char* path = input.files[++input.index];
        if (const char* reason = open_input_file(input.reader, path, input.decompression, input.kind); reason != nullptr)
            return fail(input, STATUS_BAD_ANSWER, reason);
        input.open = true;
        input.progress->file_size = known_file_size(path);
    }
    switch (next_sequence_event(input.reader, bases, count)) {
    case SEQUENCE_BASES:
        input.bases_done += *count;
        return INPUT_BASES;
    case SEQUENCE_RECORD: {
        // The first record decides what every FILE's records are.
        input.kind = sequence_reader_kind(input.reader);
        input.circular = record_is_circular(*input.settings, sequence_record_marked_circular(input.reader));
        ++input.records;
        input.circular_records += input.circular;
        // The next record's name is looked up while this one is read.
        const char* next_name;
        size_t length;
        if (peek_next_record_name(input.reader, &next_name, &length)) prefetch_record_name(*input.names, next_name, length);
        return INPUT_RECORD;
    }
    case SEQUENCE_END:
        stop_input(input);
        return INPUT_FILE_END;
    default:
        // What was read before the error stands; the record it cut is left open.
        return fail(input, STATUS_IO_ERROR, sequence_reader_error(input.reader));
    }
}

const char* input_file(const InputFiles& input)
{
    return input.index >= 0 && input.index < input.file_count ? input.files[input.index] : nullptr;
}

void identify_input_record(InputFiles& input)
{
    const char* read_name = sequence_record_name(input.reader);
    memcpy(input.name, read_name, strlen(read_name) + 1); // names hold at most NAME_CAPACITY bytes
    identify_record(*input.names, input_file(input), input.name, input.id);
}

bool inflate_waiting_input(InputFiles& input, MemberInflater& inflater)
{
    return inflate_waiting_member(input.reader.ahead, inflater);
}

uint64_t input_bytes_consumed(const InputFiles& input) { return sequence_bytes_consumed(input.reader); }

void stop_input(InputFiles& input)
{
    if (input.open) close_sequence_reader(input.reader);
    input.open = false;
    input.progress->bases_before = input.bases_done;
}
