#!/usr/bin/env bash
# Recipe "Coding sequences of the hits": bedtools getfasta -s on the GFF3
# gives each hit's bases, reverse complemented on the - strand; each must
# translate to the hit's protein (its start codon as M), on both strands and
# with GTG and TTG starts too.
source "$(dirname "$0")/common.sh" "$1"
command -v bedtools >/dev/null || fail "bedtools is missing (tests/deps installs it)"

cp "$source_dir/examples/contigs.fa" genome.fa

# The README's two commands, and the same hits with more start codons.
orfweigh -f gff3 -o hits.gff3 genome.fa
awk -F '\t' '$3 == "CDS"' hits.gff3 | bedtools getfasta -s -fi genome.fa -bed stdin >hits_cds.fa
orfweigh -f gff3 --starts ATG,GTG,TTG -o more.gff3 genome.fa
awk -F '\t' '$3 == "CDS"' more.gff3 | bedtools getfasta -s -fi genome.fa -bed stdin >more_cds.fa

for run in "hits|" "more|--starts ATG,GTG,TTG"; do
    name=${run%%|*}
    orfweigh -f tsv ${run#*|} genome.fa >"$name.tsv"
    /usr/bin/python3 - "$name.tsv" "${name}_cds.fa" <<'PYTHON' || fail "$name: coding sequences do not give the proteins"
import sys
from Bio import SeqIO
from Bio.Seq import Seq
lines = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
rows = [dict(zip(lines[0], line)) for line in lines[1:]]
sequences = list(SeqIO.parse(sys.argv[2], "fasta"))
assert len(rows) == len(sequences) > 10, (len(rows), len(sequences))
codons = set()
for row, sequence in zip(rows, sequences):
    record, strand, start, end, protein = row["record"], row["strand"], int(row["start"]), int(row["end"]), row["protein"]
    # bedtools names each sequence NAME:START-END(STRAND), START counted from 0.
    assert sequence.id == f"{record}:{start - 1}-{end}({strand})", (sequence.id, row)
    bases = str(sequence.seq).upper()
    assert bases[:3] == row["start_codon"], (bases[:3], row)
    # orfweigh reads any codon with a letter other than A, C, G, T as X.
    inner = "".join(str(Seq(bases[at:at + 3]).translate()) if set(bases[at:at + 3]) <= set("ACGT") else "X"
                    for at in range(3, len(bases), 3))
    assert "M" + inner == protein, row
    codons.add(bases[:3])
assert len(codons) == (1 if "hits" in sys.argv[1] else 3), codons
PYTHON
done
