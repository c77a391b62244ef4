#include "protein_records.h"

#include <cstdint>

#include "../core/settings.h"

namespace {

// Where a hit lies on its protein, in residues: its M, and the protein's
// last residue, before the '*' that ends it (the region starts at the
// record's first residue).
struct ResiduePlace {
    uint64_t m, last;
};

ResiduePlace residues_of(const ProteinRecord& record)
{
    const uint32_t stop = record.protein[record.length - 1] == '*' ? 1 : 0;
    return ResiduePlace{uint64_t{record.m_offset} + 1, uint64_t{record.m_offset} + record.length - stop};
}

// A protein's C-terminus is its record's end: only the N-terminus may be
// open (a record that does not begin with M).
char* put_protein_partial(char* out, const ProteinRecord& record)
{
    return record.open_start ? put_literal(out, "10") : put_literal(out, "00");
}

void write_protein_text(RecordSink& sink, const ProteinRecord& record)
{
    const ResiduePlace place = residues_of(record);
    char* end = put_literal(ensure_room(sink), ">");
    end = put_record_id(end, sink.record_id);
    *end++ = ':';
    end = put_decimal(end, place.m);
    *end++ = ' ';
    end = put_decimal(end, place.m);
    end = put_protein_summary(end, record);
    // The header's words after the name (at most NAME_CAPACITY bytes: they
    // fit the line's room), control bytes as blanks.
    if (sink.record_description != nullptr && *sink.record_description != '\0') {
        *end++ = ' ';
        for (const char* c = sink.record_description; *c != '\0'; ++c)
            *end++ = static_cast<unsigned char>(*c) < ' ' || *c == '\x7f' ? ' ' : *c;
    }
    *end++ = '\n';
    sink.buffer.used = static_cast<size_t>(end - sink.buffer.bytes);
    put_protein_lines(sink, record.protein, record.length);
    *ensure_room(sink) = '\n';
    ++sink.buffer.used;
    end_record(sink);
}

void write_protein_tsv(RecordSink& sink, const ProteinRecord& record)
{
    const ResiduePlace place = residues_of(record);
    char* end = put_record_id(ensure_room(sink), sink.record_id);
    end = put_literal(end, "\t.\t");
    end = put_decimal(end, place.m);
    *end++ = '\t';
    end = put_decimal(end, place.last);
    end = put_literal(end, "\t.\t");
    end = put_decimal(end, record.length);
    *end++ = '\t';
    end = put_decimal(end, record.weight);
    *end++ = '\t';
    end = put_decimal(end, uint64_t{record.window_start} + 1);
    end = put_literal(end, "\t.\t");
    end = put_first_start(end, record);
    *end++ = '\t';
    end = put_decimal(end, record.starts_before);
    // As a word, as for DNA: "left" where the N-terminus may run on.
    end = record.open_start ? put_literal(end, "\tleft\t") : put_literal(end, "\tno\t");
    finish_tsv_row(sink, end, record);
}

// The signal peptide's last residue on the protein: the predicted cleavage
// site, or the best window's last residue (never the final stop).
uint64_t signal_last(const ProteinRecord& record, const ResiduePlace& place)
{
    if (record.evidence.known && record.evidence.signal_end > 0)
        return place.m + record.evidence.signal_end - 1;
    const uint64_t window_last = place.m + record.window_start + WINDOW_LENGTH - 1;
    return window_last < place.last ? window_last : place.last;
}

// "##sequence-region ID 1 LENGTH", then the hit's signal_peptide feature,
// its attributes those of a DNA hit's CDS that apply to a protein.
void write_protein_gff3(RecordSink& sink, const ProteinRecord& record)
{
    const ResiduePlace place = residues_of(record);
    char* end = put_literal(ensure_room(sink), "##sequence-region ");
    end = put_escaped(end, sink.record_id, SEQID_PLAIN);
    end = put_literal(end, " 1 ");
    end = put_decimal(end, place.last);
    *end++ = '\n';
    // An escaped name takes up to three bytes a byte: the feature's line
    // gets a line's room of its own.
    sink.buffer.used = static_cast<size_t>(end - sink.buffer.bytes);
    end = put_escaped(ensure_room(sink), sink.record_id, SEQID_PLAIN);
    end = put_literal(end, "\torfweigh\tsignal_peptide\t");
    end = put_decimal(end, place.m);
    *end++ = '\t';
    end = put_decimal(end, signal_last(record, place));
    *end++ = '\t';
    end = put_decimal(end, record.weight);
    end = put_literal(end, "\t.\t.\tID=");
    end = put_escaped(end, sink.record_id, VALUE_PLAIN);
    *end++ = ':';
    end = put_decimal(end, place.m);
    end = put_literal(end, ";length=");
    end = put_decimal(end, record.length);
    end = put_literal(end, ";window_start=");
    end = put_decimal(end, uint64_t{record.window_start} + 1);
    end = put_literal(end, ";first_start=");
    end = put_first_start(end, record);
    end = put_literal(end, ";starts_before=");
    end = put_decimal(end, record.starts_before);
    end = put_literal(end, ";partial=");
    end = put_protein_partial(end, record);
    end = put_signal_attributes(end, record.evidence);
    *end++ = '\n';
    sink.buffer.used = static_cast<size_t>(end - sink.buffer.bytes);
    end_record(sink);
}

struct FormatPair {
    const RecordFormat* dna;
    const RecordFormat* protein;
};

const FormatPair FORMAT_PAIRS[] = {{&TEXT_RECORDS, &PROTEIN_TEXT_RECORDS},
                                   {&TSV_RECORDS, &PROTEIN_TSV_RECORDS},
                                   {&GFF3_RECORDS, &PROTEIN_GFF3_RECORDS}};

} // namespace

const RecordFormat PROTEIN_TEXT_RECORDS = {nullptr, write_protein_text, nullptr};
const RecordFormat PROTEIN_TSV_RECORDS = {begin_tsv, write_protein_tsv, nullptr};
const RecordFormat PROTEIN_GFF3_RECORDS = {begin_gff3, write_protein_gff3, nullptr};

const RecordFormat* protein_format_of(const RecordFormat* format)
{
    for (const FormatPair& pair : FORMAT_PAIRS)
        if (pair.dna == format) return pair.protein;
    return format;
}
