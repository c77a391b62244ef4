// The command-line mode: options, FASTA and compressed input, one result per
// record, text, tsv or gff3 output.
#pragma once

#include "run_state.h"

// Parses the options, reads every FILE and writes the records. Returns the
// exit status.
int run_command_line(int argc, char** argv, RunSettings& settings, Run& run);
