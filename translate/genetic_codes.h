// NCBI translation tables, selected by their NCBI number.
//
// Each table is filled into the program's own codon order (A = 0, C = 1,
// G = 2, T = 3; index 16 * first + 4 * second + third), the same layout as
// CODON_RESIDUE in genetic_code.h, with '*' for a stop codon.
#pragma once

#include <cstddef>

// Fills residues[0 .. 64) with the residue letter of every codon under NCBI
// translation table `ncbi_number`. Returns false, leaving residues untouched,
// for a number that names no table known here.
bool genetic_code_residues(int ncbi_number, char residues[64]);

// The table's short name, e.g. "Standard" or "Bacterial, Archaeal and Plant
// Plastid"; nullptr for an unknown number.
const char* genetic_code_name(int ncbi_number);

// The table's start codons, comma-separated ("TTG,CTG,ATG" for table 1), as
// NCBI lists them; nullptr for an unknown number.
const char* genetic_code_starts(int ncbi_number);

// Writes the known numbers as text for help and error messages, runs of three
// or more as a range: "1-6, 9-16, 21-26, 29, 30, 32, 33". Writes at most
// `size` bytes including the terminating zero and returns the length of the
// whole text, as snprintf does.
size_t genetic_code_numbers_text(char* text, size_t size);
