/*
 * Maps one block of huge pages for every chunk and gives each chunk a stride of it: lookback room,
 * then its bases, then its output. The last LOOKBACK_IN_PAGE bytes of lookback share a page with
 * the bases and output. The rest lies in whole pages before them.
 */
#include "chunk_memory.h"

#include <cstdint>

namespace {

constexpr size_t LOOKBACK_IN_PAGE = size_t{128} << 10;
static_assert(LOOKBACK_IN_PAGE + WORK_CHUNK_BASES + CHUNK_OUTPUT_BYTES <= HUGE_PAGE);

size_t round_up(size_t size, size_t unit) { return (size + unit - 1) / unit * unit; }

} // namespace

ChunkMemory::~ChunkMemory() { unmap_huge_pages(pages); }

bool allocate_chunks(ChunkMemory& memory, int count, size_t chunk_bases)
{
    // Guards the multiplication of count by the stride against overflow.
    if (chunk_bases > SIZE_MAX / 8 / static_cast<size_t>(count)) return false;
    // Rounding to 64 keeps the output's start aligned.
    const size_t bases_room = round_up(chunk_bases, 64);
    const size_t before = round_up(LOOKBACK_LIMIT - LOOKBACK_IN_PAGE, HUGE_PAGE);
    const size_t stride = before + round_up(LOOKBACK_IN_PAGE + bases_room + CHUNK_OUTPUT_BYTES, HUGE_PAGE);
    if (!map_huge_pages(memory.pages, static_cast<size_t>(count) * stride)) return false;
    for (int i = 0; i < count; ++i) {
        auto chunk = std::make_unique<Chunk>();
        uint8_t* bases = reinterpret_cast<uint8_t*>(memory.pages.memory + i * stride + before + LOOKBACK_IN_PAGE);
        // storage lies LOOKBACK_LIMIT below, so bases() gives back `bases`.
        chunk->storage = bases - LOOKBACK_LIMIT;
        chunk->output = reinterpret_cast<char*>(bases + bases_room);
        // Reserved up to the limits that chunk_full() checks.
        chunk->names.reserve(CHUNK_NAME_BYTES);
        chunk->records.reserve(CHUNK_RECORDS);
        memory.chunks.push_back(std::move(chunk));
    }
    return true;
}
