// The memory of the threads' chunks: allocated once per run, in one mapping
// on huge pages where the system has them.
//
// Each chunk has a huge page for its bases and output room: the bases begin
// LOOKBACK_IN_PAGE into it, so that a typical lookback shares it too, and the
// output room follows them. A longer lookback, up to LOOKBACK_LIMIT, reaches
// into the pages before, which only it touches. A chunk's memory is first
// touched within the run, and where first touches are slow (some 10 us per
// 4 KiB page on the virtual machines measured, about 3 ms of a 90 ms run at
// two threads) a huge page costs one fault for 2 MiB.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "../core/huge_pages.h"
#include "chunk.h"

struct ChunkMemory {
    HugePages pages;
    std::vector<std::unique_ptr<Chunk>> chunks;

    ChunkMemory() = default;
    ChunkMemory(const ChunkMemory&) = delete;
    ChunkMemory& operator=(const ChunkMemory&) = delete;
    ~ChunkMemory();
};

// Makes `count` chunks of `chunk_bases` bases each, with their lookback room
// and output room. Returns false when the memory cannot be had.
bool allocate_chunks(ChunkMemory& memory, int count, size_t chunk_bases);
