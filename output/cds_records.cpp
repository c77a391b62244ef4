#include "cds_records.h"

#include <cstring>

namespace {

constexpr uint64_t HISTORY_MASK = BASE_HISTORY_BASES - 1;

// Letters of base codes (A, C, G, T, unknown), as read and complemented.
constexpr char FORWARD_LETTERS[8] = {'A', 'C', 'G', 'T', 'N', 'N', 'N', 'N'};
constexpr char REVERSE_LETTERS[8] = {'T', 'G', 'C', 'A', 'N', 'N', 'N', 'N'};

// The base code at `position`; past a circular record's end (`ring`, its
// length, set), positions go round into its start.
uint8_t base_at(const BaseHistory& history, uint64_t ring, uint64_t position)
{
    if (ring != 0 && position > ring) position = (position - ring - 1) % ring + 1;
    if (position >= history.first && position <= history.last && position + BASE_HISTORY_BASES > history.last)
        return history.bases[position & HISTORY_MASK];
    // Overwritten, or before a thread's part: a circular record's start.
    if (position >= 1 && position <= history.ring_start_size) return history.ring_start[position - 1];
    return BASE_UNKNOWN;
}

} // namespace

void reset_base_history(BaseHistory& history, uint64_t position)
{
    history.first = position;
    history.last = position - 1;
    history.ring_start = nullptr;
    history.ring_start_size = 0;
}

void keep_bases(BaseHistory& history, uint64_t position, const uint8_t* bases, size_t count)
{
    if (count > BASE_HISTORY_BASES) {
        bases += count - BASE_HISTORY_BASES;
        position += count - BASE_HISTORY_BASES;
        count = BASE_HISTORY_BASES;
    }
    const size_t at = static_cast<size_t>(position & HISTORY_MASK);
    const size_t before_wrap = BASE_HISTORY_BASES - at < count ? BASE_HISTORY_BASES - at : count;
    memcpy(history.bases + at, bases, before_wrap);
    memcpy(history.bases, bases + before_wrap, count - before_wrap);
    history.last = position + count - 1;
}

void write_cds_record(RecordSink& cds, const RecordSink& sink, const ProteinRecord& record)
{
    const ProteinPlace place = place_of(record);
    char* end = put_literal(ensure_room(cds), ">");
    end = put_identifier(end, sink, place);
    *end++ = '\n';
    cds.buffer.used = static_cast<size_t>(end - cds.buffer.bytes);
    // The bases as the region holds them, before a circular record's
    // positions are put back on it: the first and the last.
    const bool forward = record.frame < 3;
    const uint64_t span = 3 * uint64_t{record.length};
    const uint64_t low = record.position_base + 1 + (forward ? 3 * uint64_t{record.m_offset} : 0);
    const uint64_t high = low + span - 1;
    const char* letters = forward ? FORWARD_LETTERS : REVERSE_LETTERS;
    const BaseHistory& history = *sink.history;
    for (uint64_t done = 0; done < span; done += LINE_WIDTH) {
        char* out = ensure_room(cds);
        const uint32_t line = span - done < LINE_WIDTH ? static_cast<uint32_t>(span - done) : LINE_WIDTH;
        for (uint32_t i = 0; i < line; ++i) {
            const uint64_t position = forward ? low + done + i : high - done - i;
            out[i] = letters[base_at(history, record.ring_length, position) & 7];
        }
        out[line] = '\n';
        cds.buffer.used += line + 1;
    }
    end_record(cds);
}
