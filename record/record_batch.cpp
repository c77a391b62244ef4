/*
 * Gathers short linear records back to back in one base buffer, each name stored with its
 * identifier, and translates the whole ones with a single translate_record_batch call.
 * begin_batched_record opens a slot, gather_record_bases appends to it, and end_batched_record
 * closes it; a batch that would pass a limit is translated first. After each translation the
 * record still being gathered moves to offset 0, so no record is split across batches, and
 * unbatch_record carries it on through the per-record path.
 */
#include "record_batch.h"

#include <cstring>

#include "../translate/frame_buffers.h"

namespace {

// Context for enter_batched_record, which translate_record_batch calls back with each record's
// index.
struct BatchOwner {
    Run* run;
    const RecordBatch* batch;
};

// The proteins found next are record k's.
void enter_batched_record(void* context, uint32_t k)
{
    const BatchOwner& owner = *static_cast<const BatchOwner*>(context);
    // name_at gives the name; its identifier follows the name's terminating zero, which is what
    // id_after relies on.
    const char* name = owner.batch->names + owner.batch->name_at[k];
    owner.run->sink.record_name = name;
    owner.run->sink.record_id = id_after(name);
    if (owner.run->sink.format->record_end != nullptr)
        owner.run->sink.format->record_end(owner.run->sink, owner.batch->records[k].length, false);
}

// The record being gathered, if any, moves to the batch's start.
void move_gathered_to_start(RecordBatch& batch)
{
    // records[count] is the record being gathered, since count counts only whole records.
    const uint32_t k = batch.count;
    if (!batch.gathering) {
        batch.count = 0;
        batch.names_used = 0;
        return;
    }
    BatchedRecord& gathered = batch.records[k];
    memmove(batch.bases, batch.bases + gathered.offset, gathered.length);
    // The gathered record's name and identifier were stored last, so they run from name_at[k] up
    // to names_used.
    const uint32_t name_bytes = batch.names_used - batch.name_at[k];
    memmove(batch.names, batch.names + batch.name_at[k], name_bytes);
    batch.records[0] = BatchedRecord{0, gathered.length};
    batch.name_at[0] = 0;
    batch.names_used = name_bytes;
    batch.count = 0;
}

} // namespace

bool batching_applies(const RunSettings& settings) { return lazy_translation_applies(settings); }

void translate_batched_records(const RunSettings& settings, Run& run, RecordBatch& batch)
{
    if (batch.count > 0) {
        BatchOwner owner = {&run, &batch};
        translate_record_batch(settings, run.translation, batch.bases, batch.records, batch.count,
                               enter_batched_record, &owner);
    }
    move_gathered_to_start(batch);
}

void begin_batched_record(const RunSettings& settings, Run& run, RecordBatch& batch, const char* name, const char* id)
{
    const uint32_t k = batch.count;
    // Adding 5 reserves the BATCH_SPARE_BASES that end_batched_record writes after this record.
    const uint32_t offset = k == 0 ? 0 : batch_offset_after(batch.records[k - 1].offset, batch.records[k - 1].length);
    if (k == BATCH_RECORDS || offset + 5 > SPAN_BASES || batch.names_used + NAME_BYTES > BATCH_NAME_BYTES) {
        translate_batched_records(settings, run, batch);
        // With nothing being gathered, the flush leaves count and names_used at zero, so the retry
        // starts at offset 0.
        begin_batched_record(settings, run, batch, name, id);
        return;
    }
    batch.records[k] = BatchedRecord{offset, 0};
    batch.name_at[k] = batch.names_used;
    const size_t name_length = strlen(name) + 1, id_length = strlen(id) + 1;
    memcpy(batch.names + batch.names_used, name, name_length);
    memcpy(batch.names + batch.names_used + name_length, id, id_length);
    batch.names_used += static_cast<uint32_t>(name_length + id_length);
    batch.gathering = true;
}

bool gather_record_bases(const RunSettings& settings, Run& run, RecordBatch& batch, const uint8_t* bases,
                         size_t count)
{
    BatchedRecord& gathered = batch.records[batch.count];
    if (gathered.length + count >= BATCH_RECORD_LIMIT) return false;
    // A run of unknown bases may be a gap, which ends the frames as a
    // record's end does; such records are translated alone.
    if (settings.gap != 0 && memchr(bases, BASE_UNKNOWN, count) != nullptr) return false;
    // Only the whole records are translated here; this one moves to offset 0, and the retry reads
    // it afresh as records[0].
    if (batch_offset_after(gathered.offset, gathered.length + static_cast<uint32_t>(count)) > SPAN_BASES) {
        translate_batched_records(settings, run, batch);
        return gather_record_bases(settings, run, batch, bases, count);
    }
    memcpy(batch.bases + gathered.offset + gathered.length, bases, count);
    gathered.length += static_cast<uint32_t>(count);
    return true;
}

void unbatch_record(const RunSettings& settings, Run& run, RecordBatch& batch, RecordState& record)
{
    translate_batched_records(settings, run, batch);
    batch.gathering = false;
    // The name stays at the batch's start while the record is translated:
    // the batch gathers nothing until it ends.
    const char* name = batch.names;
    // begin_batched_record stored the identifier right after the name, and both now sit at the
    // batch's start.
    start_record(run, record, name, id_after(name), false);
    translate_record_bases(settings, run, record, batch.bases, batch.records[0].length);
}
