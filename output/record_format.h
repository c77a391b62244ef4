// Output formats: one small interface, a file per format.
//
// The scanner hands each protein it selects to write_protein(), which counts
// it and passes it to the run's format. Every format builds its bytes in one
// fixed buffer (record_buffer) and writes them to the run's output stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../core/run.h"

// One selected protein, as the scanner found it.
struct ProteinRecord {
    int frame;              // 0-5
    uint64_t position_base; // the region's place, as close_region() computed it
    uint32_t m_offset;      // index of the M in its region
    const char* protein;    // `length` characters from the M to the region's end
    uint32_t length;
    uint32_t weight;        // the best window's weight
    uint32_t window_start;  // index of the best window's first residue, the M being 0
    // The evidence (command line): the start's codon as it reads on its strand
    // (a short code, translate/codon_marks.h), the start codons before it in
    // its region, and whether either end may run on beyond the sequence: the
    // N-terminal one when the region was opened by an end of the sequence,
    // the C-terminal one when no stop codon closes it.
    uint8_t start_codon = 0;
    uint32_t starts_before = 0;
    bool open_start = false, open_end = false;
    // The length of a circular record while regions run on past its end
    // into its start, else 0: a protein that begins past the end is placed
    // at its start (place_of()).
    uint64_t ring_length = 0;
};

struct RecordFormat {
    // Writes what comes before the first record; `command_line` says how the
    // run was started (for formats that record it). May be null.
    void (*begin)(Run& run, const char* command_line);
    void (*write)(Run& run, const ProteinRecord& record);
    // Says, after its proteins, that the record run.record_name is circular
    // and `length` bases long (for formats that can). May be null.
    void (*circular_record)(Run& run, uint64_t length);
};

extern const RecordFormat DIALOGUE_RECORDS; // "> frame / position (...)", the dialogue's file
extern const RecordFormat TEXT_RECORDS;     // the same layout with an identifier and true positions
extern const RecordFormat TSV_RECORDS;      // a header line, then one line per protein
extern const RecordFormat GFF3_RECORDS;     // one CDS feature per protein

constexpr uint32_t LINE_WIDTH = 60; // residues per sequence line

// Counts the record in run.proteins_written and writes it in the run's format.
void write_protein(Run& run, const ProteinRecord& record);

// Where a protein lies on its record, 1-based and inclusive, from the first
// base of the M's codon to the last base of the stop codon or of the last
// whole codon (command line only: needs run.true_positions). On a circular
// record a protein that crosses the origin ends past the record's length
// (high > length, as GFF3 places such features), and its start is the
// position of the M's codon on the record.
struct ProteinPlace {
    uint64_t low, high; // low <= high
    uint64_t start;     // the first base of the M's codon, as the strand reads: low or high
    char strand;        // '+' or '-'
};
ProteinPlace place_of(const ProteinRecord& record);

// The record buffer: formats append with these and end each record with
// end_record(). The buffer holds any record up to the dialogue's longest in
// one piece; longer ones are written in parts.
constexpr size_t RECORD_BUFFER_SIZE = 1 << 16;
constexpr size_t RECORD_ROOM = 8192; // always free after ensure_room(): room for any header line (names are at most 1024 bytes)

struct RecordBuffer {
    char bytes[RECORD_BUFFER_SIZE];
    size_t used;
};
extern thread_local RecordBuffer record_buffer;

// Writes the buffer's content to the run's output and empties it. The first
// failure is kept in run.output_error; the run goes on until its owner checks.
void write_records(Run& run);

// Makes sure RECORD_ROOM bytes are free, writing out what is there if not.
inline char* ensure_room(Run& run)
{
    if (RECORD_BUFFER_SIZE - record_buffer.used < RECORD_ROOM) write_records(run);
    return record_buffer.bytes + record_buffer.used;
}

// Ends a record: writes it out at once, or, when the run gathers records,
// once the buffer runs short of room.
inline void end_record(Run& run)
{
    if (!run.gather_records || RECORD_BUFFER_SIZE - record_buffer.used < RECORD_ROOM) write_records(run);
}

// Small formatting helpers: each writes at `out` and returns the end.
char* put_decimal(char* out, uint64_t value);
char* put_text(char* out, const char* text);

// Appends the start codon's bases ("ATG"), "NNN" when it is not known.
char* put_codon(char* out, uint8_t short_code);

// Appends the two digits of `partial` as Prodigal writes them: the first for
// the protein's lower end on the record, the second for its higher end; 1
// where the protein may run on beyond the sequence, 0 where a start or stop
// codon bounds it.
char* put_partial(char* out, const ProteinRecord& record);

// Copies `length` residues to `out` as they are written inside a protein:
// INNER_M as M, a start codon's letter as its residue (translate/genetic_code.h).
void copy_residues(char* out, const char* protein, size_t length);

// put_text() of a string literal, whose length is known when compiling.
template <size_t N>
inline char* put_literal(char* out, const char (&text)[N])
{
    __builtin_memcpy(out, text, N - 1);
    return out + (N - 1);
}

// Appends `protein` in lines of LINE_WIDTH, each ended by a line end; its
// first residue, the start, as M.
void put_protein_lines(Run& run, const char* protein, uint32_t length);

// Finishes a record of the dialogue's layout whose header has reached `end`
// in the record buffer: appends
// "FRAME / POSITION (LENGTH amino acids long, weight W, from position S)",
// the protein in lines of LINE_WIDTH and an empty line, and writes it out.
void finish_protein_record(Run& run, char* end, const ProteinRecord& record, uint64_t position);

// Appends the identifier of a protein on the current record, unique in the
// output: "NAME:+:START", START being place.start.
char* put_identifier(char* out, const Run& run, const ProteinPlace& place);
