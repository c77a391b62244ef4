# Sourced by the recipe scripts with the program's path as its argument.
# Runs the script in a scratch folder that is removed afterwards, puts the
# program on PATH as `orfweigh` so that recipes run exactly as the README shows
# them, and provides the worked-example genome whose one protein is known.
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

# A 60-base gene: M K L x11 A V A G S A, then the stop codon TAA. Under table 0
# the window after its K is LLLLLLLLLLLAVAG, weighing 11 x L at positions 1-11
# (376+432+397+449+386+329+333+280+98+147+65 = 3292) + A 80 + V 8 + A 141 + G 57
# = 3578, starting at residue 3.
WORKED_GENE=ATGAAACTGCTGCTGCTGCTGCTGCTGCTGCTGCTGCTGGCGGTGGCGGGCAGCGCGTAA
WORKED_PROTEIN='MKLLLLLLLLLLLAVAGSA*'
# Answers that write it: table 0, weight 0, one slide, distance 10, length 1, none excluded.
WORKED_ANSWERS='0 0 1 10 1 0'
# The gene read forward: frame 1, position of the M codon's first base.
FORWARD_RECORD=$'> 1 / 1 (20 amino acids long, weight 3578, from position 3)\n'"$WORKED_PROTEIN"$'\n\n'
# Its reverse complement followed by TTA: frame 4, and the position is the
# highest base of the stop codon (bases 1-3) that ends the protein.
REVERSE_RECORD=$'> 4 / 3 (20 amino acids long, weight 3578, from position 3)\n'"$WORKED_PROTEIN"$'\n\n'

# The reverse complement of standard input's one line, in plain bash.
reverse_complement() {
    local sequence reversed='' i
    sequence=$(tr ACGTacgt TGCAtgca)
    for ((i = ${#sequence} - 1; i >= 0; i--)); do reversed+=${sequence:i:1}; done
    echo "$reversed"
}

# write_fasta_gz FILE SEQUENCE: a gzip-compressed FASTA file whose header line
# is full of A, C, G and T, with the sequence in lowercase lines of 25.
write_fasta_gz() {
    { echo '>chrTest GATTACA strain CATTAG, complete sequence'; fold -w 25 <<<"$2" | tr ACGT acgt; } | gzip -9 >"$1"
}
