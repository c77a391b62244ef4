// Cuts the input into chunks in input order, on whichever thread holds the
// input: record starts and bases in, chunks with their lookback out.
//
// Bases go into the chunk being filled until it holds chunk_bases of them;
// a record that goes on past that is cut, and the next chunk continues it
// after a lookback (chunk.h) found in the bases at hand. A chunk never
// spans two FILEs. A circular record's start reaches the chunk that ends it
// with that chunk: the chunker keeps it while it reads the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "chunk.h"
#include "../record/input_files.h"

// Where the chunker gets empty chunks, and what it asks of the rest of the
// run while it reads.
struct ChunkSupply {
    Chunk* (*take)(void* context);        // an empty chunk, waiting for one if need be
    bool (*output_failed)(void* context); // reading stops once the output has failed
    uint64_t (*proteins)(void* context);  // proteins written so far, for the progress display
    void* context;
};

struct Chunker {
    const RunSettings* settings = nullptr;
    const CodonPair* pairs = nullptr;
    size_t chunk_bases = WORK_CHUNK_BASES;
    bool done = false;
    Chunk* filling = nullptr; // the chunk being filled
    // The record cut at the end of the last chunk, which the next chunk
    // continues, and the lookback found for it.
    bool cut_record = false;
    bool cut_circular = false;
    std::string cut_name;
    std::string cut_id;
    Lookback cut_lookback = {};
    size_t cut_lookback_count = 0;
    std::unique_ptr<uint8_t[]> cut_lookback_bases; // LOOKBACK_LIMIT
    // The record being read: whether it is circular, and then its start.
    bool record_circular = false;
    RingStart record_ring;
    const uint8_t* pending = nullptr; // bases of the last event not yet in a chunk
    size_t pending_count = 0;
    // A thread is in next_chunk(); kept only for a check (assert) that the
    // caller's lock lets one thread in at a time.
    bool cutting = false;
};

// Prepares `chunker` to cut chunks of `chunk_bases` bases, reading `pairs`
// (the run's codon table) to find lookbacks. False when its memory cannot
// be had.
bool start_chunker(Chunker& chunker, const RunSettings& settings, const CodonPair pairs[CODON_CODE_COUNT],
                   size_t chunk_bases);

// Reads on until a chunk is ready and returns it, with `finishes` set; null
// once the input is done (input.status then tells whether it ended well). A
// chunk before a read error ends with its last record left open.
Chunk* next_chunk(Chunker& chunker, InputFiles& input, const ChunkSupply& supply);
