// The records' names as the sequence reader reads them: a FASTA header's
// first word and the rest of its line (the description, and whether it marks
// the record circular), a look ahead at the next record's name, and a plain
// sequence's name made from its file's.
#include "sequence_reader_detail.h"

#include <strings.h>

#include <array>
#include <cstring>

#if defined(__SSE2__) && !defined(ORFWEIGH_NO_SIMD)
#include <emmintrin.h>
#endif

using namespace sequence_reader_detail;

namespace {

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

} // namespace

namespace sequence_reader_detail {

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

void drop_extensions(char* name)
{
    static const char* const COMPRESSED[] = {"gz", "bgz", "bz2", "xz", "zst", "zstd", nullptr};
    static const char* const SEQUENCE[] = {"fa", "fasta", "fna", "fas", "fsa", "ffn", "frn", "seq", "dna", "nt", nullptr};
    drop_extension(name, COMPRESSED);
    drop_extension(name, SEQUENCE);
}

} // namespace sequence_reader_detail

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

const char* sequence_record_name(const SequenceReader& reader) { return reader.name; }

const char* sequence_record_description(const SequenceReader& reader)
{
    const char* description = reader.description;
    while (*description != 0 && is_blank(static_cast<uint8_t>(*description))) ++description;
    return description;
}

bool sequence_record_marked_circular(const SequenceReader& reader) { return reader.marked_circular; }
