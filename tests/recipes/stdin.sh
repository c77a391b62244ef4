#!/usr/bin/env bash
# The dialogue as the README and the manual page show it: the answers on
# standard input, the sequence after them on /dev/stdin, a gzip-compressed
# input, and the typical answers for each table.
source "$(dirname "$0")/common.sh" "$1"

mkdir examples
cp "$source_dir/examples/lambda_phage.txt" examples/
expected=$source_dir/examples/lambda_phage.expected.txt
bases=$(tr -cd 'ACGTacgt' <examples/lambda_phage.txt | wc -c)
summary="Done! $bases bases read, $(grep -c '^>' "$expected") proteins written."

# The README's run.
printf 'examples/lambda_phage.txt lambda_proteins.txt 0 1000 10 10 40 0\n' | orfweigh >lambda.log
cmp lambda_proteins.txt "$expected" || fail "the README's run wrote other records"
[ "$(tail -n 1 lambda.log)" = "$summary" ] || fail "lambda.log ends in '$(tail -n 1 lambda.log)'"

# The manual page's: the sequence follows the answers on standard input.
{
    echo '/dev/stdin piped_proteins.txt 0 1000 10 10 40 0'
    cat examples/lambda_phage.txt
} | orfweigh >piped.log
cmp piped_proteins.txt "$expected" || fail "the sequence after the answers gave other records"
[ "$(tail -n 1 piped.log)" = "$summary" ] || fail "piped.log ends in '$(tail -n 1 piped.log)'"

# A gzip-compressed input file is decompressed.
gzip -c examples/lambda_phage.txt >lambda.txt.gz
printf 'lambda.txt.gz gzip_proteins.txt 0 1000 10 10 40 0\n' | orfweigh >gzip.log
cmp gzip_proteins.txt "$expected" || fail "the compressed input gave other records"

# Typical answers for the bacterial tables: weight 1000 is refused with the
# gram-positive table and finds next to nothing with the gram-negative one;
# 270 and 130 find about as many proteins as 1000 with the eukaryotic table,
# the same that the command line's selection rule alone (--plain) finds with
# its default weights for those tables.
proteins() { # records (text or the dialogue's) -> their proteins, sorted
    awk '/^>/ { if (p != "") print p; p = ""; next } { p = p $0 } END { if (p != "") print p }' "$1" | sort
}
typical=$(grep -c '^>' "$expected")
printf 'examples/lambda_phage.txt refused.txt 2 1000 10 10 40 0\n' | { expect_status 1 orfweigh >/dev/null 2>&1; }
printf 'examples/lambda_phage.txt table1_1000.txt 1 1000 10 10 40 0\n' | orfweigh >/dev/null
[ "$(grep -c '^>' table1_1000.txt)" -lt $((typical / 10)) ] || fail "weight 1000 with table 1 finds many proteins"
for answers in '1 270' '2 130'; do
    table=${answers% *}
    name=$([ "$table" = 1 ] && echo gram-negative || echo gram-positive)
    printf 'examples/lambda_phage.txt table%s.txt %s 10 10 40 0\n' "$table" "$answers" | orfweigh >/dev/null
    orfweigh --plain -t "$name" -o "$name.txt" examples/lambda_phage.txt
    found=$(grep -c '^>' "table$table.txt" || true)
    [ "$((found * 10))" -gt "$((typical * 9))" ] && [ "$((found * 10))" -lt "$((typical * 11))" ] ||
        fail "answers $answers find $found proteins, against $typical with the eukaryotic table"
    diff <(proteins "table$table.txt") <(proteins "$name.txt") >&2 ||
        fail "answers $answers and 'orfweigh --plain -t $name' find other proteins"
done
echo "dialogue recipes: ok"
