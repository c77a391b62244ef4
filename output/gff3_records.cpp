// GFF3: one CDS feature per protein, from the first base of the M's codon to
// the last base of the stop codon (or of the last whole codon where the
// protein runs off its record), for genome browsers, each followed by its
// predicted signal peptide as a signal_peptide feature whose Parent is the
// CDS.
//
// A record's length is known only at its end: its ##sequence-region line
// comes after its features here, and the stream they go through
// (gff3_order.h) puts it first and the features in start order.
#include <cstdint>

#include "record_format.h"

namespace {

// Bytes a GFF3 column may hold as they are; everything else is written as
// %XX. Seqids allow a few more characters than attribute values.
constexpr bool is_plain(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

char* put_escaped(char* out, const char* text, const char* also_plain)
{
    static const char HEX[] = "0123456789ABCDEF";
    for (; *text != '\0'; ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        bool plain = is_plain(c);
        for (const char* p = also_plain; !plain && *p != '\0'; ++p) plain = c == static_cast<unsigned char>(*p);
        if (plain) {
            *out++ = static_cast<char>(c);
        } else {
            *out++ = '%';
            *out++ = HEX[c >> 4];
            *out++ = HEX[c & 15];
        }
    }
    return out;
}

char* put_signal_attributes(char* end, const SignalEvidence& evidence)
{
    if (!evidence.known) return end;
    end = put_literal(end, ";signal_end=");
    end = put_decimal(end, evidence.signal_end);
    end = put_literal(end, ";core_length=");
    end = put_decimal(end, evidence.core_length);
    end = put_literal(end, ";core_hydrophobicity=");
    end = put_fixed(end, evidence.core_hydropathy, 100);
    end = put_literal(end, ";tm_after=");
    end = put_decimal(end, evidence.tm_after);
    end = put_literal(end, ";lipobox=");
    end = evidence.lipobox ? put_literal(end, "true") : put_literal(end, "false");
    end = put_literal(end, ";score=");
    return put_fixed(end, evidence.score, 10);
}

void begin_gff3(RecordSink& sink, const char* command_line)
{
    char* end = put_text(ensure_room(sink), "##gff-version 3\n# orfweigh " ORFWEIGH_VERSION);
    if (command_line != nullptr) {
        end = put_text(end, "; command line: ");
        sink.buffer.used = static_cast<size_t>(end - sink.buffer.bytes);
        // A command line may be long: it goes out in pieces of a line's room.
        for (const char* c = command_line; *c != '\0';) {
            end = ensure_room(sink);
            for (size_t n = 0; n < RECORD_ROOM - 1 && *c != '\0'; ++n, ++c) *end++ = *c == '\n' ? ' ' : *c;
            sink.buffer.used = static_cast<size_t>(end - sink.buffer.bytes);
        }
        end = ensure_room(sink);
    }
    end = put_text(end, "\n");
    sink.buffer.used = static_cast<size_t>(end - sink.buffer.bytes);
    write_records(sink);
}

namespace {

// "NAME:+:START", the protein's identifier, escaped.
char* put_feature_id(char* out, const RecordSink& sink, const ProteinPlace& place)
{
    out = put_escaped(out, sink.record_id, VALUE_PLAIN);
    *out++ = ':';
    *out++ = place.strand;
    *out++ = ':';
    return put_decimal(out, place.start);
}

// The signal peptide as a part of its protein's CDS: from the start codon's
// first base to the last base of the signal's last codon.
char* put_signal_peptide(char* out, const RecordSink& sink, const ProteinPlace& place, uint32_t signal_end)
{
    const uint64_t span = 3 * uint64_t{signal_end};
    out = put_escaped(out, sink.record_name, SEQID_PLAIN);
    out = put_literal(out, "\torfweigh\tsignal_peptide\t");
    out = put_decimal(out, place.strand == '+' ? place.low : place.high - span + 1);
    *out++ = '\t';
    out = put_decimal(out, place.strand == '+' ? place.low + span - 1 : place.high);
    out = put_literal(out, "\t.\t");
    *out++ = place.strand;
    out = put_literal(out, "\t.\tParent=");
    out = put_feature_id(out, sink, place);
    *out++ = '\n';
    return out;
}

void write_gff3_record(RecordSink& sink, const ProteinRecord& record)
{
    const ProteinPlace place = place_of(record);
    char* end = put_escaped(ensure_room(sink), sink.record_name, SEQID_PLAIN);
    end = put_literal(end, "\torfweigh\tCDS\t");
    end = put_decimal(end, place.low);
    *end++ = '\t';
    end = put_decimal(end, place.high);
    *end++ = '\t';
    end = put_decimal(end, record.weight);
    *end++ = '\t';
    *end++ = place.strand;
    end = put_literal(end, "\t0\tID=");
    end = put_feature_id(end, sink, place);
    end = put_literal(end, ";length=");
    end = put_decimal(end, record.length);
    end = put_literal(end, ";window_start=");
    end = put_decimal(end, uint64_t{record.window_start} + 1);
    end = put_literal(end, ";start_codon=");
    end = put_codon(end, record.start_codon);
    end = put_literal(end, ";first_start=");
    end = put_first_start(end, record);
    end = put_literal(end, ";starts_before=");
    end = put_decimal(end, record.starts_before);
    end = put_literal(end, ";partial=");
    end = put_partial(end, record);
    const SignalEvidence& evidence = record.evidence;
    end = put_signal_attributes(end, evidence);
    *end++ = '\n';
    if (evidence.known && evidence.signal_end > 0) {
        // A long name fills a line's room: the second line gets its own.
        sink.buffer.used = static_cast<size_t>(end - sink.buffer.bytes);
        end = put_signal_peptide(ensure_room(sink), sink, place, evidence.signal_end);
    }
    sink.buffer.used = static_cast<size_t>(end - sink.buffer.bytes);
    end_record(sink);
}

// The record's ##sequence-region line (gff3_order.h puts it before the
// record's features) and, for a circular record, a region feature over the
// whole record, which GFF3 marks circular: the features that cross its
// origin end past its length.
void write_gff3_record_end(RecordSink& sink, uint64_t length, bool circular)
{
    char* end = put_literal(ensure_room(sink), "##sequence-region ");
    end = put_escaped(end, sink.record_name, SEQID_PLAIN);
    end = put_literal(end, " 1 ");
    end = put_decimal(end, length);
    *end++ = '\n';
    if (circular) {
        end = put_escaped(end, sink.record_name, SEQID_PLAIN);
        end = put_literal(end, "\torfweigh\tregion\t1\t");
        end = put_decimal(end, length);
        end = put_literal(end, "\t.\t.\t.\tIs_circular=true\n");
    }
    sink.buffer.used = static_cast<size_t>(end - sink.buffer.bytes);
    end_record(sink);
}

} // namespace

const RecordFormat GFF3_RECORDS = {begin_gff3, write_gff3_record, write_gff3_record_end};
