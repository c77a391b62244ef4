// Tab-separated records: a header line, then one line per protein, for
// spreadsheets, R and pandas. The record column holds the record's
// identifier (its name, made unique in the run). start <= end on both
// strands, 1-based and inclusive; first_start is true, false (as R and
// pandas read them) or unknown; the protein ends in '*' when a stop codon
// ends it. The evidence of a signal peptide follows the protein, so that the
// columns before it keep their places.
#include "record_format.h"

namespace {

} // namespace

void begin_tsv(RecordSink& sink, const char*)
{
    char* end = put_text(ensure_room(sink), "record\tstrand\tstart\tend\tframe\tlength\tweight\twindow_start\t"
                                             "start_codon\tfirst_start\tstarts_before\tpartial\tprotein\t"
                                             "signal_end\tcore_length\tcore_hydrophobicity\ttm_after\tlipobox\tscore\n");
    sink.buffer.used = static_cast<size_t>(end - sink.buffer.bytes);
    write_records(sink);
}

namespace {

void write_tsv_record(RecordSink& sink, const ProteinRecord& record)
{
    const ProteinPlace place = place_of(record);
    // A tab or line end in the name (a plain sequence is named after its
    // file) would break the row: control bytes and blanks are written as
    // '_', the name's one spelling in text and tsv.
    char* end = put_record_id(ensure_room(sink), sink.record_id);
    *end++ = '\t';
    *end++ = place.strand;
    *end++ = '\t';
    end = put_decimal(end, place.low);
    *end++ = '\t';
    end = put_decimal(end, place.high);
    *end++ = '\t';
    end = put_decimal(end, static_cast<uint64_t>(record.frame + 1));
    *end++ = '\t';
    end = put_decimal(end, record.length);
    *end++ = '\t';
    end = put_decimal(end, record.weight);
    *end++ = '\t';
    end = put_decimal(end, uint64_t{record.window_start} + 1);
    *end++ = '\t';
    end = put_codon(end, record.start_codon);
    *end++ = '\t';
    end = put_first_start(end, record);
    *end++ = '\t';
    end = put_decimal(end, record.starts_before);
    *end++ = '\t';
    end = put_partial_word(end, record);
    *end++ = '\t';
    finish_tsv_row(sink, end, record);
}

} // namespace

void finish_tsv_row(RecordSink& sink, char* end, const ProteinRecord& record)
{
    sink.buffer.used = static_cast<size_t>(end - sink.buffer.bytes);
    // The protein may be longer than the buffer: it goes in pieces.
    for (uint32_t done = 0; done < record.length;) {
        char* out = ensure_room(sink);
        const uint32_t piece = record.length - done < RECORD_ROOM ? record.length - done : uint32_t{RECORD_ROOM};
        copy_residues(out, record.protein + done, piece);
        // A protein begins with M, whatever its start codon codes elsewhere.
        if (done == 0 && is_start_letter(record.protein[0])) out[0] = 'M';
        sink.buffer.used += piece;
        done += piece;
    }
    end = ensure_room(sink);
    const SignalEvidence& evidence = record.evidence;
    *end++ = '\t';
    end = put_decimal(end, evidence.signal_end);
    *end++ = '\t';
    end = put_decimal(end, evidence.core_length);
    *end++ = '\t';
    end = put_fixed(end, evidence.core_hydropathy, 100);
    *end++ = '\t';
    end = put_decimal(end, evidence.tm_after);
    *end++ = '\t';
    end = evidence.lipobox ? put_literal(end, "true") : put_literal(end, "false");
    *end++ = '\t';
    end = put_fixed(end, evidence.score, 10);
    *end++ = '\n';
    sink.buffer.used = static_cast<size_t>(end - sink.buffer.bytes);
    end_record(sink);
}

const RecordFormat TSV_RECORDS = {begin_tsv, write_tsv_record, nullptr};
