/*
 * Sends each record either into the batch of short records or through the lone RecordState in
 * `records.alone`, choosing at begin_record and switching from batch to alone when a record
 * outgrows the batch. Whenever a record is started alone, what the batch already holds is
 * translated first. Whether bases and the end go to the batch depends only on the batch's
 * gathering flag, not on how the record began.
 */
#include "records.h"

namespace {

// With no batch this is false, so every record takes the alone path.
bool gathering(const Records& records) { return records.batch != nullptr && records.batch->gathering; }

} // namespace

void begin_record(const RunSettings& settings, Run& run, Records& records, const char* name, const char* id,
                  bool circular, bool may_gather)
{
    // A circular record never joins the batch, even when `may_gather` is set.
    if (records.batch != nullptr && may_gather && !circular) {
        begin_batched_record(settings, run, *records.batch, name, id);
        return;
    }
    translate_gathered(settings, run, records);
    start_record(run, records.alone, name, id, circular);
}

void add_record_bases(const RunSettings& settings, Run& run, Records& records, const uint8_t* bases, size_t count)
{
    if (gathering(records)) {
        if (gather_record_bases(settings, run, *records.batch, bases, count)) return;
        // Too long for the batch: the records before it are translated, and
        // it goes on alone with its bases so far.
        unbatch_record(settings, run, *records.batch, records.alone);
    }
    translate_record_bases(settings, run, records.alone, bases, count);
}

void end_record(const RunSettings& settings, Run& run, Records& records)
{
    // A gathered record is only marked ended here; its frames are closed when the batch is
    // translated.
    if (gathering(records))
        end_batched_record(*records.batch);
    else
        finish_record(settings, run, records.alone);
}

void translate_gathered(const RunSettings& settings, Run& run, Records& records)
{
    if (records.batch != nullptr) translate_batched_records(settings, run, *records.batch);
}

void stop_records(const RunSettings& settings, Run& run, Records& records)
{
    // The record being gathered is moved out and goes on alone, but finish_record is never called
    // for it.
    if (gathering(records)) unbatch_record(settings, run, *records.batch, records.alone);
    translate_gathered(settings, run, records);
}
