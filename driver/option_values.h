// The values of the command line's options, read from their text: numbers,
// ranges and scores, and the names of tables, formats, strands, sequence
// kinds, amino acids and codons. Each gives false (or -1, 0, null) for a
// value it does not take; the caller says why.
#pragma once

#include <cstdint>

#include "../core/settings.h"
#include "../output/record_format.h"
#include "options.h"

// A whole decimal number from 0 to `largest`: digits only, no sign, no blanks.
bool parse_number(const char* text, uint64_t largest, uint64_t& value);
bool parse_uint32(const char* text, uint32_t& value);

// "MIN" or "MIN-MAX", whole numbers from 0 to 1000 with MIN <= MAX, as the
// core's range.
bool parse_core_range(const char* text, RunSettings& settings);

// A score in tenths from "-12.5", "40" or "40.": an optional '-', digits,
// and at most one decimal.
bool parse_score(const char* text, int32_t& tenths);

// Names are compared without regard to case: scripts write "GFF3" or
// "Gram-Negative" as often as the lowercase forms. A table is also its
// digit; -1, null or 0 for a name not known.
int table_of(const char* text);
const RecordFormat* format_of(const char* text);
uint8_t strands_of(const char* text); // bit 0 forward, bit 1 reverse
int kind_of(const char* text);        // a SequenceKind

// Letters of the twenty amino acids, either case, separated by nothing,
// commas or blanks: marked in settings.excluded.
bool parse_exclusions(const char* text, RunSettings& settings);

// Codons of A, C, G and T (U read as T), either case, separated by commas:
// "ATG,GTG,TTG". Sets their bits in `starts`.
bool parse_start_codons(const char* text, uint64_t& starts);

// The first of the `starts` codons that the genetic code of `residues` reads
// as a stop, or -1. A stop never starts a protein: such a list would give
// nothing, or fewer proteins than asked for, without saying why.
int first_stop_start(const char residues[64], uint64_t starts);
