// Sequence reader: a FASTA or plain sequence file, compressed or not, as a
// stream of events (a record begins, a run of its base codes, the end), in
// fixed memory however long a record is.
//
// The format is told by the content: after decompression, text whose first
// non-blank byte is '>' is FASTA; any other text is one plain sequence,
// named after the file. A UTF-8 byte-order mark at the start and comment
// lines (';') before the first record are passed over; a line ends at LF,
// CR LF or a lone CR. FASTQ and binary data are refused.
//
// Records are nucleotide or protein, as the reader is asked: either kind,
// or judged from the first record (SequenceKind, core/settings.h). A record
// is judged on the letters of its first lines; one of the other kind than
// the reader reads is an error that names it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "../core/settings.h"
#include "byte_source.h"
#include "read_ahead.h"

enum SequenceEvent { SEQUENCE_RECORD, SEQUENCE_BASES, SEQUENCE_END, SEQUENCE_ERROR };

enum ReaderState { READER_START, READER_HEADER, READER_SEQUENCE, READER_DONE, READER_FAILED };

// About 1.8 MiB: keep it static or on the heap, not on a thread's stack.
struct SequenceReader {
    static constexpr size_t BLOCK_SIZE = ReadAhead::SLOT_SIZE;
    static constexpr size_t NAME_CAPACITY = 1024;
    ByteSource source;
    ReadAhead ahead;            // the blocks of `source`; read on a second thread when compressed
    FILE* file;
    bool owns_file;             // false for standard input
    ReaderState state;
    bool fasta;
    bool at_line_start;         // the next byte starts a line
    bool first_block_checked;   // the first block was checked for binary bytes
    bool start_checked;         // the text's start was checked for a byte-order mark
    bool in_comment;            // in a comment line (';') before the first record
    bool name_word_done;        // the header's first word has ended
    bool in_record;
    const uint8_t* next;        // unread bytes of the block from `ahead`
    const uint8_t* end;
    const uint8_t* next_newline; // the block's next LF at or after the last line searched, or `end`
    const uint8_t* header_at;   // the block's first header '>' after `next` when last searched, or `end`; nullptr: not yet
    size_t name_length;
    uint32_t letters;           // letters seen in the record, counted up to PROTEIN_CHECK_LETTERS
    uint32_t other_letters;     // those of them not in ACGTUNX
    uint32_t protein_letters;   // those of them that no nucleotide code uses (E, F, I, J, L, O, P, Q, Z)
    char file_name[256];        // the name of a plain sequence's one record
    char name[NAME_CAPACITY + 1];
    char error_text[NAME_CAPACITY + 96];
    const char* error;
    // Where the next run of codes goes when it surely fits (there are never
    // more codes than bytes read): `out_room` codes at `out`. Else to `codes`.
    uint8_t* out;
    size_t out_room;
    uint8_t codes[BLOCK_SIZE];
    // The header after the name, up to NAME_CAPACITY bytes, and whether it
    // marks the record circular (after `codes`, which keeps its place).
    char description[NAME_CAPACITY + 1];
    size_t description_length;
    bool marked_circular;
    uint8_t kind; // SequenceKind: KIND_AUTO until the first record is judged
};

// Opens `path` ("-" is standard input) and begins reading. Returns false,
// with sequence_reader_error() telling why, if the file cannot be opened. A
// compressed file is decompressed as `how` says (read_ahead.h). Its records
// are read as `kind` says: with KIND_AUTO, as the first record that has
// enough letters to judge, among those the first block holds, looks (DNA if
// none has).
bool open_sequence_reader(SequenceReader& reader, const char* path, Decompression how = DECOMPRESS_AHEAD,
                          SequenceKind kind = KIND_DNA);

// The next event. SEQUENCE_RECORD: a record begins, named
// sequence_record_name(). SEQUENCE_BASES: *bases and *count give the next
// run of codes (0-3 or BASE_UNKNOWN; for protein, RESIDUE_LETTERS of
// input/base_filter.h) of that record, at reader.out or in the
// reader's own buffer; a run never spans two records and, in the reader's
// buffer, stays valid until the next call. SEQUENCE_END: the input ended
// cleanly. SEQUENCE_ERROR: sequence_reader_error() tells why; every later
// call gives SEQUENCE_ERROR again.
SequenceEvent next_sequence_event(SequenceReader& reader, const uint8_t** bases, size_t* count);

const char* sequence_record_name(const SequenceReader& reader);

// What the records are read as: KIND_DNA or KIND_PROTEIN once the first
// record has begun (KIND_AUTO before, when so opened).
SequenceKind sequence_reader_kind(const SequenceReader& reader);

// The header of the record begun last after its name, up to NAME_CAPACITY
// bytes, blanks at its start left out; valid until the next event.
const char* sequence_record_description(const SequenceReader& reader);

// The name of the record after the one begun last, when its header line
// already lies in the block being read: *name and *length give it, valid
// until the next call. Only a hint (for prefetching what the name will
// need); false when the next header is not in sight.
bool peek_next_record_name(SequenceReader& reader, const char** name, size_t* length);

// Whether the header of the record begun last marks it circular, as
// assemblers and databases write it: "circular=true" (Unicycler) or
// "topology=circular" (NCBI's "[topology=circular]"), in any case, within
// the header's first NAME_CAPACITY bytes after the name.
bool sequence_record_marked_circular(const SequenceReader& reader);

// nullptr while no error; else the reason, without the file's name.
const char* sequence_reader_error(const SequenceReader& reader);

// Bytes read from the file so far (compressed bytes for a compressed file),
// for a progress display.
uint64_t sequence_bytes_consumed(const SequenceReader& reader);

void close_sequence_reader(SequenceReader& reader);
