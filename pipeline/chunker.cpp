#include "chunker.h"

#include <cassert>
#include <cstring>
#include <new>

namespace {

Chunk* take_chunk(const ChunkSupply& supply, const char* path)
{
    Chunk* chunk = supply.take(supply.context);
    start_chunk(*chunk, path);
    return chunk;
}

Chunk* finished(Chunk* chunk, bool finishes)
{
    chunk->finishes = finishes;
    return chunk;
}

// Ends the chunk being filled, if there is one; returns it or null.
Chunk* finish_filling(Chunker& chunker, bool finishes)
{
    Chunk* chunk = chunker.filling;
    chunker.filling = nullptr;
    return chunk != nullptr ? finished(chunk, finishes) : nullptr;
}

// The chunk is full and its record goes on: keeps the lookback found in it
// for the chunk that continues the record.
void cut_inside_record(Chunker& chunker, const Chunk& chunk)
{
    // The record's bases at hand: from its start in this chunk, or from this
    // chunk's own lookback.
    const uint8_t* record_bases;
    uint64_t first_position;
    const char* name;
    if (!chunk.records.empty()) {
        record_bases = chunk.bases() + chunk.records.back().offset;
        first_position = 1;
        name = chunk.names.data() + chunk.records.back().name;
        chunker.cut_circular = chunk.records.back().circular;
    } else {
        record_bases = chunk.bases() - chunk.lookback;
        first_position = chunk.lookback_start;
        name = chunk.names.data();
        chunker.cut_circular = chunk.continued_circular;
    }
    const size_t at_hand = static_cast<size_t>(chunk.bases() + chunk.count - record_bases);
    chunker.cut_lookback = find_lookback(chunker.pairs, record_bases, at_hand, first_position, chunker.settings->gap);
    const size_t skipped = static_cast<size_t>(chunker.cut_lookback.start - first_position);
    chunker.cut_lookback_count = at_hand - skipped;
    memcpy(chunker.cut_lookback_bases.get(), record_bases + skipped, chunker.cut_lookback_count);
    chunker.cut_name = name;
    chunker.cut_id = id_after(name);
    chunker.cut_record = true;
}

// Starts the chunk that continues the record cut at the last chunk's end.
Chunk* continue_record(Chunker& chunker, const ChunkSupply& supply, const char* path)
{
    Chunk* next = take_chunk(supply, path);
    next->continues = true;
    next->continued_circular = chunker.cut_circular;
    add_chunk_names(*next, chunker.cut_name.c_str(), chunker.cut_id.c_str());
    next->lookback_start = chunker.cut_lookback.start;
    next->lookback = chunker.cut_lookback_count;
    next->skipped_frames = chunker.cut_lookback.skipped_frames;
    memcpy(next->bases() - next->lookback, chunker.cut_lookback_bases.get(), next->lookback);
    chunker.cut_record = false;
    return next;
}

// The record being read ends: a chunk that continues it from an earlier one,
// and is circular, carries its start to the worker that ends it.
void end_continued_record(Chunker& chunker)
{
    Chunk* filling = chunker.filling;
    if (filling != nullptr && filling->continues && filling->records.empty() && filling->continued_circular) {
        filling->ring = chunker.record_ring;
        filling->has_ring = true;
    }
}

} // namespace

bool start_chunker(Chunker& chunker, const RunSettings& settings, const CodonPair pairs[CODON_CODE_COUNT],
                   size_t chunk_bases)
{
    chunker.settings = &settings;
    chunker.pairs = pairs;
    chunker.chunk_bases = chunk_bases;
    chunker.cut_lookback_bases.reset(new (std::nothrow) uint8_t[LOOKBACK_LIMIT]);
    return chunker.cut_lookback_bases != nullptr;
}

namespace {

Chunk* cut_chunk(Chunker& chunker, InputFiles& input, const ChunkSupply& supply)
{
    const size_t capacity = chunker.chunk_bases;
    for (;;) {
        if (chunker.done) return nullptr;
        const char* path = input_file(input);
        while (chunker.pending_count > 0) {
            // A record cut at a chunk's end goes on in the next chunk taken,
            // before anything else is read.
            assert(!chunker.cut_record || chunker.filling == nullptr);
            if (chunker.filling == nullptr && chunker.cut_record) {
                chunker.filling = continue_record(chunker, supply, path);
            } else if (chunker.filling == nullptr) {
                // The reader begins every record with its start; this is only for safety.
                chunker.filling = take_chunk(supply, path);
                chunker.filling->records.push_back(RecordStart{0, 0, chunker.record_circular});
                add_chunk_names(*chunker.filling, input.name, input.id);
            }
            Chunk& filling = *chunker.filling;
            // A chunk never spans two FILEs.
            assert(filling.file == path);
            if (filling.count == capacity) {
                chunker.filling = nullptr;
                cut_inside_record(chunker, filling);
                return finished(&filling, false);
            }
            const size_t room = capacity - filling.count;
            const size_t n = chunker.pending_count < room ? chunker.pending_count : room;
            memcpy(filling.bases() + filling.count, chunker.pending, n);
            filling.count += n;
            chunker.pending += n;
            chunker.pending_count -= n;
        }
        // Nothing more is read while a cut record waits for its next chunk.
        assert(!chunker.cut_record);
        // A failed output ends the reading before the next FILE is opened.
        if (!input.open && supply.output_failed(supply.context)) {
            chunker.done = true;
            return finish_filling(chunker, false);
        }
        // Bases go straight into the chunk being filled where they fit.
        Chunk* filling = chunker.filling;
        input.reader.out = filling != nullptr ? filling->bases() + filling->count : nullptr;
        input.reader.out_room = filling != nullptr ? capacity - filling->count : 0;
        const uint8_t* bases = nullptr;
        size_t count = 0;
        switch (next_input(input, &bases, &count)) {
        case INPUT_BASES:
            if (chunker.record_circular && !chunker.record_ring.complete)
                keep_ring_start(chunker.record_ring, chunker.pairs, chunker.settings->gap, bases, count);
            if (filling != nullptr && bases == filling->bases() + filling->count) {
                filling->count += count;
                // The reader kept to the room it was given: past a chunk's
                // bases lies its output room.
                assert(filling->count <= capacity);
            } else {
                chunker.pending = bases;
                chunker.pending_count = count;
            }
            // Counting the bytes read and the proteins written takes locks:
            // only for a line shown.
            if (input.progress->shown)
                update_progress(*input.progress, input.bases_done, supply.proteins(supply.context),
                                input_bytes_consumed(input));
            if (supply.output_failed(supply.context)) {
                // The output reports it.
                chunker.pending_count = 0;
                stop_input(input);
                chunker.done = true;
            }
            break;
        case INPUT_RECORD: {
            end_continued_record(chunker);
            chunker.record_circular = input.circular;
            clear_ring_start(chunker.record_ring);
            Chunk* full = nullptr;
            if (filling != nullptr && chunk_full(*filling, capacity)) {
                full = filling;
                chunker.filling = nullptr;
            }
            // (the FILE may have just been opened)
            if (chunker.filling == nullptr) chunker.filling = take_chunk(supply, input_file(input));
            identify_input_record(input);
            chunker.filling->records.push_back(
                RecordStart{chunker.filling->count, chunker.filling->names.size(), chunker.record_circular});
            add_chunk_names(*chunker.filling, input.name, input.id);
            // The record starts in a chunk of its own FILE.
            assert(chunker.filling->file == input_file(input));
            if (full != nullptr) return finished(full, true);
            break;
        }
        case INPUT_FILE_END:
            end_continued_record(chunker);
            if (Chunk* last = finish_filling(chunker, true); last != nullptr) return last;
            break;
        case INPUT_DONE:
        case INPUT_FAILED:
            // After a read error, what was read before it is written, its
            // last record left open, as on one thread.
            chunker.done = true;
            return finish_filling(chunker, false);
        }
    }
}

} // namespace

Chunk* next_chunk(Chunker& chunker, InputFiles& input, const ChunkSupply& supply)
{
    // One thread cuts at a time: the caller holds the input's lock.
    assert(!chunker.cutting);
    chunker.cutting = true;
    Chunk* chunk = cut_chunk(chunker, input, supply);
    chunker.cutting = false;
    // The chunk handed back leaves the chunker, holding no more than a
    // chunk's bases. Its last record ends with it, or is cut and goes on in
    // the next chunk (the chunk is then full), unless the reading has ended.
    assert(chunk == nullptr ||
           (chunk != chunker.filling && chunk->count <= chunker.chunk_bases &&
            (chunker.done || chunk->finishes != chunker.cut_record) &&
            (!chunker.cut_record || chunk->count == chunker.chunk_bases)));
    return chunk;
}
