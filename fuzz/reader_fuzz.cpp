// Fuzz target: the sequence reader on arbitrary file bytes, compressed or not.
//
// Invariants on every input: codes are below 5, runs are non-empty and fit a
// block, bases never come before a record, names are non-empty words of at
// most 1024 bytes, an error comes with a reason and stays. When the reader
// ends cleanly on text that is not compressed, its events must be those of a
// plain re-reading of the whole text line by line. Read again with the kind
// judged from the first record: as DNA, the same events and end (on text
// that is not compressed); as protein, residue letters, and on clean text
// those of a plain re-reading.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/base_filter.h"
#include "input/sequence_reader.h"

namespace {

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool protein_letters = false; // the plain re-reading reads residues

void append_codes(std::string& transcript, const std::string& line)
{
    for (char c : line) {
        if (protein_letters) {
            if (RESIDUE_LETTERS[static_cast<uint8_t>(c)] != 0) transcript += RESIDUE_LETTERS[static_cast<uint8_t>(c)];
            continue;
        }
        const uint8_t code = SEQUENCE_BASE_CODES[static_cast<uint8_t>(c)];
        if (code != BASE_SKIP) transcript += "ACGTN"[code];
    }
}

// The events of a FASTA text, or of a plain one named `file_name`: a UTF-8
// byte-order mark at the start, and comment lines (';') before the first
// record, are passed over; lines end at LF or CR.
std::string plain_transcript(const std::string& text, const std::string& file_name)
{
    size_t at = text.starts_with("\xef\xbb\xbf") ? 3 : 0;
    for (;;) {
        while (at < text.size() && is_blank(text[at])) ++at;
        if (at == text.size() || text[at] != ';') break;
        at = text.find_first_of("\r\n", at);
        if (at == std::string::npos) return "";
    }
    if (at == text.size()) return "";
    std::string transcript;
    if (text[at] != '>') {
        transcript = ">" + file_name + ":";
        append_codes(transcript, text.substr(at));
        return transcript + "\n";
    }
    while (at < text.size()) {
        size_t line_end = text.find_first_of("\r\n", at);
        if (line_end == std::string::npos) line_end = text.size();
        const std::string line = text.substr(at, line_end - at);
        if (line[0] == '>') {
            const std::string blanks(" \t\r\v\f\0", 6);
            const size_t word = line.find_first_not_of(blanks, 1);
            const size_t word_end = word == std::string::npos ? word : line.find_first_of(blanks, word);
            transcript += std::string(transcript.empty() ? "" : "\n") + ">" +
                          (word == std::string::npos ? "unnamed" : line.substr(word, word_end - word)) + ":";
        } else {
            append_codes(transcript, line);
        }
        at = line_end + 1;
    }
    return transcript + "\n";
}

bool compressed(const uint8_t* data, size_t size)
{
    const auto starts = [&](const char* magic, size_t length) { return size >= length && memcmp(data, magic, length) == 0; };
    return starts("\x1f\x8b", 2) || starts("BZh", 3) || starts("\xfd" "7zXZ\0", 6) || starts("\x28\xb5\x2f\xfd", 4);
}

SequenceReader reader;

// Reads the file of `fd` to its end or error as `kind` says, checking the
// invariants on the way; its events in `transcript`.
SequenceEvent read_all(int fd, SequenceKind kind, std::string& transcript)
{
    if (lseek(fd, 0, SEEK_SET) != 0) abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (!open_sequence_reader(reader, path.c_str(), DECOMPRESS_AHEAD, kind)) abort();
    bool in_record = false;
    std::string peeked; // the next record's name as peeked, if it was
    SequenceEvent event;
    for (;;) {
        const uint8_t* bases = nullptr;
        size_t count = 0;
        event = next_sequence_event(reader, &bases, &count);
        if (event == SEQUENCE_RECORD) {
            const size_t length = strlen(sequence_record_name(reader));
            if (length == 0 || length > SequenceReader::NAME_CAPACITY) abort();
            // A peek is only a hint, but one that names another record than
            // the next would be a fault.
            if (!peeked.empty() && peeked != sequence_record_name(reader)) abort();
            const char* next_name;
            size_t next_length;
            peeked = peek_next_record_name(reader, &next_name, &next_length) ? std::string(next_name, next_length) : "";
            transcript += std::string(in_record ? "\n" : "") + ">" + sequence_record_name(reader) + ":";
            in_record = true;
        } else if (event == SEQUENCE_BASES) {
            if (!in_record || count == 0 || count > SequenceReader::BLOCK_SIZE) abort();
            for (size_t i = 0; i < count; ++i) {
                if (sequence_reader_kind(reader) == KIND_PROTEIN) {
                    const char letter = static_cast<char>(bases[i]);
                    if (RESIDUE_LETTERS[static_cast<uint8_t>(letter)] != letter) abort(); // a residue or '*'
                    transcript += letter;
                    continue;
                }
                if (bases[i] > BASE_UNKNOWN) abort();
                transcript += "ACGTN"[bases[i]];
            }
        } else {
            break;
        }
    }
    if ((event == SEQUENCE_ERROR) != (sequence_reader_error(reader) != nullptr)) abort();
    const uint8_t* bases = nullptr;
    size_t count = 0;
    if (next_sequence_event(reader, &bases, &count) != event || count != 0) abort(); // the end stays the end
    if (in_record) transcript += "\n";
    close_sequence_reader(reader);
    return event;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("reader_fuzz", 0);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) abort();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string transcript;
    const SequenceEvent event = read_all(fd, KIND_DNA, transcript);
    protein_letters = false;
    if (event == SEQUENCE_END && !compressed(data, size) && transcript != plain_transcript(text, std::to_string(fd)))
        abort();
    std::string judged;
    const SequenceEvent judged_event = read_all(fd, KIND_AUTO, judged);
    const SequenceKind kind = sequence_reader_kind(reader);
    // Compressed input is decompressed ahead on a thread, whose blocks may
    // end where its timing says: compared on text that is not compressed.
    if (kind == KIND_DNA && !compressed(data, size) && (judged_event != event || judged != transcript)) abort();
    protein_letters = true;
    if (kind == KIND_PROTEIN && judged_event == SEQUENCE_END && !compressed(data, size) &&
        judged != plain_transcript(text, std::to_string(fd)))
        abort();
    close(fd);
    return 0;
}
