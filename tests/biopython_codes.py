#!/usr/bin/python3
"""Prints every translation table that Biopython knows, one line each:
the NCBI number and the 64 residue letters in orfweigh's codon order (A, C, G,
T; first base slowest), '*' for a stop; or the number and "ambiguous" for a
table in which a stop codon also codes an amino acid; then the table's start
codons, sorted and separated by commas."""
from Bio.Data import CodonTable

for number, table in sorted(CodonTable.unambiguous_dna_by_id.items()):
    codons = [a + b + c for a in "ACGT" for b in "ACGT" for c in "ACGT"]
    if any(codon in table.forward_table for codon in table.stop_codons):
        print(number, "ambiguous", ",".join(sorted(table.start_codons)))
        continue
    # A codon that is neither an amino acid nor a stop shows as '?'.
    print(number, "".join(table.forward_table.get(codon, "*" if codon in table.stop_codons else "?")
                          for codon in codons), ",".join(sorted(table.start_codons)))
