#!/usr/bin/env bash
# Recipe "A Snakemake rule": the README's rule, taken from the README itself,
# run by Snakemake on two small gzip-compressed genomes with two cores; each
# output must hold what a direct run on its genome writes.
source "$(dirname "$0")/common.sh" "$1"
command -v snakemake >/dev/null || fail "snakemake is missing (tests/deps installs it)"

# No network and no user configuration: Snakemake's caches and settings go to
# the scratch folder.
export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"

# The rule: the python block under the README's "A Snakemake rule".
awk '/^### A Snakemake rule/ { section = 1; next }
     section && /^#/ { exit }
     section && /^```python$/ { block = 1; next }
     block && /^```$/ { exit }
     block { print }' "$source_dir/README.md" >Snakefile
grep -q '^rule secreted_proteins:' Snakefile || fail "no rule in the README: $(cat Snakefile)"

mkdir genomes
write_lambda_fasta lambda.fa
gzip -c lambda.fa >genomes/lambda.fa.gz
gzip -c "$source_dir/examples/contigs.fa" >genomes/ecoli_contigs.fa.gz

snakemake --cores 2 proteins/lambda.gff3 proteins/ecoli_contigs.gff3 >snakemake.log 2>&1 ||
    fail "snakemake ended with status $?: $(cat snakemake.log)"

for genome in lambda ecoli_contigs; do
    output=proteins/$genome.gff3
    [ -f "$output" ] || fail "$output was not written"
    [ "$(head -n 1 "$output")" = '##gff-version 3' ] || fail "$output: first line '$(head -n 1 "$output")'"
    sed -n 2p "$output" | grep -qF -- "orfweigh --quiet --format gff3 --output $output genomes/$genome.fa.gz" ||
        fail "$output does not record its command line: $(sed -n 2p "$output")"
    [ "$(features "$output" | wc -l)" -gt 10 ] || fail "$output: few features"
    orfweigh -f gff3 "genomes/$genome.fa.gz" | features /dev/stdin | cmp - <(features "$output") ||
        fail "$output differs from a direct run"
    [ ! -s "proteins/$genome.log" ] || fail "proteins/$genome.log: $(cat "proteins/$genome.log")"
done

# Done is done: a second run has nothing to do.
snakemake --cores 2 proteins/lambda.gff3 proteins/ecoli_contigs.gff3 >again.log 2>&1 ||
    fail "second run: $(cat again.log)"
grep -q 'Nothing to be done' again.log || fail "the second run did work again: $(cat again.log)"

# A 3 Mb repeat without a stop in any frame ends the run with status 3: the job is done, its
# output kept with every other feature, and its log names the stretch.
{
    cat "$source_dir/examples/contigs.fa"
    echo '>ca_repeat'
    (set +o pipefail; yes CACACACACACACACACACACACACACACACACACACACACACACACACACACACACACA | head -n 50001)
} | gzip -c >genomes/repeat.fa.gz
snakemake --cores 2 proteins/repeat.gff3 >repeat.log 2>&1 || fail "snakemake failed on status 3: $(cat repeat.log)"
features proteins/ecoli_contigs.gff3 | cmp - <(features proteins/repeat.gff3) ||
    fail "proteins/repeat.gff3 lost the contigs' features"
[ "$(grep -c "^orfweigh: genomes/repeat.fa.gz: record 'ca_repeat': over 1000000 codons" proteins/repeat.log)" -eq 6 ] ||
    fail "proteins/repeat.log: $(cat proteins/repeat.log)"

# A truncated genome fails its job: Snakemake ends with an error, keeps no
# output for it, and the log names the reason.
gzip -c "$source_dir/examples/contigs.fa" | head -c 2000 >genomes/broken.fa.gz
if snakemake --cores 2 proteins/broken.gff3 >broken.log 2>&1; then fail "snakemake succeeded on a broken genome"; fi
[ ! -e proteins/broken.gff3 ] || fail "proteins/broken.gff3 left behind"
grep -q '^orfweigh: genomes/broken.fa.gz: ' proteins/broken.log || fail "proteins/broken.log: $(cat proteins/broken.log)"
echo "Snakemake recipe: ok"
