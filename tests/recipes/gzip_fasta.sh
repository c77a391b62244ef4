#!/usr/bin/env bash
# Recipe "A gzip-compressed FASTA genome": headers stripped and the sequence
# decompressed on the fly through /dev/fd/3, with no temporary file.
source "$(dirname "$0")/common.sh" "$1"

# genome.fa.gz -> genome_proteins.txt, as in the README; $answers as there.
run_recipe() {
    printf '/dev/fd/3 genome_proteins.txt %s\n' "$answers" |
        orfweigh 3< <(zcat genome.fa.gz | grep -v '>') >genome.log
}

# The worked gene in both orientations: had the header's A, C, G and T been
# read as bases, the frames would have shifted and the records changed.
answers=$WORKED_ANSWERS
sequences=("$WORKED_GENE" "$(reverse_complement <<<"$WORKED_GENE")TTA")
records=("$FORWARD_RECORD" "$REVERSE_RECORD")
for i in 0 1; do
    write_fasta_gz genome.fa.gz "${sequences[i]}"
    run_recipe
    expect_file genome_proteins.txt "${records[i]}"
    [ "$(tail -n 1 genome.log)" = "Done! ${#sequences[i]} bases read, 1 proteins written." ] ||
        fail "wrong summary for ${sequences[i]}"
done

# The lambda phage genome with the README's answers gives what the plain
# sequence file gives, and only the recipe's own files are left behind.
answers='0 1000 10 10 40 0'
write_fasta_gz genome.fa.gz "$(tr -cd 'ACGTacgt' <"$source_dir/examples/lambda_phage.txt")"
rm -f genome_proteins.txt genome.log
run_recipe
cp "$source_dir/examples/lambda_phage.txt" plain.txt
printf 'plain.txt plain_proteins.txt %s\n' "$answers" | orfweigh >/dev/null
[ -s genome_proteins.txt ] || fail "no lambda proteins written"
cmp genome_proteins.txt plain_proteins.txt || fail "the compressed genome gave other proteins"
[ "$(ls | sort | tr '\n' ' ')" = "bin genome.fa.gz genome.log genome_proteins.txt plain.txt plain_proteins.txt " ] ||
    fail "unexpected files: $(ls)"
echo "gzip FASTA recipe: ok"
