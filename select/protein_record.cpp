#include "protein_record.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "../driver/run_settings.h"

namespace {

constexpr size_t HEADER_CAPACITY = 128;
// Room for the longest record: a header, a full region with a line end per
// line, and the empty line.
char record[HEADER_CAPACITY + REGION_CAPACITY + REGION_CAPACITY / LINE_WIDTH + 2];
int write_error = 0;

} // namespace

void write_record(int frame, uint64_t position_base, uint32_t m_offset, const char* protein, uint32_t length,
                  uint32_t weight, uint32_t window_start)
{
    ++proteins_written;
    const uint64_t position = frame < 3 ? position_base + 3 * uint64_t{m_offset} + 1 : position_base + 1;
    size_t size = static_cast<size_t>(
        snprintf(record, HEADER_CAPACITY, "> %d / %" PRIu64 " (%u amino acids long, weight %d, from position %d)\n",
                 frame + 1, position, length, static_cast<int>(weight), static_cast<int>(window_start + 1)));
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
