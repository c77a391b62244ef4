#include "base_stream.h"

#include "base_filter.h"
#include "byte_source.h"

namespace {

// 128 KiB blocks: large enough that a read call is rare (2-3% faster than
// 64 KiB here), small enough to stay in the second-level cache together with
// a chunk's codon marks (256 KiB blocks were no faster).
constexpr size_t BLOCK_SIZE = 1 << 17;
uint8_t raw_block[BLOCK_SIZE];
uint8_t base_block[BLOCK_SIZE];
ByteSource source;
bool source_open = false;

} // namespace

BaseStream base_stream;

void start_base_stream(FILE* input)
{
    if (source_open) close_byte_source(source);
    open_byte_source(source, input);
    source_open = true;
    base_stream = BaseStream{base_block, base_block};
}

bool refill_base_stream()
{
    const size_t got = read_bytes(source, raw_block, BLOCK_SIZE);
    if (got == 0) return false;
    base_stream.next = base_block;
    base_stream.end = base_block + filter_bases(DIALOGUE_BASE_CODES, raw_block, got, base_block);
    return true;
}

const char* base_stream_error() { return byte_source_error(source); }

void stop_base_stream()
{
    if (source_open) close_byte_source(source);
    source_open = false;
}
