// Text records of the command line: the dialogue's layout, with an
// identifier unique in the file as the header's first word and true
// positions: ">NAME:+:337 1 / 337 (27 amino acids long, weight 1402, from position 5)".
#include "record_format.h"

namespace {

void write_text_record(Run& run, const ProteinRecord& record)
{
    const ProteinPlace place = place_of(record);
    char* end = put_text(ensure_room(run), ">");
    end = put_identifier(end, run, place);
    end = put_text(end, " ");
    end = put_decimal(end, static_cast<uint64_t>(record.frame + 1));
    end = put_text(end, " / ");
    end = put_decimal(end, place.start);
    end = put_text(end, " (");
    end = put_decimal(end, record.length);
    end = put_text(end, " amino acids long, weight ");
    end = put_decimal(end, record.weight);
    end = put_text(end, ", from position ");
    end = put_decimal(end, uint64_t{record.window_start} + 1);
    end = put_text(end, ")\n");
    record_buffer.used = static_cast<size_t>(end - record_buffer.bytes);
    put_protein_lines(run, record.protein, record.length);
    *ensure_room(run) = '\n';
    ++record_buffer.used;
    flush_record(run);
}

} // namespace

const RecordFormat TEXT_RECORDS = {nullptr, write_text_record};
