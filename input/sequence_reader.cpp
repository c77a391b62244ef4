#include "sequence_reader.h"

#include <strings.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "base_filter.h"
#include "letter_tally.h"

#if defined(__SSE2__) && !defined(ORFWEIGH_NO_SIMD)
#include <emmintrin.h>
#endif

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

// What a step of the reader returns besides an event: nothing to tell yet.
constexpr int READ_ON = -1;

bool is_blank(uint8_t byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

bool is_line_end(uint8_t byte) { return byte == '\n' || byte == '\r'; }

// The first line end of the block from reader.next on: a LF, or a CR (of
// CR LF, or alone as in old Mac files); reader.end if none. The next LF is
// kept, so that a block of CR-ended lines is searched for LF only once.
const uint8_t* find_line_end(SequenceReader& reader)
{
    if (reader.next_newline < reader.next) {
        const void* newline = memchr(reader.next, '\n', static_cast<size_t>(reader.end - reader.next));
        reader.next_newline = newline != nullptr ? static_cast<const uint8_t*>(newline) : reader.end;
    }
    const void* cr = memchr(reader.next, '\r', static_cast<size_t>(reader.next_newline - reader.next));
    return cr != nullptr ? static_cast<const uint8_t*>(cr) : reader.next_newline;
}

SequenceEvent fail(SequenceReader& reader, const char* format, ...) __attribute__((format(printf, 2, 3)));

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

// The first '>' after reader.next that starts a line, or reader.end: where
// the record's sequence in this block ends. Kept, so that the look ahead for
// the next record's name and the reading of this one's bases search the
// block once.
const uint8_t* find_next_header(SequenceReader& reader)
{
    if (reader.header_at != nullptr && reader.header_at > reader.next) return reader.header_at;
    const uint8_t* header = reader.end;
    for (const uint8_t* at = reader.next + 1; at < reader.end; ++at) {
        at = static_cast<const uint8_t*>(memchr(at, '>', static_cast<size_t>(reader.end - at)));
        if (at == nullptr) break;
        if (is_line_end(at[-1])) {
            header = at;
            break;
        }
    }
    reader.header_at = header;
    return header;
}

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

SequenceKind judge_kind_ahead(const SequenceReader& reader);

int begin_record(SequenceReader& reader)
{
    if (reader.kind == KIND_AUTO) reader.kind = judge_kind_ahead(reader);
    reader.in_record = true;
    reader.letters = reader.other_letters = reader.protein_letters = 0;
    reader.state = READER_SEQUENCE;
    reader.at_line_start = true;
    return SEQUENCE_RECORD;
}

// Whether a record of the tally is of the other kind than the reader reads.
bool of_the_other_kind(const SequenceReader& reader, const LetterTally& tally)
{
    return reader.kind == KIND_PROTEIN ? looks_like_nucleotide(tally) : looks_like_protein(tally);
}

LetterTally tally_of(const SequenceReader& reader)
{
    return LetterTally{reader.letters, reader.other_letters, reader.protein_letters};
}

SequenceEvent fail_other_kind(SequenceReader& reader)
{
    if (reader.kind == KIND_PROTEIN) return fail(reader, "record '%s' looks like nucleotide sequence, not protein", reader.name);
    return fail(reader, "record '%s' looks like protein, not nucleotide sequence", reader.name);
}

// Once the record's first PROTEIN_CHECK_LETTERS letters are counted: false
// (with the error set) when they look like the other kind.
bool judged_of_its_kind(SequenceReader& reader)
{
    if (reader.letters < PROTEIN_CHECK_LETTERS || !of_the_other_kind(reader, tally_of(reader))) return true;
    fail_other_kind(reader);
    return false;
}

// Counts the letters of a run while the record's first letters are being
// judged; false (with the error set) once they look like the other kind.
bool check_letters(SequenceReader& reader, const uint8_t* bytes, size_t length)
{
    if (reader.letters >= PROTEIN_CHECK_LETTERS) return true;
    LetterTally tally = tally_of(reader);
    tally_letters(tally, bytes, length);
    reader.letters = tally.letters;
    reader.other_letters = tally.other_letters;
    reader.protein_letters = tally.protein_letters;
    return judged_of_its_kind(reader);
}

// check_letters() for a run whose codes are known: the codes are exactly its
// letters in order, and a run of them without BASE_UNKNOWN has no letter but
// A, C, G, T and U, so only their number counts. A run with unknown codes
// (N or another letter) is counted from its bytes.
bool check_run_letters(SequenceReader& reader, const uint8_t* bytes, size_t length, const uint8_t* codes,
                       size_t count)
{
    if (reader.letters >= PROTEIN_CHECK_LETTERS) return true;
    const size_t wanted = PROTEIN_CHECK_LETTERS - reader.letters;
    const size_t judged = count < wanted ? count : wanted;
    if (memchr(codes, BASE_UNKNOWN, judged) != nullptr) return check_letters(reader, bytes, length);
    reader.letters += static_cast<uint32_t>(judged);
    return judged_of_its_kind(reader);
}

// Ends the current record, if any; false (with the error set) when it was
// too short to judge earlier and looks like the other kind.
bool end_record(SequenceReader& reader)
{
    if (!reader.in_record) return true;
    reader.in_record = false;
    if (reader.letters >= PROTEIN_CHECK_MIN_LETTERS && reader.letters < PROTEIN_CHECK_LETTERS &&
        of_the_other_kind(reader, tally_of(reader))) {
        fail_other_kind(reader);
        return false;
    }
    return true;
}

// The first '>' that starts a line from `at` (itself at a line's start) on,
// or `end`.
const uint8_t* header_from(const uint8_t* at, const uint8_t* end)
{
    if (at < end && *at == '>') return at;
    for (; at < end; ++at) {
        at = static_cast<const uint8_t*>(memchr(at, '>', static_cast<size_t>(end - at)));
        if (at == nullptr) return end;
        if (is_line_end(at[-1])) return at;
    }
    return end;
}

// The kind of the input, judged as a record is, from the first record whose
// letters in the block from reader.next (the first record's first line) on
// are enough to judge; DNA when none has enough.
SequenceKind judge_kind_ahead(const SequenceReader& reader)
{
    for (const uint8_t* at = reader.next; at < reader.end;) {
        const uint8_t* header = reader.fasta ? header_from(at, reader.end) : reader.end;
        LetterTally tally{0, 0, 0};
        tally_letters(tally, at, static_cast<size_t>(header - at));
        if (tally.letters >= PROTEIN_CHECK_MIN_LETTERS) return looks_like_protein(tally) ? KIND_PROTEIN : KIND_DNA;
        const uint8_t* line_end = header;
        while (line_end < reader.end && !is_line_end(*line_end)) ++line_end;
        if (line_end == reader.end) break;
        at = line_end + 1;
    }
    return KIND_DNA;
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

// Blanks end the name; so does a NUL byte, which would end the name as a C
// string anyway. A line feed does not: the callers stop
// at the line's end themselves. A table, since every header byte of a file
// of many short records passes through it.
constexpr std::array<bool, 256> make_word_ends()
{
    std::array<bool, 256> ends{};
    for (const char byte : {' ', '\0', '\t', '\v', '\f', '\r'}) ends[static_cast<uint8_t>(byte)] = true;
    return ends;
}

constexpr std::array<bool, 256> WORD_END = make_word_ends();

bool ends_word(uint8_t byte) { return WORD_END[byte]; }

// What ends a name searched for up to the block's end: a word's end, or a
// line feed.
bool ends_name(uint8_t byte) { return ends_word(byte) || byte == '\n'; }

// The first byte from `at` on, before `limit`, that ends a name; `limit` if
// none. Every such byte is at most ' ', so sixteen bytes at a time are
// passed over while none is.
const uint8_t* find_word_end(const uint8_t* at, const uint8_t* limit)
{
#if defined(__SSE2__) && !defined(ORFWEIGH_NO_SIMD)
    for (; limit - at >= 16; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(' ')), bytes);
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(low)); mask != 0; mask &= mask - 1) {
            const uint8_t* candidate = at + __builtin_ctz(mask);
            if (ends_name(*candidate)) return candidate;
        }
    }
#endif
    while (at < limit && !ends_name(*at)) ++at;
    return at;
}

// A header line ends: its record begins. A header with no word names its
// record "unnamed".
int finish_header(SequenceReader& reader)
{
    if (reader.name_length == 0) {
        memcpy(reader.name, "unnamed", sizeof "unnamed");
    } else {
        reader.name[reader.name_length] = 0;
    }
    reader.description[reader.description_length] = 0;
    // Both marks hold an '=': most descriptions (or none) are passed over by
    // one memchr.
    reader.marked_circular = memchr(reader.description, '=', reader.description_length) != nullptr &&
                             (strcasestr(reader.description, "circular=true") != nullptr ||
                              strcasestr(reader.description, "topology=circular") != nullptr);
    reader.description_length = 0;
    return begin_record(reader);
}

// Takes the header's first word as the record's name; the rest of the line
// is passed over with memchr. Returns SEQUENCE_RECORD once the line ends.
int read_header(SequenceReader& reader)
{
    const uint8_t* line_end = find_line_end(reader);
    const uint8_t* at = reader.next;
    if (!reader.name_word_done) {
        if (reader.name_length == 0)
            while (at < line_end && ends_word(*at)) ++at;
        const uint8_t* word = at;
        at = find_word_end(at, line_end);
        const size_t length = static_cast<size_t>(at - word);
        if (reader.name_length + length > SequenceReader::NAME_CAPACITY)
            return fail(reader, "record name longer than %zu characters", SequenceReader::NAME_CAPACITY);
        memcpy(reader.name + reader.name_length, word, length);
        reader.name_length += length;
        reader.name_word_done = at < line_end;
    }
    const size_t room = SequenceReader::NAME_CAPACITY - reader.description_length;
    const size_t kept = static_cast<size_t>(line_end - at) < room ? static_cast<size_t>(line_end - at) : room;
    memcpy(reader.description + reader.description_length, at, kept);
    reader.description_length += kept;
    reader.next = line_end;
    if (line_end == reader.end) return READ_ON; // the line goes on in the next block
    ++reader.next;
    return finish_header(reader);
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

// A plain sequence's record is named after its file: "lambda.fa.gz" gives
// "lambda". A compression extension, then a sequence one, are dropped (case
// ignored) where a name is left.
void drop_extension(char* name, const char* const* extensions)
{
    char* dot = strrchr(name, '.');
    if (dot == nullptr || dot == name) return;
    for (const char* const* extension = extensions; *extension != nullptr; ++extension)
        if (strcasecmp(dot + 1, *extension) == 0) {
            *dot = '\0';
            return;
        }
}

void drop_extensions(char* name)
{
    static const char* const COMPRESSED[] = {"gz", "bgz", "bz2", "xz", "zst", "zstd", nullptr};
    static const char* const SEQUENCE[] = {"fa", "fasta", "fna", "fas", "fsa", "ffn", "frn", "seq", "dna", "nt", nullptr};
    drop_extension(name, COMPRESSED);
    drop_extension(name, SEQUENCE);
}

} // namespace

bool peek_next_record_name(SequenceReader& reader, const char** name, size_t* length)
{
    if (!reader.fasta || reader.next == nullptr || reader.next >= reader.end) return false;
    // Called as a record begins, so reader.next starts a line.
    const uint8_t* at = *reader.next == '>' ? reader.next : find_next_header(reader);
    if (at == reader.end) return false;
    ++at;
    // Blanks before the name, within the line (a CR ends it, as an LF does).
    while (at < reader.end && ends_word(*at) && *at != '\r') ++at;
    const uint8_t* word = at;
    at = find_word_end(at, reader.end);
    if (at == reader.end || at == word) return false; // cut by the block's end, or no name
    *name = reinterpret_cast<const char*>(word);
    *length = static_cast<size_t>(at - word);
    return true;
}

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

const char* sequence_record_name(const SequenceReader& reader) { return reader.name; }

SequenceKind sequence_reader_kind(const SequenceReader& reader) { return static_cast<SequenceKind>(reader.kind); }

const char* sequence_record_description(const SequenceReader& reader)
{
    const char* description = reader.description;
    while (*description != 0 && is_blank(static_cast<uint8_t>(*description))) ++description;
    return description;
}

bool sequence_record_marked_circular(const SequenceReader& reader) { return reader.marked_circular; }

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
