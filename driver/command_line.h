// The command-line mode: options, FASTA and compressed input, one result per
// record, text, tsv or gff3 output.
#pragma once

#include "../record/input_files.h"
#include "../record/run_state.h"

// Parses the options, reads every FILE and writes the records. Returns the
// exit status.
int run_command_line(int argc, char** argv, RunSettings& settings, Run& run);

// Reads `input` on this thread, records through run.sink. Returns
// STATUS_NORMAL or the status to end with (its message printed).
int read_inputs(const RunSettings& settings, Run& run, InputFiles& input);
