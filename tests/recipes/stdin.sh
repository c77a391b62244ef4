#!/usr/bin/env bash
# Recipe "Answers on standard input": the answers on one line through printf,
# one per line in a here-document, and in a file, as the README shows them.
source "$(dirname "$0")/common.sh" "$1"

echo "$WORKED_GENE" >worked.txt
read -r table weight slides distance length exclusions <<<"$WORKED_ANSWERS"

# The three ways of feeding answers give the same worked-example record.
printf 'worked.txt by_printf.txt %s\n' "$WORKED_ANSWERS" | orfweigh >printf.log
orfweigh >here_document.log <<END
worked.txt
by_here_document.txt
$table
$weight
$slides
$distance
$length
$exclusions
END
printf 'worked.txt\nby_file.txt\n%s\n' "$WORKED_ANSWERS" | tr ' ' '\n' >answers.txt
orfweigh <answers.txt >file.log || fail "orfweigh ended with status $?"
for way in printf here_document file; do
    expect_file "by_$way.txt" "$FORWARD_RECORD"
    [ "$(tail -n 1 "$way.log")" = "Done! 60 bases read, 1 proteins written." ] || fail "$way.log: wrong summary"
done

# The README's lambda phage run: the summary counts every A, C, G and T of
# the file and every record written.
mkdir examples
cp "$source_dir/examples/lambda_phage.txt" examples/
printf 'examples/lambda_phage.txt lambda_proteins.txt 0 1000 10 10 40 0\n' |
    orfweigh >lambda.log
bases=$(tr -cd 'ACGTacgt' <examples/lambda_phage.txt | wc -c)
records=$(grep -c '^>' lambda_proteins.txt)
[ "$records" -gt 0 ] || fail "no lambda proteins written"
[ "$(tail -n 1 lambda.log)" = "Done! $bases bases read, $records proteins written." ] ||
    fail "lambda.log ends in '$(tail -n 1 lambda.log)'"

# A refused answer shows in the exit status the recipe checks.
expect_status 1 orfweigh < <(printf 'worked.txt refused.txt 7 0 1 10 1 0\n') >/dev/null 2>&1
echo "stdin recipes: ok"
