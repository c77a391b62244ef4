// Protein input on the command line: each record is one protein, scanned
// as one region with the selection rule when it ends. Read on one thread:
// a proteome takes a fraction of a second.
#pragma once

#include "../record/input_files.h"
#include "../record/run_state.h"

// Reads `input`, whose records are protein, records through run.sink (in
// its protein format). A protein of more than LONG_REGION_LIMIT residues is
// told on standard error, counted in run.long_regions and left out, as a
// DNA stretch of so many codons without a stop is. Returns STATUS_NORMAL or
// the status to end with (its message printed).
int read_protein_inputs(const RunSettings& settings, Run& run, InputFiles& input);
