#!/usr/bin/env bash
# Recipe "A gzip-compressed FASTA genome": the file is given as it is, each
# record read on its own, the GFF3 indexed by tabix as it is; a truncated or corrupt file ends with status 4 and
# leaves an existing output as it was.
source "$(dirname "$0")/common.sh" "$1"

# A draft assembly as downloaded: the five E. coli contigs of examples/,
# compressed, beside the plain file.
cp "$source_dir/examples/contigs.fa" genome.fa
gzip -9 -c genome.fa >genome.fa.gz

# The README's two commands.
orfweigh genome.fa.gz >genome_proteins.txt
orfweigh -f gff3 -o genome.gff3 genome.fa.gz

# The compressed file gives what the plain one gives.
[ "$(grep -c '^>' genome_proteins.txt)" -gt 10 ] || fail "few proteins: $(grep -c '^>' genome_proteins.txt)"
orfweigh genome.fa | cmp - genome_proteins.txt || fail "the compressed genome gave other records"
orfweigh -f gff3 genome.fa | features /dev/stdin | cmp - <(features genome.gff3) ||
    fail "the compressed genome gave other features"

# Each record is read on its own: every feature lies on a record of the FASTA
# file, within its bases (the 2-base record ecoli536_4 holds none), and
# every record long enough has some.
expect_features_within genome.gff3 genome.fa
for record in ecoli536_1 ecoli536_2 ecoli536_3 ecoli536_5; do
    grep -q "^$record	" genome.gff3 || fail "no features on $record"
done
# The README's index: bgzip and tabix take the GFF3 as it is, and a region
# query gives that record's features.
bgzip -c genome.gff3 >indexed.gff3.gz
tabix -p gff indexed.gff3.gz || fail "tabix cannot index the GFF3"
tabix indexed.gff3.gz ecoli536_2 | cmp - <(grep "^ecoli536_2	" genome.gff3) || fail "tabix gives other features"
rm indexed.gff3.gz indexed.gff3.gz.tbi
# The records of the text file are named after them too, one name per protein.
[ "$(grep '^>' genome_proteins.txt | cut -d ' ' -f 1 | sort | uniq -d)" = "" ] || fail "two proteins share a name"
[ "$(grep '^>' genome_proteins.txt | cut -d ' ' -f 1 | sed 's/^>//; s/:.*//' | sort -u | tr '\n' ' ')" = \
    "ecoli536_1 ecoli536_2 ecoli536_3 ecoli536_5 " ] || fail "text records not named after their records"

# A truncated download and a corrupt one: status 4, a message naming the
# file, the existing genome.gff3 untouched and no partial file left behind.
cp genome.gff3 before.gff3
size=$(stat -c %s genome.fa.gz)
head -c $((size / 2)) genome.fa.gz >truncated.fa.gz
cp genome.fa.gz corrupt.fa.gz
printf 'orfweigh' | dd of=corrupt.fa.gz bs=1 seek=$((size / 2)) conv=notrunc status=none
for broken in truncated corrupt; do
    cp "$broken.fa.gz" genome.fa.gz
    { expect_status 4 orfweigh -f gff3 -o genome.gff3 genome.fa.gz; } 2>"$broken.err"
    grep -q '^orfweigh: genome.fa.gz: ' "$broken.err" || fail "$broken: message '$(cat "$broken.err")'"
    [ "$(wc -l <"$broken.err")" -eq 1 ] || fail "$broken: more than one line: $(cat "$broken.err")"
    cmp genome.gff3 before.gff3 || fail "$broken: genome.gff3 was changed"
done
grep -q 'unexpected end of file' truncated.err || fail "truncated: message '$(cat truncated.err)'"
[ "$(ls | tr '\n' ' ')" = "before.gff3 bin corrupt.err corrupt.fa.gz genome.fa genome.fa.gz genome.gff3 genome_proteins.txt truncated.err truncated.fa.gz " ] ||
    fail "unexpected files: $(ls)"
echo "gzip FASTA recipe: ok"
