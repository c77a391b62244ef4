// Records read one after another and translated as their kind asks, behind
// one interface for every reader (the command line's single thread, each
// worker's chunk): a linear record short enough joins a batch of short
// records (record_batch.h), any other goes alone (record_translation.h:
// gaps, circular records, long ones), and one that outgrows the batch while
// it is read goes on alone from where it is.
//
//   begin_record(name)  add_record_bases(...)*  end_record()   ... then
//   translate_gathered() once nothing more may join the batch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "record_batch.h"
#include "record_translation.h"
#include "ring_start.h"
#include "run_state.h"

struct Records {
    RecordState alone;            // the record being read alone; its `file` and stretch reports are the caller's
    RecordBatch* batch = nullptr; // short records gathered, or null: every record alone
};

// Starts a record named `name` (`id` in identifiers). It may join the batch
// when it is linear and `may_gather` (its bases will all come before its
// end); otherwise what the batch holds is translated first.
void begin_record(const RunSettings& settings, Run& run, Records& records, const char* name, const char* id,
                  bool circular, bool may_gather);

// The next bases of the record begun (codes 0-4).
void add_record_bases(const RunSettings& settings, Run& run, Records& records, const uint8_t* bases, size_t count);

// The record's end: it is closed (or, when gathered, waits in the batch).
void end_record(const RunSettings& settings, Run& run, Records& records);

// Translates the records gathered.
void translate_gathered(const RunSettings& settings, Run& run, Records& records);

// The input failed inside a record: what was read of it is translated, its
// end is not reached; then what the batch holds.
void stop_records(const RunSettings& settings, Run& run, Records& records);
