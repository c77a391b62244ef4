#!/usr/bin/env bash
# "When a run ends early": statuses 1, 3 and 4 as the README describes them,
# on a named output file.
source "$(dirname "$0")/common.sh" "$1"

cp "$source_dir/examples/contigs.fa" contigs.fa
echo 'an earlier result' >kept.gff3

# Status 1: a refused option; nothing is read or written. Weight 1000 is
# above the gram-positive table's bound.
{ expect_status 1 orfweigh -t gram-positive -w 1000 -o new.gff3 contigs.fa; } 2>refused.err
grep -qx "Try 'orfweigh --help'." refused.err || fail "status 1 without the pointer to --help"
[ ! -e new.gff3 ] || fail "a refused run created its output file"
# ... or an input file that cannot be opened.
{ expect_status 1 orfweigh -o kept.gff3 missing.fa; } 2>missing.err
grep -qx 'orfweigh: missing.fa: No such file or directory' missing.err || fail "message: $(cat missing.err)"
expect_file kept.gff3 $'an earlier result\n'

# Status 3: a record of 3,000,030 bases of CA repeat (no stop codon in any
# frame) between contigs. Its six frames are named on standard error with the
# record and the stretch's first and last base, cut by the record's end; that
# stretch is left out, and the other records give what they give without it.
{
    sed -n '1,/^>ecoli536_3 /p' contigs.fa | sed '$d'
    echo '>repeat of CA, 3000030 bases'
    (set +o pipefail; yes CA | head -n 1500015) | tr -d '\n' | fold -w 60
    echo
    sed -n '/^>ecoli536_3 /,$p' contigs.fa
} >long.fa
{ expect_status 3 orfweigh -f gff3 -o long.gff3 long.fa; } 2>long.err
for frame in 1 2 3 4 5 6; do
    first=$(( (frame - 1) % 3 + 1 ))
    last=$(( 3000030 - (3000030 - first + 1) % 3 ))
    grep -qxF "orfweigh: long.fa: record 'repeat': over 1000000 codons without a stop in frame $frame, bases $first to $last (cut there by the record's end); that stretch is left out" long.err ||
        fail "frame $frame of the long stretch is not named: $(cat long.err)"
done
# The six messages, then the run's summary line, which a log keeps too.
[ "$(wc -l <long.err)" -eq 7 ] || fail "other messages: $(cat long.err)"
tail -n 1 long.err | grep -qE '^orfweigh: 6 records \(0 circular\), 3017532 bases, [0-9]+ proteins written in ' ||
    fail "no summary line: $(tail -n 1 long.err)"
orfweigh -f gff3 contigs.fa | features /dev/stdin | cmp - <(features long.gff3) ||
    fail "the records around the long stretch gave other features"

# The dialogue holds 8000 codons: there the run stops at the repeat, with
# the records found before it.
printf 'long.fa dialogue.txt 0 1000 10 10 40 0\n' | { expect_status 3 orfweigh >dialogue.log 2>dialogue.err; }
grep -qx 'buffer overflow: a protein of over 8000 amino acids' dialogue.err ||
    fail "dialogue: $(cat dialogue.err)"
[ "$(grep -c '^>' dialogue.txt)" -gt 0 ] || fail "the dialogue lost the records before the repeat"

# Status 4: input that is not DNA where DNA is asked for (--input dna;
# by default proteins are read as proteins); kept.gff3 stays as it was.
printf '@read1\nACGTACGT\n+\nIIIIIIII\n' >reads.fq
printf '>protein\nMKLLVLGLPGAGKGTQAQFIMEKYGIPQISTGDMLRAAVKSGSELGK\n' >protein.fa
for input in reads.fq protein.fa; do
    { expect_status 4 orfweigh --input dna -f gff3 -o kept.gff3 "$input"; } 2>refused.err
    grep -q "^orfweigh: $input: " refused.err || fail "$input: message '$(cat refused.err)'"
    expect_file kept.gff3 $'an earlier result\n'
done
[ "$(ls | grep -c orfweigh)" -eq 0 ] || fail "temporary files left behind: $(ls)"
echo "early end: ok"
