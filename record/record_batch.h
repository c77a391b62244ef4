// Short records translated side by side (translate_record_batch()): the
// cost of a record's ends, which dominates on draft assemblies of many short
// contigs, is paid once per batch instead of once per record.
//
// A linear record is gathered into the batch while it is shorter than
// BATCH_RECORD_LIMIT and, where runs of unknown bases can be gaps, has no
// unknown base; the batch is translated when it is full or a record that
// cannot join it comes. Its proteins come out as if each record had been
// translated alone, in the same order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../translate/region_tracker.h"
#include "record_names.h"
#include "record_translation.h"
#include "run_state.h"

constexpr uint32_t BATCH_RECORD_LIMIT = 8192;
constexpr uint32_t BATCH_RECORDS = SPAN_BASES / 3; // each record takes at least three indices
constexpr size_t BATCH_NAME_BYTES = 16 * NAME_BYTES;

// Bases written after a record whole, some past the next one's start (which
// its own bases overwrite): the 3 to 5 between records, with room to spare.
constexpr uint32_t BATCH_SPARE_BASES = 5;

struct RecordBatch {
    alignas(64) uint8_t bases[SPAN_BASES + BATCH_SPARE_BASES];
    BatchedRecord records[BATCH_RECORDS];
    uint32_t name_at[BATCH_RECORDS]; // each record's name in `names`, its identifier after it
    char names[BATCH_NAME_BYTES];
    uint32_t count = 0;      // records gathered whole
    uint32_t names_used = 0;
    bool gathering = false;  // records[count] is being gathered
};

// Whether records are batched under `settings`.
bool batching_applies(const RunSettings& settings);

// Begins to gather a linear record named `name`, `id` in identifiers; a
// batch without room for it is translated first.
void begin_batched_record(const RunSettings& settings, Run& run, RecordBatch& batch, const char* name, const char* id);

// Adds bases of the record being gathered. False when the record can no
// longer join the batch: the bases are not added, and unbatch_record() must
// take the record over.
bool gather_record_bases(const RunSettings& settings, Run& run, RecordBatch& batch, const uint8_t* bases,
                         size_t count);

// The record being gathered is whole. The bases after it are read as
// codons, whose marks the batch replaces: any known base will do there (an
// unknown one would send the whole span down the slower way of coding).
inline void end_batched_record(RecordBatch& batch)
{
    if (!batch.gathering) return;
    batch.gathering = false;
    const BatchedRecord& gathered = batch.records[batch.count++];
    memset(batch.bases + gathered.offset + gathered.length, BASE_A, BATCH_SPARE_BASES);
}

// Translates the records gathered whole; one being gathered stays.
void translate_batched_records(const RunSettings& settings, Run& run, RecordBatch& batch);

// The record being gathered goes on alone: the records before it are
// translated, and it is started on `record` with its bases so far.
void unbatch_record(const RunSettings& settings, Run& run, RecordBatch& batch, RecordState& record);
