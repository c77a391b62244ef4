// What the sequence reader's files share: the steps each calls in the
// others, and the small searches of a block that the state machine
// (sequence_reader.cpp), the judging of DNA against protein
// (sequence_kind.cpp) and the header lines and names (sequence_names.cpp)
// all use. The searches are inline: they run for every block and header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sequence_reader.h"

namespace sequence_reader_detail {

// What a step of the reader returns besides an event: nothing to tell yet.
constexpr int READ_ON = -1;

inline bool is_blank(uint8_t byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

inline bool is_line_end(uint8_t byte) { return byte == '\n' || byte == '\r'; }

// The first line end of the block from reader.next on: a LF, or a CR (of
// CR LF, or alone as in old Mac files); reader.end if none. The next LF is
// kept, so that a block of CR-ended lines is searched for LF only once.
inline const uint8_t* find_line_end(SequenceReader& reader)
{
    if (reader.next_newline < reader.next) {
        const void* newline = memchr(reader.next, '\n', static_cast<size_t>(reader.end - reader.next));
        reader.next_newline = newline != nullptr ? static_cast<const uint8_t*>(newline) : reader.end;
    }
    const void* cr = memchr(reader.next, '\r', static_cast<size_t>(reader.next_newline - reader.next));
    return cr != nullptr ? static_cast<const uint8_t*>(cr) : reader.next_newline;
}

// The first '>' after reader.next that starts a line, or reader.end: where
// the record's sequence in this block ends. Kept, so that the look ahead for
// the next record's name and the reading of this one's bases search the
// block once.
inline const uint8_t* find_next_header(SequenceReader& reader)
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

// Sets the error and the READER_FAILED state; returns SEQUENCE_ERROR.
SequenceEvent fail(SequenceReader& reader, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A record begins: its kind is judged (KIND_AUTO) and its letters counted
// afresh. Returns SEQUENCE_RECORD.
int begin_record(SequenceReader& reader);

// Telling DNA from protein (sequence_kind.cpp).
SequenceKind judge_kind_ahead(const SequenceReader& reader);
bool check_letters(SequenceReader& reader, const uint8_t* bytes, size_t length);
bool check_run_letters(SequenceReader& reader, const uint8_t* bytes, size_t length, const uint8_t* codes,
                       size_t count);
bool end_record(SequenceReader& reader);

// Header lines and names (sequence_names.cpp).
int finish_header(SequenceReader& reader);
int read_header(SequenceReader& reader);
void drop_extensions(char* name);

} // namespace sequence_reader_detail
