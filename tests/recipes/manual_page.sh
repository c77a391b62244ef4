#!/usr/bin/env bash
# Recipe "read the manual page before installing": `man ./orfweigh.1`. The page
# must format without a single groff warning and hold every section a reader
# looks for, with each exit status the program can end with.
set -euo pipefail
page="$(cd "$(dirname "$0")/../.." && pwd)/orfweigh.1"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

warnings=$(groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "groff warns: $warnings"
text=$(groff -man -Tascii -P-c -P-b -P-u "$page" 2>/dev/null)

for section in NAME SYNOPSIS DESCRIPTION QUESTIONS INPUT OUTPUT 'EXIT STATUS' EXAMPLES 'SEE ALSO'; do
    grep -qx "$section" <<<"$text" || fail "no section $section"
done
# The exit-status list: a tag line per status, 0 to 4, at the section indent.
statuses=$(sed -n '/^EXIT STATUS$/,/^EXAMPLES$/p' <<<"$text" | grep -oE '^ {7}[0-9]+ ' | tr -d ' ' | tr '\n' ' ')
[ "$statuses" = "0 1 2 3 4 " ] || fail "exit statuses listed: $statuses"
# Each of the eight questions is explained, in order.
questions=$(grep -oE '^ {7}[1-8]\. ' <<<"$text" | tr -d ' .' | tr '\n' ' ')
[ "$questions" = "1 2 3 4 5 6 7 8 " ] || fail "questions listed: $questions"
echo "manual page: ok"
