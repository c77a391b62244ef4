#!/usr/bin/python3
"""Reads the lambda phage example's output with Biopython, a FASTA client that
biologists already use, and checks that it sees the records the file holds.

Usage: fasta_client_test.py ORFWEIGH_BINARY
Needs Debian's python3-biopython, hence /usr/bin/python3 rather than any other
Python on PATH.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from Bio import SeqIO
from Bio.Seq import Seq

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLE = os.path.join(SOURCE_DIR, "examples", "lambda_phage.txt")
ANSWERS = "lambda_phage.txt proteins.txt 0 1000 10 10 40 0\n"
HEADER = re.compile(
    r"^> ([1-6]) / (\d+) \((\d+) amino acids long, weight (\d+), from position (\d+)\)$"
)
BINARY = None  # set from the command line


def split_records(text):
    """The file's records as (header line, concatenated residue lines), read
    line by line without any FASTA library."""
    records = []
    for line in text.split("\n"):
        if line.startswith(">"):
            records.append([line, ""])
        elif line:
            records[-1][1] += line
    return [tuple(record) for record in records]


class LambdaOutputThroughBiopython(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp()
        # Short relative names: the program takes names of at most 99 characters.
        shutil.copy(EXAMPLE, cls.work)
        cls.run_result = subprocess.run(
            [BINARY], input=ANSWERS, capture_output=True, text=True, cwd=cls.work
        )
        cls.path = os.path.join(cls.work, "proteins.txt")
        with open(cls.path) as output:
            cls.text = output.read()
        cls.parsed = list(SeqIO.parse(cls.path, "fasta"))
        cls.records = split_records(cls.text)
        with open(EXAMPLE) as genome:
            cls.genome = "".join(c for c in genome.read().upper() if c in "ACGT")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_run_ends_normally(self):
        self.assertEqual(self.run_result.returncode, 0, self.run_result.stderr)
        self.assertEqual(self.run_result.stderr, "")

    def test_record_count_equals_header_lines(self):
        headers = [line for line in self.text.split("\n") if line.startswith(">")]
        self.assertGreater(len(headers), 0)
        self.assertEqual(len(self.parsed), len(headers))
        summary = self.run_result.stdout.rstrip("\n").split("\n")[-1]
        self.assertEqual(
            summary, f"Done! {len(self.genome)} bases read, {len(headers)} proteins written."
        )

    def test_every_sequence_equals_its_residue_lines(self):
        self.assertEqual(len(self.parsed), len(self.records))
        for parsed, (header, residues) in zip(self.parsed, self.records):
            with self.subTest(header=header):
                self.assertEqual(str(parsed.seq), residues)
                self.assertEqual(parsed.description.strip(), header[1:].strip())

    def test_headers_agree_with_the_sequences(self):
        for parsed, (header, _) in zip(self.parsed, self.records):
            with self.subTest(header=header):
                match = HEADER.match(header)
                self.assertIsNotNone(match)
                length, start = int(match.group(3)), int(match.group(5))
                self.assertEqual(len(parsed.seq), length)
                self.assertEqual(parsed.seq[0], "M")
                self.assertNotIn("*", parsed.seq[:-1])
                # Answers 10 10: a K or R at index 1 to 9 behind the M (index 0),
                # and the window within 10 places after that run of K and R.
                positive = next(i for i in range(1, 10) if parsed.seq[i] in "KR")
                after = positive
                while after < length and parsed.seq[after] in "KR":
                    after += 1
                self.assertTrue(after <= start - 1 < after + 10)
                self.assertLessEqual(int(match.group(4)), 4463)  # table 0's largest sum

    def test_every_protein_is_found_at_its_position(self):
        # Forward frame f holds codons that start at bases f, f + 3, ...; a
        # protein without a stop mark runs to the end of the input and is
        # placed 1 to 3 above its M codon. A reverse protein's position is the
        # highest base of the stop codon that ends it (codons of frame f end at
        # bases congruent to f - 4 modulo 3), or, for the frame's last region,
        # up to 2 below it; a reverse protein without a stop mark runs to the
        # start of the input and is placed by its frame alone, so it is skipped.
        checked = 0
        for parsed, (header, _) in zip(self.parsed, self.records):
            frame, position = (int(x) for x in HEADER.match(header).group(1, 2))
            protein = str(parsed.seq)
            stopped = protein.endswith("*")
            with self.subTest(header=header):
                if frame <= 3:
                    candidates = [position] if stopped else [position - 1, position - 2, position - 3]
                    first = next(p for p in candidates if p % 3 == frame % 3)
                    dna = Seq(self.genome[first - 1 : first - 1 + 3 * len(protein)])
                elif stopped:
                    stop_end = next(p for p in (position, position + 1, position + 2) if p % 3 == (frame - 4) % 3)
                    dna = Seq(self.genome[stop_end - 3 : stop_end + 3 * (len(protein) - 1)]).reverse_complement()
                else:
                    continue
                self.assertEqual(str(dna.translate()), protein)
                checked += 1
        self.assertGreater(checked, len(self.records) // 2)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    BINARY = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1], verbosity=2)
