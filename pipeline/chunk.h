// A thread's chunk: a piece of the input, cut in input order, translated by
// one worker into memory of its own and written in input order (chunker.h,
// ordered_stage.h, ordered_writer.h, parallel_run.h).
//
// A chunk that begins inside a record carries the bases of the record just
// before it (its lookback). The worker translates them first and throws away
// what they close, which the chunk before has written: after them every frame
// is where one thread would have it at the chunk's first base. See
// find_lookback() for why that holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../core/codons.h"
#include "../input/sequence_reader.h"
#include "../record/record_batch.h"
#include "../record/record_names.h"
#include "../record/record_translation.h"
#include "../record/records.h"
#include "../record/ring_start.h"
#include "../record/run_state.h"

// Where a chunk is in its round through the threads. The ordered stage
// moves it on, under its lock, and checks each step (ordered_stage.cpp).
enum class ChunkStage : uint8_t {
    FREE,        // free to be filled again
    FILLING,     // taken by the chunker, not yet handed out
    TRANSLATING, // handed out: the worker that cut it translates it
    FINISHED,    // translated, waiting for every chunk before it to be written
};

// Bases of a chunk, not counting its lookback. Small enough that a chunk is
// still in the cache when its worker reads it: 4 Mi-base chunks cost a third
// more CPU time than these. Large enough that what each chunk costs besides
// its bases stays small: 256 Ki-base ones take 3% more CPU time.
constexpr size_t WORK_CHUNK_BASES = size_t{1} << 19;

// Output a chunk holds in memory: on a bacterial genome, 3.4 times what the
// default settings write for it, and still 1.4 times what -w 0 -l 1 writes.
// A worker whose chunk writes more waits until every chunk before it is
// written, then writes the rest straight out.
constexpr size_t CHUNK_OUTPUT_BYTES = size_t{1408} << 10;

// Coding sequences (--cds) a chunk holds in memory: about three bases for
// each residue that the text format writes once, so twice CHUNK_OUTPUT_BYTES.
constexpr size_t CHUNK_CDS_BYTES = 2 * CHUNK_OUTPUT_BYTES;

// The longest lookback: enough for every frame to hold a whole region of the
// longest length kept, or to show that it has none (see find_lookback()),
// after a run of unknown bases too short to be seen whole as a gap.
constexpr uint64_t LOOKBACK_LIMIT = 3 * (uint64_t{LONG_REGION_CAPACITY} + 2) + MAX_GAP;

// A chunk ends before a record start once its names or record starts reach
// these; a record's name and identifier take at most NAME_BYTES.
constexpr size_t CHUNK_NAME_BYTES = size_t{1} << 19;
constexpr size_t CHUNK_RECORDS = size_t{1} << 14;

// Where a worker starts translating before a chunk that begins inside a
// record, and which frames it then leaves out up to their next stop.
struct Lookback {
    uint64_t start;         // record position of the first base to translate
    uint8_t skipped_frames; // bit f set: frame f (0-5) is left out up to its next stop
};

// `count` bases of one record, at positions first_position onwards, end just
// before a cut; they start at the record's first base, or at the lookback
// start found for the cut before.
//
// Each frame's state at the cut depends only on its last stop before it, or
// on the last gap (`gap` or more unknown bases; 0: none) before it, whichever
// is later. A frame with a stop within LOOKBACK_LIMIT bases of the cut is
// rebuilt exactly by translating from that stop on; every frame is, from the
// last `gap` unknown bases of a gap. A frame with neither has had over
// LONG_REGION_CAPACITY residues without a stop (the limit is 3 times the
// capacity plus 6 bases and MAX_GAP, which a run of unknown bases cut by the
// limit may take, and a reverse frame, which holds its last stop's mark,
// fills one residue sooner), so one thread has found its region too long and
// is leaving it out: the worker leaves it out too, silently. Near the start
// of a record, translating from its first base rebuilds every frame.
Lookback find_lookback(const CodonPair pairs[CODON_CODE_COUNT], const uint8_t* bases, size_t count,
                       uint64_t first_position, uint32_t gap = 0);

// Bases per chunk: WORK_CHUNK_BASES, or the hidden ORFWEIGH_CHUNK_BASES from the
// environment (1 or more), with which tests cross many chunk edges on small
// inputs.
size_t chunk_bases();

struct RecordStart {
    size_t offset; // index in the chunk's bases of the record's first base
    size_t name;   // index in the chunk's names: the name, then the identifier
    bool circular;
};

// A piece of the input: bases and record starts of one FILE, and, when it
// begins inside a record, the lookback before its first base. Chunks are
// allocated once (chunk_memory.h) and used again and again.
struct Chunk {
    // Filled by the chunker.
    uint64_t number = 0; // place in input order, given when it is handed out
    const char* file = nullptr;
    bool continues = false;      // begins inside the record named at names[0], after its lookback
    bool continued_circular = false; // that record is circular
    bool has_ring = false;       // and ends in this chunk: `ring` holds its start
    RingStart ring;
    uint64_t lookback_start = 0; // record position of the lookback's first base
    size_t lookback = 0;         // lookback bases, just below bases()
    uint8_t skipped_frames = 0;
    size_t count = 0;            // bases of the chunk
    bool finishes = false;       // the chunk's last record ends with it
    std::vector<RecordStart> records;
    std::vector<char> names;
    uint8_t* storage = nullptr;   // LOOKBACK_LIMIT bases of lookback room, then the chunk's bases
    const void* user = nullptr;   // the worker that filled it last

    // Filled by the worker.
    char* output = nullptr; // CHUNK_OUTPUT_BYTES
    size_t output_used = 0;
    char* cds_output = nullptr;   // CHUNK_CDS_BYTES with --cds, else null
    size_t cds_used = 0;
    bool writes_directly = false; // an output went past its room, and both go straight out
    // Stretches left out that ended in the chunk, in order; and the first base
    // of each frame's stretch still being left out at its end (0: none;
    // STRETCH_BEGAN_BEFORE: one that began before the chunk).
    std::vector<LongStretch> stretches;
    uint64_t open_stretch_first[6] = {};
    uint64_t proteins = 0;
    uint64_t long_regions = 0;

    ChunkStage stage = ChunkStage::FREE; // changed by the ordered writer only

    uint8_t* bases() { return storage + LOOKBACK_LIMIT; }
    const uint8_t* bases() const { return storage + LOOKBACK_LIMIT; }
};

// Empties `chunk` for the bases of FILE `path`.
void start_chunk(Chunk& chunk, const char* path);

// Adds a record's name as written, then its identifier.
void add_chunk_names(Chunk& chunk, const char* name, const char* id);

// No more record starts fit: another one begins a new chunk.
bool chunk_full(const Chunk& chunk, size_t capacity);

// Translates `chunk` with `run`, whose sink must put its records into the
// chunk's output (the caller's drain), and `ring`, the worker's kept start
// of a circular record, and `batch`, the worker's batch of short records
// (null: each record alone). Notes in the chunk what the writer needs: the
// stretches left out, the proteins and the regions counted.
void translate_chunk(const RunSettings& settings, Run& run, RingStart& ring, RecordBatch* batch, Chunk& chunk);

// Tells on `stream` the stretches left out that ended in `chunk`, written
// next: one that began before the chunk takes its first base from the chunk
// that counted it, as `stretch_first` (the writer's, one per frame) carries
// it from chunk to chunk.
void tell_chunk_stretches(uint64_t stretch_first[6], const Chunk& chunk, FILE* stream);
