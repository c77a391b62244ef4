#!/usr/bin/env bash
# Recipe "Coding sequences of the hits": --cds beside the GFF3 gives each
# hit's bases, reverse complemented on the - strand; each must be named as its
# GFF3 CDS and translate to the hit's protein (its start codon as M), on both
# strands, with GTG and TTG starts too, and across the origin of a circular
# record. On linear records the bases are those bedtools cuts from the GFF3,
# which loses the hits that cross an origin, as the README says.
source "$(dirname "$0")/common.sh" "$1"
command -v bedtools >/dev/null || fail "bedtools is missing (tests/deps installs it)"

cp "$source_dir/examples/contigs.fa" genome.fa
gzip -c genome.fa >genome.fa.gz

# The README's command, the same hits with more start codons, and the
# records read as circular, every hit kept, on two threads; each with the
# TSV of its proteins.
orfweigh -f gff3 -o hits.gff3 --cds hits_cds.fa genome.fa.gz
for run in "hits|" "more|--starts ATG,GTG,TTG" "ring|--circular --plain -w 0 -l 1 -j 2"; do
    name=${run%%|*}
    [ "$name" = hits ] || orfweigh -f gff3 ${run#*|} -o "$name.gff3" --cds "${name}_cds.fa" genome.fa.gz
    orfweigh -f tsv ${run#*|} genome.fa.gz >"$name.tsv"
    /usr/bin/python3 - "$name" <<'PYTHON' || fail "$name: coding sequences do not give the proteins"
import sys
from urllib.parse import unquote
from Bio import SeqIO
from Bio.Seq import Seq
name = sys.argv[1]
gff3 = [line.rstrip("\n").split("\t") for line in open(name + ".gff3") if not line.startswith("#")]
lengths = {line[0]: int(line[4]) for line in gff3 if line[2] == "region"}
# The coding sequences come in the tsv's order; the GFF3 by start.
cds = {unquote(line[8].split(";")[0][3:]): line for line in gff3 if line[2] == "CDS"}
lines = [line.rstrip("\n").split("\t") for line in open(name + ".tsv")]
rows = [dict(zip(lines[0], line)) for line in lines[1:]]
sequences = list(SeqIO.parse(name + "_cds.fa", "fasta"))
assert len(cds) == len(rows) == len(sequences) > 10, (len(cds), len(rows), len(sequences))
codons, crossing = set(), 0
for row, sequence in zip(rows, sequences):
    line = cds[sequence.id]
    assert [line[3], line[4], line[6]] == [row["start"], row["end"], row["strand"]], (sequence.id, line, row)
    bases = str(sequence.seq)
    assert len(bases) == int(line[4]) - int(line[3]) + 1, line
    assert bases[:3] == row["start_codon"], (bases[:3], row)
    # orfweigh reads any codon with a letter other than A, C, G, T as X.
    inner = "".join(str(Seq(bases[at:at + 3]).translate()) if set(bases[at:at + 3]) <= set("ACGT") else "X"
                    for at in range(3, len(bases), 3))
    assert "M" + inner == row["protein"], row
    codons.add(bases[:3])
    crossing += int(line[4]) > lengths.get(line[0], int(line[4]))
assert len(codons) == (3 if name == "more" else 1), codons
assert (crossing > 0) == (name == "ring"), crossing
PYTHON
done

# bedtools cuts the same bases from the linear GFF3 (in its order, named
# otherwise and in the genome's case and letters, where --cds writes A, C, G,
# T and N).
awk -F '\t' '$3 == "CDS"' hits.gff3 | bedtools getfasta -s -fi genome.fa -bed stdin 2>/dev/null | grep -v '^>' |
    tr a-z A-Z | sed 's/[^ACGT]/N/g' | sort >cut.txt
/usr/bin/python3 -c '
import sys
from Bio import SeqIO
print("\n".join(sorted(str(r.seq) for r in SeqIO.parse("hits_cds.fa", "fasta"))))' | cmp - cut.txt ||
    fail "bedtools cuts other bases"
echo "coding sequences: ok"
