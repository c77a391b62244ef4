// The formats of protein input: each protein record is one region, ended
// by a '*' (its own, or one put at its end), and a hit is placed on it in
// residues: 1-based, the record's first residue being 1, the '*' no
// residue. Frame, strand and start codon mean nothing there: text leaves
// them out, tsv writes '.' in their columns.
#pragma once

#include "record_format.h"

// Text: the layout of TEXT_RECORDS without frame and strand, and the
// record's header words after the name (a gene caller's "# 337 # 2799 # 1
// # ID=1_1;...") at the end of the header line:
// ">NAME:1 1 (27 amino acids long, weight 1402, from position 5) # 337 # ...".
extern const RecordFormat PROTEIN_TEXT_RECORDS;
// Tsv: the columns of TSV_RECORDS; strand, frame and start_codon are '.',
// start and end the residues of the M and of the protein's last one.
extern const RecordFormat PROTEIN_TSV_RECORDS;
// GFF3: per hit, a ##sequence-region line for the protein (the record's
// identifier as seqid), then one signal_peptide feature from the M to the
// predicted cleavage site (the window's end where none is predicted).
extern const RecordFormat PROTEIN_GFF3_RECORDS;

// The protein input's format for `format`, one of the DNA formats above.
const RecordFormat* protein_format_of(const RecordFormat* format);
