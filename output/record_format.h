// Output formats: one small interface, a file per format, and the record
// sink they write through.
//
// The scanner hands each protein it selects to write_protein(), which counts
// it and passes it to the sink's format. Every format builds its bytes in the
// sink's fixed buffer and writes them to the sink's output stream. Each run,
// and each worker of a threaded run, owns its sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "../core/codons.h"

// What the N-terminus of a protein shows of a signal peptide (command line;
// select/signal_evidence.h computes it). Positions count residues of the
// protein, the M being 1.
struct SignalEvidence {
    bool known = false;          // computed for this protein; the dialogue never computes it
    uint32_t signal_end = 0;     // the predicted signal peptide's last residue: it is cut after it
    uint32_t core_start = 0;     // the hydrophobic core's first residue, 0 when there is none
    uint32_t core_length = 0;
    int32_t core_hydropathy = 0; // the core's mean Kyte-Doolittle hydropathy, in hundredths
    uint32_t tm_after = 0;       // transmembrane segments in the protein after the cut
    bool lipobox = false;        // [LVI][ASTVI][GAS]C with the cut before the C
    int32_t score = 0;           // weight and evidence in one number, in tenths
};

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
    SignalEvidence evidence;
};

struct RecordSink;
struct BaseHistory; // cds_records.h

struct RecordFormat {
    // Writes what comes before the first record; `command_line` says how the
    // run was started (for formats that record it). May be null.
    void (*begin)(RecordSink& sink, const char* command_line);
    void (*write)(RecordSink& sink, const ProteinRecord& record);
    // Says that the record sink.record_name is `length` bases long, and
    // whether it is circular (for formats that can): once per record, after
    // its proteins; for records translated in a batch, before them, and only
    // for those that may hold some. May be null.
    void (*record_end)(RecordSink& sink, uint64_t length, bool circular);
};

extern const RecordFormat DIALOGUE_RECORDS; // "> frame / position (...)", the dialogue's file
extern const RecordFormat TEXT_RECORDS;     // the same layout with an identifier and true positions
extern const RecordFormat TSV_RECORDS;      // a header line, then one line per protein
extern const RecordFormat GFF3_RECORDS;     // one CDS feature per protein

constexpr uint32_t LINE_WIDTH = 60; // residues per sequence line

// Counts the record in sink.proteins_written and writes it in the sink's
// format, and its coding sequence to sink.cds where that is set.
void write_protein(RecordSink& sink, const ProteinRecord& record);

// Where a protein lies on its record, 1-based and inclusive, from the first
// base of the M's codon to the last base of the stop codon or of the last
// whole codon (command line only: the translation gives true positions there). On a circular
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

// Where records go: the output stream (or a drain of the owner's), in which
// format, the record being written, what was written and the first failure.
struct RecordSink {
    FILE* output;
    // When set, full buffers go to drain(drain_context, bytes, size) instead
    // of `output`; it returns 0, or the errno of a failure.
    int (*drain)(void* context, const char* bytes, size_t size);
    void* drain_context;
    const RecordFormat* format;
    int output_error;         // errno of the first failed write, or 0
    // Records gather in the buffer and reach the output a buffer at a time;
    // whoever ends the run writes out the rest (write_records()).
    bool gather_records;
    const char* record_name;  // the record being read, as its header names it (command line)
    const char* record_id;    // its name in identifiers: unique in the run
    uint64_t proteins_written;
    // A circular record's length while its regions run on into its start
    // (the positions then go on past its end), else 0.
    uint64_t ring_length;
    // With --cds: where each protein's coding sequence goes, and the bases
    // of the record being read that it is cut from; else null.
    RecordSink* cds = nullptr;
    BaseHistory* history = nullptr;
    // The header of the record being read after its name (protein input), or null.
    const char* record_description = nullptr;
    RecordBuffer buffer;
};

// Whether a write to the sink, or to its coding sequences, has failed.
inline bool sink_failed(const RecordSink& sink)
{
    return sink.output_error != 0 || (sink.cds != nullptr && sink.cds->output_error != 0);
}

// Writes the buffer's content to the sink's output and empties it. The first
// failure is kept in sink.output_error; the run goes on until its owner checks.
void write_records(RecordSink& sink);

// Makes sure RECORD_ROOM bytes are free, writing out what is there if not.
inline char* ensure_room(RecordSink& sink)
{
    if (RECORD_BUFFER_SIZE - sink.buffer.used < RECORD_ROOM) write_records(sink);
    return sink.buffer.bytes + sink.buffer.used;
}

// Ends a record: writes it out at once, or, when the run gathers records,
// once the buffer runs short of room.
inline void end_record(RecordSink& sink)
{
    if (!sink.gather_records || RECORD_BUFFER_SIZE - sink.buffer.used < RECORD_ROOM) write_records(sink);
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

// The same as a word that no table reader takes for a number (tsv): "no",
// "left" (10), "right" (01) or "both" (11).
char* put_partial_word(char* out, const ProteinRecord& record);

// Appends whether the protein begins at its region's first start codon:
// "true", "false", or "unknown" when an end of the sequence (or an assembly
// gap) opens its region, so that its first start may lie beyond.
char* put_first_start(char* out, const ProteinRecord& record);

// Appends value / scale with as many decimals as scale has zeros (scale 100:
// -157 gives "-1.57").
char* put_fixed(char* out, int64_t value, uint64_t scale);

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
void put_protein_lines(RecordSink& sink, const char* protein, uint32_t length);

// Finishes a record of the dialogue's layout whose header has reached `end`
// in the record buffer: appends
// "FRAME / POSITION (LENGTH amino acids long, weight W, from position S)",
// the protein in lines of LINE_WIDTH and an empty line, and writes it out.
void finish_protein_record(RecordSink& sink, char* end, const ProteinRecord& record, uint64_t position);

// Appends " (LENGTH amino acids long, weight W, from position S)", the
// dialogue's words that every text header ends with.
char* put_protein_summary(char* out, const ProteinRecord& record);

// Appends a record's identifier as text and tsv spell it: blanks and
// control bytes (a plain sequence is named after its file, which may hold
// them) as '_', so that it stays one word and one column.
char* put_record_id(char* out, const char* id);

// The tsv format's header line, and the end of a row from the protein
// column on (`end` in the record buffer): the protein, its evidence and the
// line end; ends the record.
void begin_tsv(RecordSink& sink, const char* command_line);
void finish_tsv_row(RecordSink& sink, char* end, const ProteinRecord& record);

// GFF3's escaping: `text` with every byte but letters, digits and those of
// `also_plain` as %XX; the characters a seqid and an attribute value may
// hold as they are; and the header lines.
char* put_escaped(char* out, const char* text, const char* also_plain);
constexpr const char* SEQID_PLAIN = ".:^*$@!+_?-|";
constexpr const char* VALUE_PLAIN = ".:^*$@!+_?-|/()[]{}<>#~";
void begin_gff3(RecordSink& sink, const char* command_line);
// The evidence as GFF3 attributes, ";signal_end=...;score=...", where it
// is known; nothing otherwise.
char* put_signal_attributes(char* out, const SignalEvidence& evidence);

// Appends the identifier of a protein on the current record, unique in the
// output: "NAME:+:START", START being place.start.
char* put_identifier(char* out, const RecordSink& sink, const ProteinPlace& place);
