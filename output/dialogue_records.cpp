// The dialogue's records: "> frame / position (...)", the protein in lines of
// 60 residues, and an empty line.
#include <cstdint>

#include "record_format.h"

namespace {

// As printf's %d of the value as a 32-bit int.
char* put_int(char* out, uint32_t value)
{
    const int32_t number = static_cast<int32_t>(value);
    if (number >= 0) return put_decimal(out, static_cast<uint64_t>(number));
    *out++ = '-';
    return put_decimal(out, uint64_t{0} - static_cast<uint64_t>(int64_t{number}));
}

void write_dialogue_record(Run& run, const ProteinRecord& record)
{
    // The printed position is the region's base plus 3 per residue before the
    // M in a forward frame; a reverse frame prints the region's base alone.
    const uint64_t position = record.frame < 3 ? record.position_base + 3 * uint64_t{record.m_offset} + 1
                                               : record.position_base + 1;
    // "> frame / position (length amino acids long, weight w, from position s)",
    // formatted by hand: a run may write millions of records.
    char* end = put_literal(ensure_room(run), "> ");
    end = put_decimal(end, static_cast<uint64_t>(record.frame + 1));
    end = put_literal(end, " / ");
    end = put_decimal(end, position);
    end = put_literal(end, " (");
    end = put_decimal(end, record.length);
    end = put_literal(end, " amino acids long, weight ");
    end = put_int(end, record.weight);
    end = put_literal(end, ", from position ");
    end = put_int(end, record.window_start + 1);
    end = put_literal(end, ")\n");
    record_buffer.used = static_cast<size_t>(end - record_buffer.bytes);
    put_protein_lines(run, record.protein, record.length);
    *ensure_room(run) = '\n';
    ++record_buffer.used;
    flush_record(run);
}

} // namespace

const RecordFormat DIALOGUE_RECORDS = {nullptr, write_dialogue_record};
