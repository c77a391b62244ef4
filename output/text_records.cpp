// Text records of the command line: the dialogue's layout, with an
// identifier unique in the file as the header's first word and true
// positions: ">NAME:+:337 1 / 337 (27 amino acids long, weight 1402, from position 5)".
#include "record_format.h"

namespace {

void write_text_record(RecordSink& sink, const ProteinRecord& record)
{
    const ProteinPlace place = place_of(record);
    char* end = put_literal(ensure_room(sink), ">");
    end = put_identifier(end, sink, place);
    finish_protein_record(sink, put_literal(end, " "), record, place.start);
}

} // namespace

const RecordFormat TEXT_RECORDS = {nullptr, write_text_record, nullptr};
