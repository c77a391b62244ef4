#include "ordered_writer.h"

#include <fcntl.h>

#include <cassert>
#include <cerrno>
#include <cstring>

namespace {

// Every so many bytes the kernel is asked to start writing the file out, so
// that the sync before it replaces the old file finds little left to do.
constexpr uint64_t WRITEBACK_STEP = uint64_t{8} << 20;

// Writes to the output, or with `cds` to the coding sequences' file.
void write_output(OrderedWriter& writer, const char* bytes, size_t size, bool cds = false)
{
    if (size == 0 || writer.failed.load()) return;
    FILE* const stream = cds ? writer.cds_output : writer.output;
    uint64_t& offset = cds ? writer.cds_offset : writer.offset;
    uint64_t& synced = cds ? writer.cds_synced : writer.synced;
    if (fwrite(bytes, 1, size, stream) != size) {
        (cds ? writer.cds_error : writer.output_error) = errno != 0 ? errno : EIO;
        writer.failed.store(true);
        return;
    }
    offset += size;
    if (offset - synced >= WRITEBACK_STEP && fflush(stream) == 0) {
        // Only a start; where it does not apply (a pipe, a device) it fails
        // harmlessly, and errors show in the final sync.
        sync_file_range(fileno(stream), static_cast<off64_t>(synced), static_cast<off64_t>(offset - synced),
                        SYNC_FILE_RANGE_WRITE);
        synced = offset;
    }
}

// Passes on a finished chunk: its records, its coding sequences and the
// messages of the stretches left out that ended in it.
void write_chunk(void* context, Chunk& chunk)
{
    OrderedWriter& writer = *static_cast<OrderedWriter*>(context);
    write_output(writer, chunk.output, chunk.output_used);
    write_output(writer, chunk.cds_output, chunk.cds_used, true);
    // After a failed write the run ends, as on one thread, with the
    // messages up to it.
    if (!writer.failed.load()) tell_chunk_stretches(writer.stretch_first, chunk, stderr);
    writer.proteins.fetch_add(chunk.proteins);
    writer.long_regions += chunk.long_regions;
}

} // namespace

void start_ordered_writer(OrderedWriter& writer, FILE* output, FILE* cds_output)
{
    writer.output = output;
    writer.cds_output = cds_output;
    writer.stage.pass_on = write_chunk;
    writer.stage.context = &writer;
}

int drain_into_chunk(OrderedWriter& writer, Chunk& chunk, const char* bytes, size_t size, bool cds)
{
    char* const room = cds ? chunk.cds_output : chunk.output;
    size_t& used = cds ? chunk.cds_used : chunk.output_used;
    if (!chunk.writes_directly && used + size > (cds ? CHUNK_CDS_BYTES : CHUNK_OUTPUT_BYTES)) {
        // Every chunk before is written to both files: both go straight
        // out from here on.
        wait_for_turn(writer.stage, chunk);
        write_output(writer, chunk.output, chunk.output_used);
        write_output(writer, chunk.cds_output, chunk.cds_used, true);
        chunk.output_used = 0;
        chunk.cds_used = 0;
        chunk.writes_directly = true;
    }
    if (chunk.writes_directly) {
        write_output(writer, bytes, size, cds);
    } else {
        memcpy(room + used, bytes, size);
        used += size;
    }
    return 0;
}
