# Sourced by the recipe scripts with the program's path as its argument.
# Runs the script in a scratch folder that is removed afterwards, puts the
# program on PATH as `orfweigh` so that recipes run exactly as the README shows
# them, and provides genomes made from the examples.
set -euo pipefail

program=$(realpath "$1")
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$program" "$work/bin/orfweigh"
export PATH="$work/bin:$PATH"
cd "$work"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# expect_file FILE TEXT: FILE must hold exactly TEXT.
expect_file() {
    [ -f "$1" ] || fail "$1 was not written"
    diff -u <(printf '%s' "$2") "$1" >&2 || fail "$1 is not as expected"
}

# expect_status WANTED COMMAND...: runs COMMAND, which must end with WANTED.
expect_status() {
    local wanted=$1 got=0
    shift
    "$@" || got=$?
    [ "$got" -eq "$wanted" ] || fail "'$*' ended with status $got, expected $wanted"
}

# write_lambda_fasta FILE: the phage lambda example as a one-record FASTA file,
# as a genome comes from a database: a header line, lines of 70.
write_lambda_fasta() {
    {
        echo '>NC_001416.1 Enterobacteria phage lambda, complete genome'
        tr -cd 'ACGTacgt' <"$source_dir/examples/lambda_phage.txt" | fold -w 70
        echo
    } >"$1"
}

# record_lengths FASTA: "NAME LENGTH" for each record, LENGTH counting the
# letters of its sequence lines.
record_lengths() {
    awk '/^>/ { if (name != "") print name, n; name = substr($1, 2); n = 0; next }
         { gsub(/[^A-Za-z]/, ""); n += length($0) }
         END { if (name != "") print name, n }' "$1"
}

# expect_features_within GFF3 FASTA: every feature of GFF3 lies on a record of
# FASTA, between its first and last base.
expect_features_within() {
    awk 'NR == FNR { length_of[$1] = $2; next }
         /^#/ { next }
         !($1 in length_of) { print "no record " $1 ": " $0; bad = 1; next }
         $4 < 1 || $5 > length_of[$1] || $4 > $5 { print "outside " $1 " (" length_of[$1] " bases): " $0; bad = 1 }
         END { exit bad }' <(record_lengths "$2") "$1" >&2 || fail "$1 has features outside their records"
}

# features GFF3: the feature lines, without the version line and the comment
# that records the command line.
features() {
    grep -v '^#' "$1"
}
