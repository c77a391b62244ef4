/*
 * Allocates the stream without throwing and leaves its code block empty, so the first next_base()
 * call refills it; each refill reads up to one block of raw bytes and filters them with the
 * dialogue table.
 */
#include "base_stream.h"

#include <new>

#include "base_filter.h"

BaseStream* open_base_stream(FILE* input)
{
    BaseStream* stream = new (std::nothrow) BaseStream;
    if (stream == nullptr) return nullptr;
    open_byte_source(stream->source, input);
    stream->next = stream->end = stream->base_block;
    return stream;
}

bool refill_base_stream(BaseStream& stream)
{
    const size_t got = read_bytes(stream.source, stream.raw_block, BaseStream::BLOCK_SIZE);
    // next and end stay equal, so next_base() keeps reporting the end or the error.
    if (got == 0) return false;
    stream.next = stream.base_block;
    stream.end = stream.base_block + filter_bases(DIALOGUE_BASE_CODES, stream.raw_block, got, stream.base_block);
    return true;
}

const char* base_stream_error(const BaseStream& stream) { return byte_source_error(stream.source); }

void close_base_stream(BaseStream* stream)
{
    if (stream == nullptr) return;
    close_byte_source(stream->source);
    delete stream;
}
