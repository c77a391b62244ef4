/*
 * Sets up runs: dialogue_config fills the dialogue's preset, and configure_run ties a Run's
 * translation, selection and sink together and resets them. new_run and free_run place a Run on
 * the heap.
 */
#include "run_state.h"

#include <cstdlib>
#include <cstring>

#include "../translate/genetic_code.h"

RunConfig dialogue_config(FILE* output, bool gather_records)
{
    RunConfig config{};
    memcpy(config.residues, CODON_RESIDUE, sizeof config.residues);
    config.starts = ATG_START;
    config.true_positions = false;
    config.open_regions_wait = false;
    config.format = &DIALOGUE_RECORDS;
    config.output = output;
    config.gather_records = gather_records;
    return config;
}

void configure_run(Run& run, const RunConfig& config)
{
    run.config = config;
    // These pointers point into this same Run, so a copy of it would still point at the original's
    // parts.
    run.translation.selection = &run.selection;
    run.selection.sink = &run.sink;
    fill_codon_pairs(config.residues, config.starts, run.translation.codon_pairs);
    derive_codon_meaning(run.translation);
    run.translation.true_positions = config.true_positions;
    run.translation.open_regions_wait = config.open_regions_wait;
    run.long_regions = 0;
    RecordSink& sink = run.sink;
    // When a drain is given, output is left null, so record bytes go only to the drain.
    sink.output = config.drain != nullptr ? nullptr : config.output;
    sink.drain = config.drain;
    sink.drain_context = config.drain_context;
    sink.format = config.format;
    sink.output_error = 0;
    sink.gather_records = config.gather_records;
    // The sink's per-record state and counters are reset, so a reconfigured run starts with no
    // record, no coding sequences and an empty buffer.
    sink.record_name = sink.record_id = nullptr;
    sink.proteins_written = 0;
    sink.ring_length = 0;
    sink.cds = nullptr;
    sink.history = nullptr;
    sink.buffer.used = 0;
}

Run* new_run(const RunConfig& config)
{
    // calloc takes a block this large straight from the kernel, zeroed and
    // untouched.
    Run* run = static_cast<Run*>(calloc(1, sizeof(Run)));
    // Configuring only on success; the null is handed back to the caller.
    if (run != nullptr) configure_run(*run, config);
    return run;
}

// free accepts null, so freeing a failed new_run is harmless.
void free_run(Run* run) { free(run); }
