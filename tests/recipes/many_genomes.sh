#!/usr/bin/env bash
# Recipe "Many genomes at once": one GFF3 file and one log per genome, with
# GNU parallel and with xargs -P, exactly as the README shows them.
source "$(dirname "$0")/common.sh" "$1"
command -v parallel >/dev/null || fail "GNU parallel is missing (tests/deps installs it)"

# The two commands, taken from the README's "Many genomes at once".
awk '/^### Many genomes at once/ { section = 1; next }
     section && /^#/ { exit }
     section && /^```sh$/ { block = 1; next }
     block && /^```$/ { block = 0; print "#"; next }
     block { print }' "$source_dir/README.md" >recipes.txt
parallel_command=$(awk '/^parallel /' recipes.txt)
xargs_command=$(awk '/^printf / { on = 1 } on && /^#$/ { exit } on { print }' recipes.txt)
[ -n "$parallel_command" ] && [ -n "$xargs_command" ] || fail "no recipes in the README: $(cat recipes.txt)"

mkdir genomes
write_lambda_fasta lambda.fa
gzip -c lambda.fa >genomes/lambda.fa.gz
gzip -c "$source_dir/examples/contigs.fa" >genomes/ecoli_contigs.fa.gz
# A truncated download among them.
gzip -c "$source_dir/examples/contigs.fa" | head -c 2000 >genomes/broken.fa.gz
# And an assembly with a 3 Mb repeat without a stop in any frame: status 3,
# which is no failure.
{
    cat "$source_dir/examples/contigs.fa"
    echo '>ca_repeat'
    (set +o pipefail; yes CACACACACACACACACACACACACACACACACACACACACACACACACACACACACACA | head -n 50001)
} | gzip -c >genomes/repeat.fa.gz

run_parallel() {
    mkdir -p proteins
    eval "$parallel_command"
}
run_xargs() {
    mkdir -p proteins
    eval "$xargs_command"
}

# Each genome's features land in its own file, as a run on that genome alone
# writes them; the repeat genome's output is kept with its log naming the
# stretch; the broken genome fails alone, leaves no GFF3 file, its log says
# why, and the runner says so in its status (parallel: one failed job;
# xargs: 123).
check_outputs() {
    [ "$(ls proteins/*.gff3 | tr '\n' ' ')" = "proteins/ecoli_contigs.gff3 proteins/lambda.gff3 proteins/repeat.gff3 " ] ||
        fail "proteins/ holds: $(ls proteins)"
    orfweigh -f gff3 lambda.fa | features /dev/stdin | cmp - <(features proteins/lambda.gff3) ||
        fail "proteins/lambda.gff3 differs from a run on lambda.fa"
    orfweigh -f gff3 "$source_dir/examples/contigs.fa" | features /dev/stdin | cmp - <(features proteins/ecoli_contigs.gff3) ||
        fail "proteins/ecoli_contigs.gff3 differs from a run on contigs.fa"
    features proteins/ecoli_contigs.gff3 | cmp - <(features proteins/repeat.gff3) ||
        fail "proteins/repeat.gff3 lost the contigs' features"
    [ "$(features proteins/lambda.gff3 | cut -f 1 | sort -u)" = NC_001416.1 ] || fail "lambda.gff3 names other records"
    [ ! -s proteins/lambda.log ] || fail "proteins/lambda.log: $(cat proteins/lambda.log)"
    [ "$(grep -c "^orfweigh: genomes/repeat.fa.gz: record 'ca_repeat': over 1000000 codons" proteins/repeat.log)" -eq 6 ] ||
        fail "proteins/repeat.log: $(cat proteins/repeat.log)"
    if [ -e genomes/broken.fa.gz ]; then
        grep -q '^orfweigh: genomes/broken.fa.gz: ' proteins/broken.log || fail "proteins/broken.log: $(cat proteins/broken.log)"
    fi
    rm -r proteins
}

expect_status 1 run_parallel
check_outputs
expect_status 123 run_xargs
check_outputs

# Without the broken genome both runners end with status 0.
rm genomes/broken.fa.gz
run_parallel
check_outputs
run_xargs
check_outputs
echo "many genomes recipe: ok"
