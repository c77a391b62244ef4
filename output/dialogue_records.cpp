// The dialogue's records: "> frame / position (...)", the protein in lines of
// 60 residues, and an empty line.
#include <cstdint>

#include "record_format.h"

namespace {

// "> frame / position (length amino acids long, weight w, from position s)",
// the protein in lines of 60 and an empty line.
void write_dialogue_record(RecordSink& sink, const ProteinRecord& record)
{
    // The printed position is the region's base plus 3 per residue before the
    // M in a forward frame; a reverse frame prints the region's base alone.
    const uint64_t position = record.frame < 3 ? record.position_base + 3 * uint64_t{record.m_offset} + 1
                                               : record.position_base + 1;
    finish_protein_record(sink, put_literal(ensure_room(sink), "> "), record, position);
}

} // namespace

const RecordFormat DIALOGUE_RECORDS = {nullptr, write_dialogue_record, nullptr};
