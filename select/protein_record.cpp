#include "protein_record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "../driver/run_settings.h"

namespace {

constexpr size_t HEADER_CAPACITY = 128;
// Room for the longest record: a header, a full region with a line end per
// line, and the empty line.
char record[HEADER_CAPACITY + REGION_CAPACITY + REGION_CAPACITY / LINE_WIDTH + 2];
int write_error = 0;

// Writes the decimal digits of `value` at `out` and returns the end.
char* put_decimal(char* out, uint64_t value)
{
    char digits[20];
    int count = 0;
    do digits[count++] = static_cast<char>('0' + value % 10);
    while ((value /= 10) != 0);
    while (count > 0) *out++ = digits[--count];
    return out;
}

// As printf's %d of the value as a 32-bit int.
char* put_int(char* out, uint32_t value)
{
    const int32_t number = static_cast<int32_t>(value);
    if (number >= 0) return put_decimal(out, static_cast<uint64_t>(number));
    *out++ = '-';
    return put_decimal(out, uint64_t{0} - static_cast<uint64_t>(int64_t{number}));
}

char* put_text(char* out, const char* text)
{
    const size_t length = strlen(text);
    memcpy(out, text, length);
    return out + length;
}

} // namespace

void write_record(int frame, uint64_t position_base, uint32_t m_offset, const char* protein, uint32_t length,
                  uint32_t weight, uint32_t window_start)
{
    ++proteins_written;
    const uint64_t position = frame < 3 ? position_base + 3 * uint64_t{m_offset} + 1 : position_base + 1;
    // "> frame / position (length amino acids long, weight w, from position s)",
    // formatted by hand: a run may write millions of records.
    char* end = put_text(record, "> ");
    end = put_decimal(end, static_cast<uint64_t>(frame + 1));
    end = put_text(end, " / ");
    end = put_decimal(end, position);
    end = put_text(end, " (");
    end = put_decimal(end, length);
    end = put_text(end, " amino acids long, weight ");
    end = put_int(end, weight);
    end = put_text(end, ", from position ");
    end = put_int(end, window_start + 1);
    end = put_text(end, ")\n");
    size_t size = static_cast<size_t>(end - record);
    for (uint32_t done = 0; done < length; done += LINE_WIDTH) {
        const uint32_t line = length - done < LINE_WIDTH ? length - done : LINE_WIDTH;
        memcpy(record + size, protein + done, line);
        size += line;
        record[size++] = '\n';
    }
    record[size++] = '\n';
    // The record still counts when the write fails: the failure ends the run.
    if (fwrite(record, 1, size, output_stream) != size && write_error == 0) write_error = errno != 0 ? errno : EIO;
}

int output_error() { return write_error; }
