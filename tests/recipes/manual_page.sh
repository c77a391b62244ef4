#!/usr/bin/env bash
# Recipe "read the manual page before installing": `man ./orfweigh.1`. The page
# must format without a single groff warning, hold every section a reader
# looks for with each exit status of both modes, explain every option that
# --help lists, and its example output must be what the program writes, as
# must the README's.
# Usage: manual_page.sh PROGRAM
source "$(dirname "$0")/common.sh" "$1"
page=$source_dir/orfweigh.1

warnings=$(groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "groff warns: $warnings"
text=$(groff -man -Tascii -P-c -P-b -P-u "$page" 2>/dev/null)

for section in NAME SYNOPSIS DESCRIPTION OPTIONS INPUT OUTPUT QUESTIONS 'EXIT STATUS' EXAMPLES 'SEE ALSO'; do
    grep -qx "$section" <<<"$text" || fail "no section $section"
done
# The exit-status lists, a tag line per status at the section indent: the
# command line's, then the dialogue's.
statuses=$(sed -n '/^EXIT STATUS$/,/^EXAMPLES$/p' <<<"$text" | grep -oE '^ {7}[0-9]+ ' | tr -d ' ' | tr '\n' ' ')
[ "$statuses" = "0 1 3 4 0 1 2 3 4 " ] || fail "exit statuses listed: $statuses"
# Each of the eight questions is explained, in order.
questions=$(grep -oE '^ {7}[1-8]\. ' <<<"$text" | tr -d ' .' | tr '\n' ' ')
[ "$questions" = "1 2 3 4 5 6 7 8 " ] || fail "questions listed: $questions"

# Every long option of --help has its own entry in OPTIONS, with its short form.
options=$(sed -n '/^OPTIONS$/,/^INPUT$/p' <<<"$text")
help=$(orfweigh --help)
long_options=$(grep -oE -- '^ +-[a-zA-Z], --[a-z-]+' <<<"$help")
[ "$(wc -l <<<"$long_options")" -ge 12 ] || fail "--help lists only: $long_options"
while read -r pair; do
    grep -qE -- "^ {7}${pair}( |=|$)" <<<"$options" || fail "OPTIONS has no entry '$pair'"
done <<<"$long_options"

# The example output under OUTPUT is what the program writes for
# examples/contigs.fa: each "$ orfweigh ..." line is run in a copy of
# examples/, and its output compared with the lines below it at the same
# indent (the page shows tabs as runs of blanks).
cp "$source_dir/examples/contigs.fa" .
examples=0
while IFS= read -r command; do
    shown=$(sed -n '/^OUTPUT$/,/^QUESTIONS$/p' <<<"$text" |
        awk -v command="$command" '
            found == 1 && $0 != "" && substr($0, 1, 14) != "              " { found = 2 }
            found == 1 { print }
            found == 0 && $0 == command { found = 1 }')
    [ -n "$shown" ] || fail "no output shown for '$command'"
    written=$(bash -c "set -o pipefail; ${command#*\$ }") || fail "'$command' ended with status $?"
    diff -u <(sed -E 's/^ +//; s/[ \t]+/ /g' <<<"$shown") <(sed -E 's/[ \t]+/ /g' <<<"$written") >&2 ||
        fail "the page shows other output for '$command'"
    examples=$((examples + 1))
done < <(sed -n '/^OUTPUT$/,/^QUESTIONS$/p' <<<"$text" | grep -E '^ +\$ orfweigh ')
[ "$examples" -eq 3 ] || fail "$examples example commands under OUTPUT, expected one per format"

# So are the README's example records, a text record and the same protein in
# TSV and GFF3, with the default options.
readme_example=$(awk '/^A text record, then the same protein/ { found = 1; next }
                      found && /^```$/ { if (inside) exit; inside = 1; next }
                      inside { print }' "$source_dir/README.md")
[ "$(wc -l <<<"$readme_example")" -eq 5 ] || fail "README example: $readme_example"
text_record=$(sed -n 1,2p <<<"$readme_example")
orfweigh contigs.fa | grep -A 1 -xF -- "$(head -n 1 <<<"$text_record")" | cmp - <(echo "$text_record") ||
    fail "README: no text record '$text_record'"
orfweigh -f tsv contigs.fa | grep -qxF -- "$(sed -n 4p <<<"$readme_example")" || fail "README: TSV line not written"
orfweigh -f gff3 contigs.fa | grep -qxF -- "$(sed -n 5p <<<"$readme_example")" || fail "README: GFF3 line not written"
echo "manual page: ok"
