#!/usr/bin/env bash
# Recipe "Many genomes at once": one GFF3 file per genome, with GNU parallel
# and with xargs -P, exactly as the README shows them.
source "$(dirname "$0")/common.sh" "$1"
command -v parallel >/dev/null || fail "GNU parallel is missing (tests/deps installs it)"

mkdir genomes
write_lambda_fasta lambda.fa
gzip -c lambda.fa >genomes/lambda.fa.gz
gzip -c "$source_dir/examples/contigs.fa" >genomes/ecoli_contigs.fa.gz
# A truncated download among them.
gzip -c "$source_dir/examples/contigs.fa" | head -c 2000 >genomes/broken.fa.gz

run_parallel() {
    mkdir -p proteins
    parallel --plus orfweigh -q -f gff3 -o proteins/{/..}.gff3 {} ::: genomes/*.fa.gz
}
run_xargs() {
    printf '%s\0' genomes/*.fa.gz |
      xargs -0 -n 1 -P 2 sh -c 'orfweigh -q -f gff3 -o "proteins/$(basename "$1" .fa.gz).gff3" "$1"' _
}

# Each genome's features land in its own file, as a run on that genome alone
# writes them; the broken genome fails alone, leaves no file, and the runner
# says so in its status (parallel: one failed job; xargs: 123).
check_outputs() {
    [ "$(ls proteins | tr '\n' ' ')" = "ecoli_contigs.gff3 lambda.gff3 " ] || fail "proteins/ holds: $(ls proteins)"
    orfweigh -f gff3 lambda.fa | features /dev/stdin | cmp - <(features proteins/lambda.gff3) ||
        fail "proteins/lambda.gff3 differs from a run on lambda.fa"
    orfweigh -f gff3 "$source_dir/examples/contigs.fa" | features /dev/stdin | cmp - <(features proteins/ecoli_contigs.gff3) ||
        fail "proteins/ecoli_contigs.gff3 differs from a run on contigs.fa"
    [ "$(features proteins/lambda.gff3 | cut -f 1 | sort -u)" = NC_001416.1 ] || fail "lambda.gff3 names other records"
    rm -r proteins
}

{ expect_status 1 run_parallel; } 2>parallel.err
grep -q '^orfweigh: genomes/broken.fa.gz: ' parallel.err || fail "no message for the broken genome: $(cat parallel.err)"
check_outputs

mkdir -p proteins
{ expect_status 123 run_xargs; } 2>xargs.err
grep -q '^orfweigh: genomes/broken.fa.gz: ' xargs.err || fail "no message for the broken genome: $(cat xargs.err)"
check_outputs

# Without the broken genome both runners end with status 0.
rm genomes/broken.fa.gz
run_parallel
check_outputs
mkdir -p proteins
run_xargs
check_outputs
echo "many genomes recipe: ok"
