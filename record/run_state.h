// The state of one run, put together from the layers' own parts: the
// translation hands closed regions to the selection, which hands proteins to
// the record sink.
//
// A Run is large (the frames and the window scratch hold the longest region
// the command line scans), so it is never put on the stack: main owns one
// static instance and each worker of a threaded run has one from new_run();
// only the pages a run touches take memory.
#pragma once

#include <cstdint>
#include <cstdio>

#include "../output/record_format.h"
#include "../select/region_scanner.h"
#include "../translate/frame_buffers.h"

// What a run is made from: the dialogue's and the command line's runs, each
// worker's (the command line's, with a drain instead of an output), the
// tests' and the fuzz targets'. Everything else in a new run starts at zero.
struct RunConfig {
    char residues[64];       // the genetic code: a residue letter per codon
    uint64_t starts;         // the start codons read as M (genetic_code.h)
    bool true_positions;     // the command line's positions (the dialogue's are its own)
    bool open_regions_wait;  // the command line's regions open at a record's end
    const RecordFormat* format;
    FILE* output;            // where full record buffers go, unless `drain` is set
    int (*drain)(void* context, const char* bytes, size_t size);
    void* drain_context;
    bool gather_records;     // records reach the output a buffer at a time
};

// The dialogue's: the standard code, ATG, its own positions and format.
RunConfig dialogue_config(FILE* output, bool gather_records);

struct Run {
    Translation translation;
    Selection selection;
    RecordSink sink;
    RecordSink cds; // the coding sequences' sink with --cds (sink.cds then points to it)
    uint64_t long_regions; // stretches left out for outgrowing their frame (command line)
    RunConfig config; // what it was made from
};

// Makes `run` ready to translate as `config` says: the layers' parts tied
// together, the codon table filled, the sink set and emptied, no coding
// sequences. `run` must have been zeroed once (a static, or new_run()).
void configure_run(Run& run, const RunConfig& config);

// A run of its own, zeroed (its pages untouched until used) and configured;
// null without memory. free_run() frees it.
Run* new_run(const RunConfig& config);
void free_run(Run* run);
