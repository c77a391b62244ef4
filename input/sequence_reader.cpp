// The sequence reader's blocks and its state machine: a block read and
// checked for binary data, the text's start (FASTA, plain text or FASTQ),
// sequence lines filtered into codes, the end. Judging a record's kind is
// sequence_kind.cpp's; header lines and names are sequence_names.cpp's.
#include "sequence_reader.h"

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "base_filter.h"
#include "sequence_reader_detail.h"

using namespace sequence_reader_detail;

namespace {

// Control bytes that no sequence text holds: all below 0x20 but tab, line
// feed, vertical tab, form feed and carriage return, and DEL.
constexpr std::array<bool, 256> make_binary_bytes()
{
    std::array<bool, 256> binary{};
    for (int byte = 0; byte < 0x20; ++byte) binary[byte] = byte < '\t' || byte > '\r';
    binary[0x7f] = true;
    return binary;
}

constexpr std::array<bool, 256> BINARY_BYTE = make_binary_bytes();

// A UTF-8 byte-order mark, as some Windows editors save at the start.
constexpr uint8_t BYTE_ORDER_MARK[] = {0xef, 0xbb, 0xbf};

// Whether the text's first block is binary data rather than sequence text
// with a few stray control bytes. Control bytes in header and comment lines
// (NCBI joins deflines with \x01) and in a run that ends the block after
// some text (the very end of a short file: a DOS \x1a, NUL padding) are read
// as anywhere else in the file: kept in the header, skipped at the end. One in a sequence line there is binary
// data, and so is a block of which more than a quarter, and more than a
// few, are control bytes.
bool looks_binary(const uint8_t* block, size_t size)
{
    constexpr size_t FEW_CONTROL_BYTES = 16;
    size_t end = size; // before the run at the end
    while (end > 0 && (BINARY_BYTE[block[end - 1]] || is_blank(block[end - 1]))) --end;
    if (end == 0) end = size;
    size_t at = size >= 3 && memcmp(block, BYTE_ORDER_MARK, 3) == 0 ? 3 : 0, controls = 0;
    while (at < end && is_blank(block[at])) ++at; // as read_start() passes them over
    bool in_header = false, at_line_start = true;
    for (; at < size; ++at) {
        const uint8_t byte = block[at];
        if (at_line_start) in_header = byte == '>' || byte == ';';
        at_line_start = is_line_end(byte);
        if (!BINARY_BYTE[byte]) continue;
        ++controls;
        if (!in_header && at < end) return true;
    }
    return controls > FEW_CONTROL_BYTES && 4 * controls > size;
}

// Reads the next block; false at the end of the input or on an error (then
// the state is READER_FAILED). Binary data is told by the first block.
bool refill(SequenceReader& reader)
{
    const uint8_t* block = nullptr;
    const size_t got = next_block(reader.ahead, &block);
    if (got == 0) {
        if (byte_source_error(reader.source) != nullptr) fail(reader, "%s", byte_source_error(reader.source));
        return false;
    }
    reader.next = block;
    reader.end = block + got;
    reader.next_newline = nullptr;
    reader.header_at = nullptr;
    if (!reader.first_block_checked) {
        reader.first_block_checked = true;
        if (looks_binary(block, got)) {
            // Damaged compressed data decompresses to garbage before the
            // decompressor notices; read on, so that its reason is given.
            if (byte_source_compressed(reader.source))
                while (next_block(reader.ahead, &block) > 0) continue;
            if (byte_source_error(reader.source) != nullptr)
                fail(reader, "%s", byte_source_error(reader.source));
            else
                fail(reader, "binary data, not sequence text");
            return false;
        }
    }
    return true;
}

// Skips a UTF-8 byte-order mark at the very start of the text, as some
// Windows editors save one.
void skip_byte_order_mark(SequenceReader& reader)
{
    reader.start_checked = true;
    if (reader.end - reader.next >= 3 && memcmp(reader.next, BYTE_ORDER_MARK, 3) == 0) reader.next += 3;
}

// Passes over a comment line (';') before the first record, which may span
// blocks; true once its line end is reached.
bool skip_comment_line(SequenceReader& reader)
{
    const uint8_t* line_end = find_line_end(reader);
    reader.in_comment = line_end == reader.end;
    reader.next = line_end;
    return !reader.in_comment;
}

// Before the first non-blank byte: it decides FASTA, FASTQ or plain text.
// Comment lines (';') before it are passed over.
int read_start(SequenceReader& reader)
{
    if (!reader.start_checked) skip_byte_order_mark(reader);
    if (reader.in_comment && !skip_comment_line(reader)) return READ_ON;
    while (reader.next < reader.end && is_blank(*reader.next)) ++reader.next;
    if (reader.next == reader.end) return READ_ON;
    if (*reader.next == ';') {
        reader.in_comment = true;
        return READ_ON;
    }
    if (*reader.next == '@')
        return fail(reader, "FASTQ, not FASTA; convert it first, for example with 'seqtk seq -a'");
    if (*reader.next == '>') {
        reader.fasta = true;
        reader.state = READER_HEADER;
        reader.name_length = 0;
        reader.name_word_done = false;
        ++reader.next;
        return READ_ON;
    }
    reader.fasta = false;
    reader.marked_circular = false;
    memcpy(reader.name, reader.file_name, sizeof reader.file_name);
    return begin_record(reader);
}

// Sequence lines up to the next header, or to the end of the block. A '>'
// starts a header only at the start of a line; elsewhere it is a byte that
// the base filter skips. Plain sequence has no headers at all.
int read_sequence(SequenceReader& reader, const uint8_t** bases, size_t* count)
{
    if (reader.fasta && reader.at_line_start && *reader.next == '>') {
        if (!end_record(reader)) return SEQUENCE_ERROR;
        reader.state = READER_HEADER;
        reader.name_length = 0;
        reader.name_word_done = false;
        ++reader.next;
        return READ_ON;
    }
    const uint8_t* stop = reader.fasta ? find_next_header(reader) : reader.end;
    const size_t length = static_cast<size_t>(stop - reader.next);
    uint8_t* codes = length <= reader.out_room ? reader.out : reader.codes;
    if (reader.kind == KIND_PROTEIN) {
        *count = filter_residues(reader.next, length, reinterpret_cast<char*>(codes));
        if (!check_letters(reader, reader.next, length)) return SEQUENCE_ERROR;
    } else {
        *count = filter_bases(SEQUENCE_BASE_CODES, reader.next, length, codes);
        if (!check_run_letters(reader, reader.next, length, codes, *count)) return SEQUENCE_ERROR;
    }
    *bases = codes;
    reader.at_line_start = is_line_end(stop[-1]);
    reader.next = stop;
    return *count > 0 ? SEQUENCE_BASES : READ_ON;
}

// The input has ended: a header line without a line end still begins its
// record, and the last record is judged if it was short.
int read_end(SequenceReader& reader)
{
    if (reader.state == READER_HEADER) return finish_header(reader);
    if (!end_record(reader)) return SEQUENCE_ERROR;
    reader.state = READER_DONE;
    return SEQUENCE_END;
}

} // namespace

namespace sequence_reader_detail {

SequenceEvent fail(SequenceReader& reader, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(reader.error_text, sizeof reader.error_text, format, arguments);
    va_end(arguments);
    reader.error = reader.error_text;
    reader.state = READER_FAILED;
    return SEQUENCE_ERROR;
}

int begin_record(SequenceReader& reader)
{
    if (reader.kind == KIND_AUTO) reader.kind = judge_kind_ahead(reader);
    reader.in_record = true;
    reader.letters = reader.other_letters = reader.protein_letters = 0;
    reader.state = READER_SEQUENCE;
    reader.at_line_start = true;
    return SEQUENCE_RECORD;
}

} // namespace sequence_reader_detail

bool open_sequence_reader(SequenceReader& reader, const char* path, Decompression how, SequenceKind kind)
{
    reader.kind = kind;
    reader.description[0] = 0;
    reader.state = READER_START;
    reader.fasta = reader.at_line_start = reader.first_block_checked = reader.name_word_done = false;
    reader.start_checked = reader.in_comment = false;
    reader.in_record = false;
    reader.next = reader.end = reader.next_newline = reader.header_at = nullptr;
    reader.ahead.threaded = false;
    reader.name_length = 0;
    reader.description_length = 0;
    reader.marked_circular = false;
    reader.letters = reader.other_letters = reader.protein_letters = 0;
    reader.name[0] = 0;
    reader.error = nullptr;
    reader.out = nullptr;
    reader.out_room = 0;
    const bool standard_input = strcmp(path, "-") == 0;
    reader.owns_file = !standard_input;
    reader.file = standard_input ? stdin : fopen(path, "rb");
    if (reader.file == nullptr) {
        fail(reader, "%s", strerror(errno));
        return false;
    }
    const char* slash = strrchr(path, '/');
    snprintf(reader.file_name, sizeof reader.file_name, "%s", standard_input ? "stdin" : slash ? slash + 1 : path);
    drop_extensions(reader.file_name);
    open_byte_source(reader.source, reader.file);
    if (byte_source_error(reader.source) != nullptr) {
        fail(reader, "%s", byte_source_error(reader.source));
        return true;
    }
    // Plain text is read far faster than it is used; decompression is not.
    if (!start_read_ahead(reader.ahead, reader.source, how)) fail(reader, "out of memory");
    return true;
}

SequenceEvent next_sequence_event(SequenceReader& reader, const uint8_t** bases, size_t* count)
{
    *bases = reader.codes;
    *count = 0;
    for (;;) {
        if (reader.state == READER_FAILED) return SEQUENCE_ERROR;
        if (reader.state == READER_DONE) return SEQUENCE_END;
        int event = READ_ON;
        if (reader.next == reader.end && !refill(reader))
            event = reader.state == READER_FAILED ? SEQUENCE_ERROR : read_end(reader);
        else if (reader.state == READER_START)
            event = read_start(reader);
        else if (reader.state == READER_HEADER)
            event = read_header(reader);
        else
            event = read_sequence(reader, bases, count);
        if (event != READ_ON) return static_cast<SequenceEvent>(event);
    }
}

SequenceKind sequence_reader_kind(const SequenceReader& reader) { return static_cast<SequenceKind>(reader.kind); }

const char* sequence_reader_error(const SequenceReader& reader) { return reader.error; }

uint64_t sequence_bytes_consumed(const SequenceReader& reader) { return read_ahead_consumed(reader.ahead); }

void close_sequence_reader(SequenceReader& reader)
{
    if (reader.file == nullptr) return;
    stop_read_ahead(reader.ahead);
    close_byte_source(reader.source);
    if (reader.owns_file) fclose(reader.file);
    reader.file = nullptr;
}
