#!/usr/bin/env bash
# Recipe "Many genomes at once": one output file per genome, with GNU parallel
# and with xargs -P, as the README shows them.
source "$(dirname "$0")/common.sh" "$1"
command -v parallel >/dev/null || fail "GNU parallel is missing (tests/deps installs it)"

# The README's function, with the answers that write the worked-example
# protein in place of the README's.
find_secreted() {   # genomes/NAME.fa.gz -> proteins/NAME.txt, log in proteins/NAME.log
    local name
    name=$(basename "$1" .fa.gz)
    printf '/dev/fd/3 proteins/%s.txt 0 0 1 10 1 0\n' "$name" |
        orfweigh 3< <(zcat "$1" | grep -v '>') >"proteins/$name.log" 2>&1
}
export -f find_secreted

mkdir genomes
write_fasta_gz genomes/forward.fa.gz "$WORKED_GENE"
write_fasta_gz genomes/reverse.fa.gz "$(reverse_complement <<<"$WORKED_GENE")TTA"
write_fasta_gz genomes/empty.fa.gz ""

# Each genome's own record lands in its own file; the genome without bases
# fails alone (status 2), and the failure shows in the runner's status.
check_outputs() {
    expect_file proteins/forward.txt "$FORWARD_RECORD"
    expect_file proteins/reverse.txt "$REVERSE_RECORD"
    expect_file proteins/empty.txt ""
    grep -q 'Input file ended on first character!' proteins/empty.log || fail "empty.log lacks the message"
    rm -r proteins
}

mkdir -p proteins
expect_status 1 parallel find_secreted ::: genomes/*.fa.gz   # one failed job
check_outputs

mkdir -p proteins
printf '%s\0' genomes/*.fa.gz | { expect_status 123 xargs -0 -n 1 -P 2 bash -c 'find_secreted "$1"' _; }
check_outputs

# Without the failing genome both runners end with status 0.
rm genomes/empty.fa.gz
mkdir -p proteins
parallel find_secreted ::: genomes/*.fa.gz
printf '%s\0' genomes/*.fa.gz | xargs -0 -n 1 -P 2 bash -c 'find_secreted "$1"' _
expect_file proteins/forward.txt "$FORWARD_RECORD"
expect_file proteins/reverse.txt "$REVERSE_RECORD"
echo "many genomes recipe: ok"
