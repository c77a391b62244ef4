#!/usr/bin/python3
"""The command line's three formats checked from outside the program.

For each input: the gff3 output passes GenomeTools' validator; the tsv, text
and gff3 outputs of the same run describe the same proteins; every protein
equals Biopython's translation of the record's bases at its coordinates
(reverse complement on '-'), a codon holding any letter other than A, C, G, T
translating to X, except that its start codon reads M; no protein holds a gap
(a run of --gap or more such letters, 10 unless given), and one without a stop
ends at its record's end or at a gap; and the evidence of every protein
(start codon, first start, start codons before it in its region, partial
ends) is what the bases show, its region found by walking upstream in its
frame to a stop codon of the genetic code, a gap or the end of a linear
record; the ##sequence-region lines come after the header, then each
record's features by start (so that tabix indexes the bgzip output), and each CDS feature has its
signal_peptide, whose bases translate to the protein's first signal_end
residues. The coding sequences
that --cds writes, on one thread and on two, are each protein's bases (any
letter but A, C, G, T as N), named as the text records name the proteins, and
Biopython translates them back to the proteins. Inputs hold N runs, IUPAC
letters, lowercase, U, CR LF and proteins that run off either end of their
record.

Usage: command_line_gff3_test.py ORFWEIGH_BINARY
Needs Debian's python3-biopython, genometools (gt) and tabix, hence /usr/bin/python3
rather than any other Python on PATH.
"""
import os
import random
import re
import subprocess
import sys
import tempfile
import unittest
from urllib.parse import unquote

from Bio.Data import CodonTable
from Bio.Seq import Seq

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONTIGS = os.path.join(SOURCE_DIR, "examples", "contigs.fa")
BINARY = None  # set from the command line

EVIDENCE = ["start_codon", "first_start", "starts_before", "partial"]
# tsv writes Prodigal's partial digits (GFF3's) as words no table reader
# takes for a number.
PARTIAL_WORDS = {"00": "no", "10": "left", "01": "right", "11": "both"}
SIGNAL = ["signal_end", "core_length", "core_hydrophobicity", "tm_after", "lipobox", "score"]
TSV_COLUMNS = (["record", "strand", "start", "end", "frame", "length", "weight", "window_start"] + EVIDENCE +
               ["protein"] + SIGNAL)
TEXT_HEADER = re.compile(
    r"^>(\S+) ([1-6]) / (\d+) \((\d+) amino acids long, weight (\d+), from position (\d+)\)$"
)
SEQID_PLAIN = re.compile(r"^[A-Za-z0-9.:^*$@!+_?|%-]+$")


def spelled(name):
    """A record's name as text and tsv spell it: blanks and control bytes as '_'."""
    return re.sub(r"[\x00-\x20\x7f]", "_", name)


def plain_name(file_name):
    """A plain sequence's record name: its file's, without a compression and
    then a sequence extension."""
    for extensions in (("gz", "bgz", "bz2", "xz", "zst", "zstd"),
                       ("fa", "fasta", "fna", "fas", "fsa", "ffn", "frn", "seq", "dna", "nt")):
        stem, dot, extension = file_name.rpartition(".")
        if dot and stem and extension.lower() in extensions:
            file_name = stem
    return file_name


def records_of(text, file_name):
    """The records of a FASTA or plain sequence text as the program reads
    them: name -> bases, every letter one position, U read as T."""
    stripped = text.lstrip()
    if not stripped.startswith(">"):
        return {plain_name(file_name): re.sub(r"[^A-Za-z]", "", text).upper().replace("U", "T")}
    records, name = {}, None
    for line in text.split("\n"):
        if line.startswith(">"):
            words = re.split(r"[ \t\r\v\f\0]+", line[1:].strip(" \t\r\v\f\0"))
            name = words[0] if words[0] else "unnamed"
            records[name] = ""
        elif name is not None:
            records[name] += re.sub(r"[^A-Za-z]", "", line).upper().replace("U", "T")
    return records


def translation(bases, strand, low, high, code):
    """Biopython's translation of bases low..high (1-based, inclusive), with X
    for every codon that holds a letter other than A, C, G, T."""
    dna = Seq(bases[low - 1:high])
    if strand == "-":
        dna = dna.reverse_complement()
    dna = str(dna)
    if set(dna) <= set("ACGT"):
        return str(Seq(dna[:len(dna) - len(dna) % 3]).translate(table=code))
    protein = ""
    for at in range(0, len(dna) - 2, 3):
        codon = dna[at:at + 3]
        protein += str(Seq(codon).translate(table=code)) if set(codon) <= set("ACGT") else "X"
    return protein


def gap_of(arguments):
    """The gap length the arguments give, 10 by default; 0 for none."""
    for at, argument in enumerate(arguments):
        if argument == "--gap":
            return int(arguments[at + 1])
        if argument.startswith("--gap="):
            return int(argument[len("--gap="):])
    return 10


def circular_names(text, arguments):
    """The records read as circular: all with --circular, none with
    --linear, else those whose header says circular=true or
    topology=circular (the last of the two options counts)."""
    topology = None
    for argument in arguments:
        if argument in ("--circular", "--linear"):
            topology = argument
    names = set()
    for line in text.split("\n"):
        if line.startswith(">"):
            words = re.split(r"[ \t\r\v\f\0]+", line[1:].strip(" \t\r\v\f\0"))
            marked = re.search(r"circular=true|topology=circular", line[1:], re.IGNORECASE) is not None
            if topology == "--circular" or (topology is None and marked):
                names.add(words[0] if words[0] else "unnamed")
    return names


def unknown_run(bases, first, step, ring=False):
    """The run of letters other than A, C, G, T from 1-based position
    `first` on, going up (step 1) or down (step -1); round a circular
    record's origin when `ring`."""
    length, at, n = 0, first, len(bases)
    while length < n and (ring or 1 <= at <= n) and bases[(at - 1) % n] not in "ACGT":
        length += 1
        at += step
    return length


def in_gap(bases, index, gap, ring):
    """Whether base `index` (0-based) lies in a run of `gap` or more letters
    other than A, C, G, T (round the origin of a circular record)."""
    if gap == 0 or bases[index % len(bases)] in "ACGT":
        return False
    return unknown_run(bases, index + 1, 1, ring) + unknown_run(bases, index + 1, -1, ring) - 1 >= gap


def evidence(bases, strand, low, high, protein, code, starts, gap, ring):
    """The evidence of a protein at low..high, found from the bases alone:
    the start codon; the start codons between the region's opening (the stop
    codon before it in its frame, a gap, or the end of a linear record) and
    it; and the partial digits, lower end first, 1 where the protein may run
    on beyond the sequence. A circular record's strand goes on round its
    origin."""
    stops = set(CodonTable.unambiguous_dna_by_id[code].stop_codons)
    n = len(bases)
    strand_bases = bases.upper() if strand == "+" else str(Seq(bases.upper()).reverse_complement())
    to_record = (lambda i: i % n) if strand == "+" else (lambda i: n - 1 - i % n)
    codon_at = lambda i: "".join(strand_bases[(i + k) % n] for k in range(3))
    start = low - 1 if strand == "+" else n - high  # 0-based, on the strand read
    before, at, opened_by_stop = 0, start - 3, False
    while (at >= 0 or ring) and start - at <= n:
        if any(in_gap(bases, to_record(at + k), gap, ring) for k in range(3)):
            break
        codon = codon_at(at)
        if codon in stops:
            opened_by_stop = True
            break
        before += codon in starts
        at -= 3
    five_open, three_open = not opened_by_stop, not protein.endswith("*")
    lower, higher = (five_open, three_open) if strand == "+" else (three_open, five_open)
    # With no start before it up to a record end or a gap, an earlier start
    # may lie beyond: whether this one is first cannot be known.
    first = "false" if before > 0 else "unknown" if five_open else "true"
    return {
        "start_codon": codon_at(start),
        "first_start": first,
        "starts_before": str(before),
        "partial": "%d%d" % (lower, higher),
    }


def folded_start(row, records):
    """The first base of the M's codon on the record, as text: past a
    circular record's end, from its start on."""
    start = int(row["start"] if row["strand"] == "+" else row["end"])
    n = len(records[row["record"]])
    return str(start - n if start > n else start)


def random_fasta(seed):
    """Records of random bases with N runs, IUPAC letters, lowercase, U and
    CR LF, some shorter than a codon, and open frames that run off the
    record's ends on both strands."""
    rng = random.Random(seed)
    open_tail = "ATGAAACTGCTGCTGCTGAGCGCGGCGCTG"  # M K L L L L S A A L, no stop
    records = []
    for number in range(8):
        length = rng.choice([0, 1, 2, 3, 5, 200, 900, 2500])
        bases = [rng.choice("ACGT") for _ in range(length)]
        if length > 100:
            for _ in range(3):
                at = rng.randrange(length - 20)
                run = rng.choice(["N" * rng.randint(1, 12), rng.choice("RYKMSWBDHVN")])
                bases[at:at + len(run)] = list(run)
        sequence = "".join(bases)
        if length > 100 and number % 2 == 0:
            sequence += open_tail  # a forward protein without a stop at the end
        if length > 100 and number % 3 == 0:
            sequence = str(Seq(open_tail).reverse_complement()) + sequence  # a reverse one at the start
        if rng.random() < 0.5:
            cut = rng.randrange(len(sequence) + 1)
            sequence = sequence[:cut] + sequence[cut:].lower()
        if rng.random() < 0.3:
            sequence = sequence.replace("T", "U").replace("t", "u")
        lines, at = [], 0
        while at < len(sequence):
            width = rng.choice([60, 70, 80])
            lines.append(sequence[at:at + width])
            at += width
        end = "\r\n" if number % 4 == 3 else "\n"
        records.append(">seq%d_%d some description%s%s" % (seed, number, end, end.join(lines)))
    return "\n".join(records) + ("\n" if seed % 2 else "")


class Formats(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="orfweigh-gff3-")
        self.addCleanup(self.folder.cleanup)

    def run_orfweigh(self, arguments, path, env=None):
        result = subprocess.run([BINARY, "-q"] + arguments + [path], capture_output=True, cwd=self.folder.name,
                                env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        return result.stdout.decode()

    def check(self, text, arguments, file_name="in.fa", code=1, typecheck=False, starts=("ATG",), plain=True):
        # The selection rule alone unless asked otherwise: the filters on the
        # evidence would leave few of these short random proteins.
        arguments = (["--plain"] if plain else []) + arguments
        path = os.path.join(self.folder.name, file_name)
        with open(path, "w", newline="") as f:
            f.write(text)
        # Keyed by the name as tsv spells it.
        records = {spelled(name): bases for name, bases in records_of(text, file_name).items()}
        circular = {spelled(name) for name in circular_names(text, arguments)}

        tsv = self.run_orfweigh(arguments + ["-f", "tsv"], path).split("\n")
        self.assertEqual(tsv[0], "\t".join(TSV_COLUMNS))
        self.assertEqual(tsv[-1], "")
        rows = [dict(zip(TSV_COLUMNS, line.split("\t"))) for line in tsv[1:-1]]

        # Every protein is the translation of the bases at its coordinates.
        gap = gap_of(arguments)
        ends = {"ends_at_stop": 0, "runs_off": 0, "at_gap": 0, "crosses_origin": 0}
        for row in rows:
            bases = records[row["record"]]
            n, ring = len(bases), row["record"] in circular
            low, high, strand = int(row["start"]), int(row["end"]), row["strand"]
            protein = row["protein"]
            self.assertEqual(len(row), len(TSV_COLUMNS), row)
            if ring:
                # Past the origin positions go on from n + 1; no base twice.
                self.assertTrue(1 <= low <= n and low <= high < low + n, row)
                self.assertEqual(translation(bases + bases, strand, low, high, code)[1:], protein[1:], row)
                ends["crosses_origin"] += high > n
            else:
                self.assertTrue(1 <= low <= high <= n, row)
                self.assertEqual(translation(bases, strand, low, high, code)[1:], protein[1:], row)
            self.assertEqual(len(protein), int(row["length"]), row)
            self.assertTrue(protein.startswith("M"), row)
            self.assertNotIn("*", protein[:-1], row)
            self.assertIn(row["start_codon"], starts, row)
            if "-x" in arguments:  # a start is written as M whatever it codes elsewhere
                excluded = set(arguments[arguments.index("-x") + 1].replace(",", ""))
                self.assertFalse(excluded & set(protein), row)
            expected = evidence(bases, strand, low, high, protein, code, starts, gap, ring)
            self.assertEqual({key: row[key] for key in EVIDENCE}, dict(expected, partial=PARTIAL_WORDS[expected["partial"]]),
                             row)
            start = low if strand == "+" else high
            start = start - n if start > n else start
            self.assertEqual(int(row["frame"]), (start - 1) % 3 + 1 if strand == "+" else start % 3 + 4, row)
            if protein.endswith("*"):
                ends["ends_at_stop"] += 1
            else:
                # No stop: the protein runs to the last whole codon of its
                # record, or to the last whole codon before a gap.
                at_end = not ring and (high + 3 > n if strand == "+" else low <= 3)
                at_gap = gap > 0 and any(
                    unknown_run(bases, high + k, 1, ring) >= gap if strand == "+"
                    else unknown_run(bases, low - k, -1, ring) >= gap
                    for k in (1, 2, 3))
                self.assertTrue(at_end or at_gap, row)
                ends["runs_off"] += 1
                ends["at_gap"] += at_gap and not at_end
            if gap > 0:
                self.assertIsNone(re.search("[^ACGT]{%d}" % gap, (bases + bases)[low - 1:high]), row)

        self.check_coding_sequences(arguments, path, tsv, rows, records, circular, code)

        # The gff3 features are the same proteins, in the same order.
        gff3_text = self.run_orfweigh(arguments + ["-f", "gff3"], path)
        gff3 = gff3_text.split("\n")
        self.assertEqual(gff3[0], "##gff-version 3")
        self.assertRegex(gff3[1], r"^# orfweigh \d+\.\d+\.\d+; command line: orfweigh -q ")
        self.assertTrue(gff3[1].endswith(" -f gff3 " + path), gff3[1])
        self.assertEqual(gff3[-1], "")
        lines = [line.split("\t") for line in gff3[2:-1] if not line.startswith("##sequence-region ")]
        self.check_gff3_order(gff3[2:-1], records)
        # A region over each circular record that says so.
        regions = [line for line in lines if line[2] == "region"]
        self.assertEqual(sorted((spelled(unquote(r[0])), int(r[4])) for r in regions),
                         sorted((name, len(records[name])) for name in circular if records[name]))
        for region in regions:
            self.assertEqual(region[1:4] + region[5:], ["orfweigh", "region", "1", ".", ".", ".", "Is_circular=true"])
        features = [line for line in lines if line[2] != "region"]
        cds = [line for line in features if line[2] == "CDS"]
        signals = {line[8]: line for line in features if line[2] == "signal_peptide"}
        self.assertEqual(len(cds), len(rows))
        # The same proteins as the tsv rows, sorted by start within each
        # record (rows come in the order their regions close).
        order = {name: at for at, name in enumerate(dict.fromkeys(row["record"] for row in rows))}
        by_start = sorted(rows, key=lambda row: (order[row["record"]], int(row["start"])))
        ids = set()
        for feature, row in zip(cds, by_start):
            self.assertEqual(len(feature), 9, feature)
            seqid, source, kind, low, high, score, strand, phase, attributes = feature
            self.assertRegex(seqid, SEQID_PLAIN)
            self.assertEqual(spelled(unquote(seqid)), row["record"])
            self.assertEqual([source, kind, phase], ["orfweigh", "CDS", "0"])
            self.assertEqual([low, high, score, strand], [row["start"], row["end"], row["weight"], row["strand"]])
            pairs = dict(pair.split("=", 1) for pair in attributes.split(";"))
            start = folded_start(row, records)
            self.assertEqual(pairs, {
                "ID": pairs["ID"],
                "length": row["length"],
                "window_start": row["window_start"],
                **{key: row[key] for key in EVIDENCE + SIGNAL},
                "partial": {word: digits for digits, word in PARTIAL_WORDS.items()}[row["partial"]],
            })
            self.assertEqual(spelled(unquote(pairs["ID"])), "%s:%s:%s" % (row["record"], row["strand"], start))
            ids.add(pairs["ID"])
            # The signal peptide of each CDS: the same strand, from the start
            # codon on, its bases the protein's first residues.
            signal_end = int(row["signal_end"])
            self.assertTrue(1 <= signal_end <= int(row["length"]), row)
            signal = signals["Parent=" + pairs["ID"]]
            self.assertEqual(signal[:3] + signal[5:], [seqid, "orfweigh", "signal_peptide", ".", strand, ".",
                                                       "Parent=" + pairs["ID"]])
            signal_low, signal_high = int(signal[3]), int(signal[4])
            self.assertEqual(signal_high - signal_low + 1, 3 * signal_end, row)
            self.assertEqual(signal_low if strand == "+" else signal_high, int(low if strand == "+" else high))
            bases = records[row["record"]]
            doubled = bases + bases if row["record"] in circular else bases
            self.assertEqual(translation(doubled, strand, signal_low, signal_high, code)[1:],
                             row["protein"][1:signal_end], row)
        self.assertEqual(len(features), 2 * len(rows), "one signal peptide per CDS")
        self.assertEqual(len(ids), len(cds), "IDs are unique")

        gff3_path = os.path.join(self.folder.name, "out.gff3")
        with open(gff3_path, "w") as f:
            f.write(gff3_text)
        result = subprocess.run(["gt", "gff3validator", gff3_path], capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(result.stderr, b"", "no warnings")
        # Genome browsers index it as it is.
        with open(gff3_path + ".gz", "wb") as f:
            subprocess.run(["bgzip", "-c", gff3_path], stdout=f, check=True)
        result = subprocess.run(["tabix", "-f", "-p", "gff", gff3_path + ".gz"], capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        if typecheck:
            # With the Sequence Ontology loaded the types are checked too. The
            # ontology makes a signal peptide part of a propeptide of the
            # polypeptide a CDS gives, not of the CDS: checked without them.
            with open(gff3_path, "w") as f:
                f.write("".join(line + "\n" for line in gff3[:-1] if "\tsignal_peptide\t" not in line))
            result = subprocess.run(["gt", "gff3validator", "-typecheck", "so", gff3_path], capture_output=True)
            self.assertEqual(result.returncode, 0, result.stderr.decode())

        # The text records are the same proteins again, in the same order.
        text_records = self.run_orfweigh(arguments, path).split("\n")
        proteins = []
        for line in text_records:
            match = TEXT_HEADER.match(line)
            if match:
                proteins.append([match.groups(), ""])
            elif line:
                self.assertLessEqual(len(line), 60, line)
                proteins[-1][1] += line
        self.assertEqual(len(proteins), len(rows))
        for (fields, protein), row in zip(proteins, rows):
            start = folded_start(row, records)
            # Blanks would end the header's first word: the identifier has '_'.
            identifier = "%s:%s:%s" % (re.sub(r"[\x00-\x20\x7f]", "_", row["record"]), row["strand"], start)
            self.assertEqual(fields, (identifier, row["frame"], start, row["length"], row["weight"],
                                      row["window_start"]))
            self.assertEqual(protein, row["protein"])
        return rows, ends

    def check_gff3_order(self, lines, records):
        """After the header, a ##sequence-region line with its length for each
        record that has features (tabix reads '#' lines only at the top), then
        each record's features together, in the same order, by start, a region
        feature first."""
        regions = [line for line in lines if line.startswith("##sequence-region ")]
        self.assertEqual(lines[:len(regions)], regions, "the region lines come first")
        seqids = []
        for line in regions:
            seqid, first, last = line[len("##sequence-region "):].split(" ")
            self.assertEqual([first, last], ["1", str(len(records[spelled(unquote(seqid))]))], line)
            seqids.append(seqid)
        seen, previous = [], None
        for line in lines[len(regions):]:
            self.assertFalse(line.startswith("#"), line)
            fields = line.split("\t")
            if not seen or fields[0] != seen[-1]:
                self.assertNotIn(fields[0], seen, "a record's features come together")
                seen.append(fields[0])
                previous = (0, 0)
            key = (int(fields[3]), 0 if fields[2] == "region" else 1)
            self.assertLessEqual(previous, key, line)
            previous = key
        self.assertEqual(seqids, seen, "one region line per record with features, in their order")

    def check_coding_sequences(self, arguments, path, tsv, rows, records, circular, code):
        """--cds beside the tsv output, which stays as it was: one FASTA
        record per row, in order, the same on one thread and on two."""
        fasta = {}
        for threads in ("1", "2"):
            name = os.path.join(self.folder.name, "cds%s.fa" % threads)
            env = dict(os.environ, ORFWEIGH_CHUNK_BASES="97")
            out = self.run_orfweigh(arguments + ["-f", "tsv", "--cds", name, "-j", threads], path, env)
            self.assertEqual(out.split("\n"), tsv)
            with open(name) as f:
                fasta[threads] = f.read()
        self.assertEqual(fasta["1"], fasta["2"])
        lines = fasta["1"].split("\n")
        self.assertEqual(lines[-1], "")
        sequences = []
        for line in lines[:-1]:
            if line.startswith(">"):
                sequences.append([line[1:], ""])
            else:
                self.assertTrue(0 < len(line) <= 60, line)
                sequences[-1][1] += line
        self.assertEqual(len(sequences), len(rows))
        for (header, cds), row in zip(sequences, rows):
            name = row["record"]
            start = folded_start(row, records)
            self.assertEqual(header, "%s:%s:%s" % (re.sub(r"[\x00-\x20\x7f]", "_", name), row["strand"], start))
            bases = records[name] + records[name] if name in circular else records[name]
            low, high = int(row["start"]), int(row["end"])
            expected = Seq(re.sub("[^ACGT]", "N", bases[low - 1:high]))
            self.assertEqual(cds, str(expected if row["strand"] == "+" else expected.reverse_complement()), row)
            self.assertEqual(cds[:3], row["start_codon"], row)
            # Biopython's translation, a start codon as M, a codon with an N as X.
            protein = "M" + "".join(str(Seq(cds[at:at + 3]).translate(table=code)) if "N" not in cds[at:at + 3]
                                    else "X" for at in range(3, len(cds), 3))
            self.assertEqual(protein, row["protein"], row)

    def test_example_contigs(self):
        with open(CONTIGS) as f:
            text = f.read()
        for arguments in (["-w", "0", "-l", "1"], ["-t", "gram-negative", "-l", "10", "-x", "C"]):
            rows, ends = self.check(text, arguments, "contigs.fa", typecheck=True)
            self.assertGreater(len(rows), 30)
            self.assertTrue(any("X" in row["protein"] for row in rows) or arguments[0] != "-w")
        # The eukaryotic defaults keep the proteins of the selection rule at
        # weight 1500 whose core is 8 residues or longer; the bacterial
        # tables' keep those of their own default weights with a core of 11.
        for table, weight, core in (("eukaryotic", "1500", 8), ("gram-negative", "270", 11)):
            plain, _ = self.check(text, ["-t", table, "-w", weight], "contigs.fa")
            kept, _ = self.check(text, ["-t", table], "contigs.fa", typecheck=True, plain=False)
            self.assertEqual(kept, [row for row in plain if int(row["core_length"]) >= core])
        self.assertGreater(len(plain), len(kept))
        self.assertGreater(len(kept), 5)

    def test_random_records_with_ambiguous_letters(self):
        runs_off = 0
        for seed in range(1, 5):
            rows, ends = self.check(random_fasta(seed), ["-w", "0", "-l", "1", "-s", "1"])
            self.assertGreater(len(rows), 5)
            runs_off += ends["runs_off"]
        self.assertGreater(runs_off, 10)

    def test_gaps_end_proteins(self):
        # The records' N runs are 1 to 12 long: --gap 3 makes most of them
        # gaps, --gap 0 none.
        at_gap = {}
        for gap in ("0", "3", "12"):
            at_gap[gap] = 0
            for seed in range(1, 5):
                _, ends = self.check(random_fasta(seed), ["-w", "0", "-l", "1", "-s", "1", "--gap", gap])
                at_gap[gap] += ends["at_gap"]
        self.assertEqual(at_gap["0"], 0)
        self.assertGreater(at_gap["3"], 3)
        # Runs held back and then read through, as no run is a gap of
        # 100000, give what reading straight through gives.
        for seed in range(1, 5):
            rows = {gap: self.check(random_fasta(seed), ["-w", "0", "-l", "1", "--gap", gap])[0]
                    for gap in ("0", "100000")}
            self.assertEqual(rows["0"], rows["100000"])

    def test_circular_records(self):
        crosses = 0
        for seed in range(1, 5):
            for more in ([], ["--gap", "3"], ["--gap", "0"]):
                _, ends = self.check(random_fasta(seed), ["--circular", "-w", "0", "-l", "1", "-s", "1"] + more)
                crosses += ends["crosses_origin"]
        self.assertGreater(crosses, 10)

    def test_protein_cut_by_origin(self):
        # A protein of 22 residues after stops in all three frames of its
        # strand, in random bases; the records are the same ring cut at every
        # place inside the protein, on either strand, 300 to 302 bases long.
        rng = random.Random(7)
        protein_bases = "TAATAAATAA" + "ATGAAA" + "CTG" * 15 + "GCGGTGGCGGGC" + "TAA"
        protein = str(Seq(protein_bases[10:]).translate())
        for n in (300, 301, 302):
            for strand in "+-":
                line = "".join(rng.choice("ACGT") for _ in range(100)) + protein_bases
                line += "".join(rng.choice("ACGT") for _ in range(n - len(line)))
                m = 111  # the M's codon, first base, on the forward strand
                if strand == "-":
                    line = str(Seq(line).reverse_complement())
                    m = n - 110  # the last base of the M's codon, read backwards
                records = []
                for cut in range(0, len(protein_bases) - 10 + 1, 5):
                    place = 110 + cut if strand == "+" else n - 110 - cut  # rotate so that base place + 1 comes first
                    ring = line[place:] + line[:place]
                    records.append((">cut%d_%s_%d circular=true\n" % (cut, strand, n), ring, (m - 1 - place) % n + 1))
                text = "".join(header + ring + "\n" for header, ring, _ in records)
                for arguments in (["-l", "1"], ["-l", "1", "--gap", "0", "-w", "0"]):
                    rows, _ = self.check(text, arguments, typecheck=True)
                    for header, ring, start in records:
                        name = header[1:].split()[0]
                        found = [row for row in rows if row["record"] == name and row["protein"] == protein]
                        self.assertEqual(len(found), 1, name)
                        self.assertEqual(folded_start(found[0], {name: ring}), str(start), name)
                        self.assertEqual(found[0]["strand"], strand, name)
                # Read as linear, the cut protein is missed, or found only in part.
                rows, _ = self.check(text, ["-l", "1", "--linear"])
                self.assertLess(sum(row["protein"] == protein for row in rows), len(records))

    def test_rotations_give_the_same_proteins(self):
        # A ring has no first base: cut anywhere, it gives the same proteins,
        # at the same places on the ring. Rings of few stops, with unknown
        # bases, of every length modulo 3; each cut at five places.
        rng = random.Random(8)
        rings, text = [], ""
        for number in range(80):
            n = rng.randint(6, 500)
            alphabet = rng.choice(["ACGT", "CGCGCGCGATA", "CCGGTAN", "ACGTACGTNN", "NNNACGT"])
            ring = "".join(rng.choice(alphabet) for _ in range(n))
            cuts = [0] + rng.sample(range(1, n), 4)
            rings.append((number, n, cuts))
            text += "".join(">ring%d_%d\n%s\n" % (number, cut, ring[cut:] + ring[:cut]) for cut in cuts)
        for gap in ("10", "2", "0"):
            rows, _ = self.check(text, ["--circular", "-w", "0", "-l", "1", "-s", "1", "--gap", gap])
            found = {}
            for row in rows:
                number, cut = map(int, row["record"][4:].split("_"))
                n = next(length for ring, length, _ in rings if ring == number)
                start = int(row["start"] if row["strand"] == "+" else row["end"])
                found.setdefault((number, cut), []).append((row["strand"], (start - 1 + cut) % n, row["protein"]))
            for number, n, cuts in rings:
                expected = sorted(found.get((number, 0), []))
                for cut in cuts[1:]:
                    self.assertEqual(sorted(found.get((number, cut), [])), expected, (number, cut, gap))

    def test_header_markers(self):
        bases = "ACGT" * 30
        text = (">a circular=true\n%s\n>b [topology=circular] [gcode=11]\n%s\n>c Circular=True\n%s\n"
                ">d linear plasmid circular=false\n%s\n>e\n%s\n" % ((bases,) * 5))
        for arguments, names in (([], "abc"), (["--circular"], "abcde"), (["--linear"], ""),
                                 (["--linear", "--circular"], "abcde"), (["--circular", "--linear"], "")):
            self.assertEqual(circular_names(text, arguments), set(names))
            self.check(text, arguments)

    def test_other_genetic_codes(self):
        # TGA is W in code 4; code 11 has the standard residues.
        for code in (4, 11):
            for seed in (11,):
                rows, _ = self.check(random_fasta(seed), ["-w", "0", "-l", "1", "-g", str(code)], code=code)
                self.assertGreater(len(rows), 5)

    def test_plain_sequence_and_names_that_need_escapes(self):
        lines = [line for line in random_fasta(21).split("\n") if not line.startswith(">")]
        self.check("\n".join(lines), ["-w", "0", "-l", "1"], "plain seq;%1.txt")
        self.check("\n".join(lines), ["-w", "0", "-l", "1"], "plain seq.FNA.gz")
        self.check(">we;ird=na%me,\xe9&x\tdescription\nATGAAACTGCTGTAAATGAAACTG\n", ["-w", "0", "-l", "1"])

    def test_start_codons(self):
        with open(CONTIGS) as f:
            contigs = f.read()
        table_11 = CodonTable.unambiguous_dna_by_id[11].start_codons
        for text, arguments, code, starts in (
                (contigs, ["-w", "0", "-l", "1", "--starts", "ATG,GTG,TTG"], 1, ("ATG", "GTG", "TTG")),
                (contigs, ["-w", "0", "-l", "10", "-x", "V", "--starts", "gtg,UUG"], 1, ("GTG", "TTG")),
                (random_fasta(31), ["-w", "0", "-l", "1", "-g", "11", "--starts", "code"], 11, table_11)):
            rows, _ = self.check(text, arguments, code=code, starts=starts)
            self.assertGreater(len(rows), 5)
            self.assertGreater(len({row["start_codon"] for row in rows}), 1, arguments)

    def test_strands_and_first_starts_pick_from_the_same_hits(self):
        with open(CONTIGS) as f:
            contigs = f.read()
        settings = ["-w", "0", "-l", "1", "--starts", "ATG,GTG,TTG"]
        starts = ("ATG", "GTG", "TTG")
        all_rows, _ = self.check(contigs, settings, starts=starts)
        for extra, kept in ((["--strand", "forward"], lambda row: row["strand"] == "+"),
                            (["--strand=reverse"], lambda row: row["strand"] == "-"),
                            (["--strand", "both"], lambda row: True),
                            (["--first-start"], lambda row: row["first_start"] == "true"),
                            (["--first-start", "--strand", "reverse"],
                             lambda row: row["first_start"] == "true" and row["strand"] == "-")):
            rows, _ = self.check(contigs, settings + extra, starts=starts)
            self.assertEqual(rows, [row for row in all_rows if kept(row)], extra)
            self.assertGreater(len(rows), 10, extra)


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main()
