#include "gff3_order.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr char REGION_DIRECTIVE[] = "##sequence-region ";
constexpr size_t REGION_DIRECTIVE_LENGTH = sizeof REGION_DIRECTIVE - 1;

void fail(Gff3Order& order, int error)
{
    if (order.error == 0) order.error = error != 0 ? error : EIO;
}

void put(Gff3Order& order, const char* bytes, size_t size)
{
    if (order.error == 0 && size > 0 && fwrite(bytes, 1, size, order.destination) != size) fail(order, errno);
}

// The key of a feature line: its start (column 4) and whether it is the
// record's region feature (column 3), which goes first among equal starts.
Gff3Line key_of(const char* line, size_t length)
{
    Gff3Line key = {0, 1, static_cast<uint32_t>(length), 0};
    const char* end = line + length;
    const char* field = line;
    for (int column = 1; column < 4 && field != nullptr; ++column) {
        field = static_cast<const char*>(memchr(field, '\t', static_cast<size_t>(end - field)));
        if (field == nullptr) break;
        ++field;
        if (column == 2) key.rank = end - field > 7 && memcmp(field, "region\t", 7) == 0 ? 0 : 1;
    }
    if (field != nullptr)
        for (; field < end && *field >= '0' && *field <= '9'; ++field) key.start = key.start * 10 + uint64_t(*field - '0');
    return key;
}

bool before(const Gff3Line& a, const Gff3Line& b) { return a.start != b.start ? a.start < b.start : a.rank < b.rank; }

// A file without a name in $TMPDIR or /tmp.
int open_scratch()
{
    const char* folder = getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0') folder = "/tmp";
#ifdef O_TMPFILE
    const int fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
#endif
    std::string name = std::string(folder) + "/orfweigh-gff3-XXXXXX";
    const int named = mkstemp(name.data());
    if (named >= 0) unlink(name.c_str());
    return named;
}

bool write_all(int fd, const char* bytes, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = pwrite(fd, bytes, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// Writes out what the scratch file's buffer holds.
void flush_scratch(Gff3Order& order, Gff3Scratch& scratch)
{
    if (scratch.staged > 0 &&
        !write_all(scratch.fd, scratch.staging, scratch.staged, scratch.end - static_cast<off_t>(scratch.staged)))
        fail(order, errno);
    scratch.staged = 0;
}

void append(Gff3Order& order, Gff3Scratch& scratch, const char* bytes, size_t size)
{
    if (order.error != 0 || size == 0) return;
    if (scratch.fd < 0 && (scratch.fd = open_scratch()) < 0) return fail(order, errno);
    if (GFF3_RUN_BUFFER - scratch.staged < size) flush_scratch(order, scratch);
    if (size > GFF3_RUN_BUFFER) {
        if (!write_all(scratch.fd, bytes, size, scratch.end)) fail(order, errno);
    } else {
        memcpy(scratch.staging + scratch.staged, bytes, size);
        scratch.staged += size;
    }
    scratch.end += static_cast<off_t>(size);
}

// Copies the scratch file to the destination.
void copy_out(Gff3Order& order, Gff3Scratch& scratch)
{
    flush_scratch(order, scratch);
    for (off_t at = 0; at < scratch.end && order.error == 0;) {
        const ssize_t n = pread(scratch.fd, scratch.staging, GFF3_RUN_BUFFER, at);
        if (n <= 0) return fail(order, n < 0 ? errno : EIO);
        put(order, scratch.staging, static_cast<size_t>(n));
        at += n;
    }
}

// A run being merged: its lines read a buffer at a time.
struct RunReader {
    off_t next, end;        // what is left of the run in the scratch file
    std::unique_ptr<char[]> buffer;
    size_t begin = 0, used = 0;
    Gff3Line key{};         // of the line at `begin`, when `has_line`
    size_t line_length = 0;
    bool has_line = false;
};

// Moves the reader to its next line; false at the run's end or a failure.
bool next_line(Gff3Order& order, RunReader& reader)
{
    reader.begin += reader.line_length;
    for (;;) {
        const char* start = reader.buffer.get() + reader.begin;
        const char* newline = static_cast<const char*>(memchr(start, '\n', reader.used - reader.begin));
        if (newline != nullptr) {
            reader.line_length = static_cast<size_t>(newline - start) + 1;
            reader.key = key_of(start, reader.line_length);
            return reader.has_line = true;
        }
        memmove(reader.buffer.get(), start, reader.used - reader.begin);
        reader.used -= reader.begin;
        reader.begin = 0;
        const size_t room = GFF3_RUN_BUFFER - reader.used;
        const size_t wanted = static_cast<size_t>(std::min<off_t>(reader.end - reader.next, static_cast<off_t>(room)));
        if (wanted == 0) {
            // The run's end: what is left is its last line, if any.
            reader.line_length = reader.used;
            if (reader.used > 0) reader.key = key_of(reader.buffer.get(), reader.used);
            return reader.has_line = reader.used > 0;
        }
        const ssize_t n = pread(order.runs_file.fd, reader.buffer.get() + reader.used, wanted, reader.next);
        if (n <= 0) {
            fail(order, n < 0 ? errno : EIO);
            return reader.has_line = false;
        }
        reader.used += static_cast<size_t>(n);
        reader.next += n;
    }
}

// Merges the runs into `to`: the features' file, or the runs' own file as
// one new run. The earlier run first among equal keys.
void merge_runs(Gff3Order& order, Gff3Scratch& to)
{
    flush_scratch(order, order.runs_file);
    std::vector<RunReader> readers(order.runs.size());
    for (size_t i = 0; i < readers.size(); ++i) {
        readers[i].next = order.runs[i].offset;
        readers[i].end = order.runs[i].offset + order.runs[i].size;
        readers[i].buffer.reset(new (std::nothrow) char[GFF3_RUN_BUFFER]);
        if (readers[i].buffer == nullptr) return fail(order, ENOMEM);
        next_line(order, readers[i]);
    }
    const off_t merged_start = to.end;
    for (;;) {
        RunReader* least = nullptr;
        for (RunReader& reader : readers)
            if (reader.has_line && (least == nullptr || before(reader.key, least->key))) least = &reader;
        if (least == nullptr || order.error != 0) break;
        append(order, to, least->buffer.get() + least->begin, least->line_length);
        next_line(order, *least);
    }
    order.runs.clear();
    if (&to == &order.runs_file) order.runs.push_back(Gff3Run{merged_start, to.end - merged_start});
}

// The lines held, sorted, to the runs' file as a run; past
// order.runs_limit runs, they become one.
void spill(Gff3Order& order)
{
    std::stable_sort(order.lines.begin(), order.lines.end(), before);
    const off_t start = order.runs_file.end;
    for (const Gff3Line& line : order.lines) append(order, order.runs_file, order.group + line.offset, line.length);
    order.runs.push_back(Gff3Run{start, order.runs_file.end - start});
    order.lines.clear();
    order.group_used = 0;
    if (order.runs.size() >= order.runs_limit) merge_runs(order, order.runs_file);
}

// Adds the record held: its ##sequence-region line to the region lines, its
// features by start to the features. A record without features adds nothing.
void end_record(Gff3Order& order)
{
    if (!order.lines.empty() || !order.runs.empty()) {
        append(order, order.regions, order.region_line, order.region_length);
        if (order.runs.empty()) {
            std::stable_sort(order.lines.begin(), order.lines.end(), before);
            for (const Gff3Line& line : order.lines)
                append(order, order.features, order.group + line.offset, line.length);
        } else {
            if (!order.lines.empty()) spill(order);
            merge_runs(order, order.features);
        }
    }
    order.lines.clear();
    order.group_used = 0;
    order.runs.clear();
    assert(order.runs_file.staged == 0);
    order.runs_file.end = 0; // its runs are used up: the next ones overwrite them
    order.has_seqid = false;
    order.region_length = 0;
}

// Makes `seqid` the record held, ending the one before if it differs.
void enter_record(Gff3Order& order, const char* seqid, size_t length)
{
    order.started = true;
    if (order.has_seqid && length == order.seqid_length && memcmp(seqid, order.seqid, length) == 0) return;
    end_record(order);
    memcpy(order.seqid, seqid, length);
    order.seqid_length = length;
    order.has_seqid = true;
}

void take_line(Gff3Order& order, const char* line, size_t length)
{
    if (length >= REGION_DIRECTIVE_LENGTH && memcmp(line, REGION_DIRECTIVE, REGION_DIRECTIVE_LENGTH) == 0) {
        const char* seqid = line + REGION_DIRECTIVE_LENGTH;
        const char* space = static_cast<const char*>(memchr(seqid, ' ', length - REGION_DIRECTIVE_LENGTH));
        const size_t seqid_length = space != nullptr ? static_cast<size_t>(space - seqid) : 0;
        enter_record(order, seqid, seqid_length);
        memcpy(order.region_line, line, length);
        order.region_length = length;
        return;
    }
    if (line[0] == '#') {
        // The header goes out at once; a later comment after the features so far.
        end_record(order);
        if (order.started) append(order, order.features, line, length);
        else put(order, line, length);
        return;
    }
    const char* tab = static_cast<const char*>(memchr(line, '\t', length));
    enter_record(order, line, tab != nullptr ? static_cast<size_t>(tab - line) : length);
    if (order.group_used + length > order.group_limit || order.lines.size() >= order.lines_limit) spill(order);
    Gff3Line key = key_of(line, length);
    key.offset = order.group_used;
    assert(order.group_used + length <= GFF3_GROUP_BYTES);
    memcpy(order.group + order.group_used, line, length);
    order.group_used += length;
    order.lines.push_back(key);
}

// A comment line too long to hold goes where a comment goes, as it comes.
void pass_on(Gff3Order& order, const char* bytes, size_t size)
{
    if (order.started) append(order, order.features, bytes, size);
    else put(order, bytes, size);
}

ssize_t take_bytes(void* cookie, const char* bytes, size_t size)
{
    Gff3Order& order = *static_cast<Gff3Order*>(cookie);
    const size_t total = size;
    while (size > 0 && order.error == 0) {
        const char* newline = static_cast<const char*>(memchr(bytes, '\n', size));
        const size_t piece = newline != nullptr ? static_cast<size_t>(newline - bytes) + 1 : size;
        if (order.passing) {
            pass_on(order, bytes, piece);
            order.passing = newline == nullptr;
        } else if (GFF3_LINE_BYTES - order.line_used < piece) {
            // Only a comment line (the command line recorded) may be longer.
            const char first = order.line_used > 0 ? order.line[0] : bytes[0];
            if (first != '#') {
                fail(order, EOVERFLOW);
                break;
            }
            end_record(order);
            pass_on(order, order.line, order.line_used);
            pass_on(order, bytes, piece);
            order.line_used = 0;
            order.passing = newline == nullptr;
        } else {
            memcpy(order.line + order.line_used, bytes, piece);
            order.line_used += piece;
            if (newline != nullptr) {
                take_line(order, order.line, order.line_used);
                order.line_used = 0;
            }
        }
        bytes += piece;
        size -= piece;
    }
    if (order.error == 0) return static_cast<ssize_t>(total);
    errno = order.error; // a cookie stream takes 0, not -1, as a failed write
    return 0;
}

void free_scratch(Gff3Scratch& scratch)
{
    free(scratch.staging);
    scratch.staging = nullptr;
    if (scratch.fd >= 0) close(scratch.fd);
    scratch.fd = -1;
}

void free_order(Gff3Order& order)
{
    free(order.line);
    free(order.seqid);
    free(order.region_line);
    free(order.group);
    order.line = order.seqid = order.region_line = order.group = nullptr;
    std::vector<Gff3Line>().swap(order.lines);
    std::vector<Gff3Run>().swap(order.runs);
    for (Gff3Scratch* scratch : {&order.runs_file, &order.regions, &order.features}) free_scratch(*scratch);
}

} // namespace

FILE* open_gff3_order(Gff3Order& order, FILE* destination)
{
    assert(order.group_limit <= GFF3_GROUP_BYTES && order.lines_limit > 0 && order.runs_limit >= 2);
    order.destination = destination;
    bool allocated = true;
    for (char** buffer : {&order.line, &order.seqid, &order.region_line})
        allocated &= (*buffer = static_cast<char*>(malloc(GFF3_LINE_BYTES))) != nullptr;
    allocated &= (order.group = static_cast<char*>(malloc(GFF3_GROUP_BYTES))) != nullptr;
    for (Gff3Scratch* scratch : {&order.runs_file, &order.regions, &order.features})
        allocated &= (scratch->staging = static_cast<char*>(malloc(GFF3_RUN_BUFFER))) != nullptr;
    FILE* stream = nullptr;
    if (allocated) {
        order.lines.reserve(1024);
        stream = fopencookie(&order, "w", cookie_io_functions_t{nullptr, take_bytes, nullptr, nullptr});
    } else {
        errno = ENOMEM;
    }
    if (stream == nullptr) {
        const int error = errno;
        free_order(order);
        errno = error;
        return nullptr;
    }
    setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

int close_gff3_order(Gff3Order& order, FILE* stream)
{
    fclose(stream);
    // A last line without its line end is taken as it is.
    if (order.line_used > 0 && !order.passing) take_line(order, order.line, order.line_used);
    end_record(order);
    copy_out(order, order.regions);
    copy_out(order, order.features);
    const int error = order.error;
    free_order(order);
    return error;
}
