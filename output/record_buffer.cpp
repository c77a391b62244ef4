#include <cerrno>
#include <cstdio>
#include <cstring>

#include "record_format.h"

thread_local RecordBuffer record_buffer;

void write_protein(Run& run, const ProteinRecord& record)
{
    ++run.proteins_written;
    run.format->write(run, record);
}

ProteinPlace place_of(const ProteinRecord& record)
{
    // The region covers bases position_base + 1 .. position_base + 3 * its
    // length; a forward protein is its tail, a reverse protein its lower part.
    const uint64_t span = 3 * uint64_t{record.length};
    if (record.frame < 3) {
        const uint64_t low = record.position_base + 3 * uint64_t{record.m_offset} + 1;
        return ProteinPlace{low, low + span - 1, low, '+'};
    }
    const uint64_t low = record.position_base + 1;
    return ProteinPlace{low, low + span - 1, low + span - 1, '-'};
}

void flush_record(Run& run)
{
    const size_t size = record_buffer.used;
    record_buffer.used = 0;
    if (size == 0) return;
    // The record still counts when the write fails: the failure ends the run.
    if (fwrite(record_buffer.bytes, 1, size, run.output) != size && run.output_error == 0)
        run.output_error = errno != 0 ? errno : EIO;
}

namespace {

// "00" to "99".
struct DigitPairs {
    char text[200];
};
constexpr DigitPairs make_digit_pairs()
{
    DigitPairs pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs.text[2 * i] = static_cast<char>('0' + i / 10);
        pairs.text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}
constexpr DigitPairs DIGIT_PAIRS = make_digit_pairs();

} // namespace

char* put_decimal(char* out, uint64_t value)
{
    // Two digits a step from the right, in 32 bits once the value fits.
    char digits[20];
    char* const end = digits + sizeof digits;
    char* first = end;
    for (; value >= uint64_t{1} << 32; value /= 100) {
        first -= 2;
        memcpy(first, DIGIT_PAIRS.text + 2 * (value % 100), 2);
    }
    uint32_t low = static_cast<uint32_t>(value);
    for (; low >= 100; low /= 100) {
        first -= 2;
        memcpy(first, DIGIT_PAIRS.text + 2 * (low % 100), 2);
    }
    if (low >= 10) {
        first -= 2;
        memcpy(first, DIGIT_PAIRS.text + 2 * low, 2);
    } else {
        *--first = static_cast<char>('0' + low);
    }
    const size_t length = static_cast<size_t>(end - first);
    memcpy(out, first, length);
    return out + length;
}

char* put_text(char* out, const char* text)
{
    const size_t length = strlen(text);
    memcpy(out, text, length);
    return out + length;
}

void put_protein_lines(Run& run, const char* protein, uint32_t length)
{
    for (uint32_t done = 0; done < length; done += LINE_WIDTH) {
        char* out = ensure_room(run);
        const uint32_t line = length - done < LINE_WIDTH ? length - done : LINE_WIDTH;
        memcpy(out, protein + done, line);
        out[line] = '\n';
        record_buffer.used += line + 1;
    }
}

char* put_identifier(char* out, const Run& run, const ProteinPlace& place)
{
    out = put_text(out, run.record_name);
    *out++ = ':';
    *out++ = place.strand;
    *out++ = ':';
    return put_decimal(out, place.start);
}
