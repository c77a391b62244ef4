#!/usr/bin/env bash
# "When a run ends early": the statuses the README explains, and its advice for
# status 3 (run the parts before and after the long stretch on their own)
# followed step by step.
source "$(dirname "$0")/common.sh" "$1"

# Status 2: the decompression in the gzip recipe fails and delivers nothing.
printf '/dev/fd/3 missing_proteins.txt 0 1000 10 10 40 0\n' |
    { expect_status 2 orfweigh 3< <(zcat missing.fa.gz 2>/dev/null | grep -v '>') >/dev/null 2>missing.err; }
grep -qx 'Input file ended on first character!' missing.err || fail "status 2 without its message"

# Status 4: the output cannot be written, as on a full disk.
cp "$source_dir/examples/lambda_phage.txt" lambda.txt
printf 'lambda.txt /dev/full 0 1000 10 10 40 0\n' | { expect_status 4 orfweigh >/dev/null 2>full.err; }
grep -qx "Could not write output file '/dev/full': No space left on device" full.err || fail "status 4 without its message"

# Status 3: the lambda genome, 30,000 bases of CA repeat (no stop codon in any
# frame), then the worked gene, which begins at base 48,502 + 30,000 + 1.
lambda_bases=$(tr -cd 'ACGTacgt' <lambda.txt)
repeat=$(printf 'CA%.0s' $(seq 15000))
printf '%s\n%s\n%s\n' "$lambda_bases" "$repeat" "$WORKED_GENE" >genome.txt
gene_start=$((${#lambda_bases} + ${#repeat} + 1))
printf 'genome.txt genome_proteins.txt %s\n' "$WORKED_ANSWERS" |
    { expect_status 3 orfweigh >genome.log 2>genome.err; }
grep -q '^buffer overflow: a protein of over 8000 amino acids$' genome.err || fail "status 3 without its message"
grep -q '^> ' genome_proteins.txt || fail "the records written before the overflow are lost"
if grep -q 'MKLLLLLLLLLLLAVAGSA' genome_proteins.txt; then fail "the run went on past the overflow"; fi

# The advice: the last progress line tells where the run stopped.
stopped=$(grep -o '^Read [0-9]* bases' genome.log | tail -n 1 | tr -dc 0-9)
[ "$stopped" -gt "${#lambda_bases}" ] || fail "stopped at $stopped, before the repeat"
(   # as typed at a prompt: head ending early stops tr with SIGPIPE
    set +o pipefail
    tr -cd 'ACGTacgt' <genome.txt | head -c $((stopped - 25000)) >part1.txt
    tr -cd 'ACGTacgt' <genome.txt | tail -c +$((stopped + 1001)) >part2.txt
)
for part in part1 part2; do
    printf '%s.txt %s_proteins.txt %s\n' "$part" "$part" "$WORKED_ANSWERS" | orfweigh >/dev/null ||
        fail "$part ended with status $?"
done
# Part 2 finds the worked gene; its position plus the part's offset is the
# gene's first base in the whole genome.
header=$(grep -F -B 1 -x "$WORKED_PROTEIN" part2_proteins.txt | head -n 1)
[[ "$header" =~ ^'> '[1-3]' / '([0-9]+)' (20 amino acids long, weight 3578, from position 3)'$ ]] ||
    fail "part 2 lacks the worked gene: '$header'"
[ $((BASH_REMATCH[1] + stopped + 1000)) -eq "$gene_start" ] || fail "part 2 places the gene at ${BASH_REMATCH[1]}"
echo "early end advice: ok"
