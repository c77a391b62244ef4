// Tab-separated records: a header line, then one line per protein, for
// spreadsheets, R and pandas. start <= end on both strands, 1-based and
// inclusive; the protein ends in '*' when a stop codon ends it.
#include "record_format.h"

namespace {

void begin_tsv(Run& run, const char*)
{
    char* end = put_text(ensure_room(run), "record\tstrand\tstart\tend\tframe\tlength\tweight\twindow_start\tprotein\n");
    record_buffer.used = static_cast<size_t>(end - record_buffer.bytes);
    write_records(run);
}

void write_tsv_record(Run& run, const ProteinRecord& record)
{
    const ProteinPlace place = place_of(record);
    char* end = put_text(ensure_room(run), run.record_name);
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
    record_buffer.used = static_cast<size_t>(end - record_buffer.bytes);
    // The protein may be longer than the buffer: it goes in pieces.
    for (uint32_t done = 0; done < record.length;) {
        char* out = ensure_room(run);
        const uint32_t piece = record.length - done < RECORD_ROOM ? record.length - done : uint32_t{RECORD_ROOM};
        copy_residues(out, record.protein + done, piece);
        record_buffer.used += piece;
        done += piece;
    }
    *ensure_room(run) = '\n';
    ++record_buffer.used;
    end_record(run);
}

} // namespace

const RecordFormat TSV_RECORDS = {begin_tsv, write_tsv_record, nullptr};
