#!/usr/bin/python3
"""The CWL descriptions in workflows/, run by workflow engines, against the
command line run directly.

  workflows_test.py ORFWEIGH_BINARY cwltool
      Both descriptions pass cwltool --validate without a warning. Every
      option of --help but -q, -h and -V is given by workflows/orfweigh.cwl,
      every input of it is set by some case of a table, and each case
      run by cwltool writes the files that the command line writes with the
      matching options, named after the first input (or the name input), with
      the same bytes; only the gff3 comment line that records the command
      line may differ, as its paths are the engine's. Status 3 counts as
      done; a refused value fails the job with orfweigh's message.
  workflows_test.py ORFWEIGH_BINARY toil
      workflows/screen-genomes.cwl run once by toil-cwl-runner with its
      single-machine batch system over three genomes made from the examples:
      one output per genome, each as the command line writes it.

Exits with 77, which CTest counts as skipped, when cwltool or toil-cwl-runner
is missing (tests/deps installs both). The binary under test is first on PATH
as `orfweigh`; HOME and TMPDIR point into a scratch folder; no container is
used, so nothing is pulled; nor is the cloud's metadata address asked for
credentials, which Toil's AWS libraries do when they load. Needs Debian's python3-ruamel.yaml, which comes
with cwltool, hence /usr/bin/python3.
"""
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = os.path.join(SOURCE_DIR, "examples")
TOOL = os.path.join(SOURCE_DIR, "workflows", "orfweigh.cwl")
WORKFLOW = os.path.join(SOURCE_DIR, "workflows", "screen-genomes.cwl")
BINARY = None  # set from the command line
SKIPPED = 77

# (what it shows, the tool's job without its sequences, the sequence files,
#  the command line's options, the files the run writes)
CASES = [
    ("defaults: gff3, named after the FASTA file",
     {}, ["contigs.fa"], ["-f", "gff3"], ["contigs.gff3"]),
    ("text, a bacterial table and the evidence filters, a negative score",
     {"format": "text", "table": "gram-negative", "first_start": True, "no_tm": True, "min_score": -10.5,
      "min_length": 45, "exclude": "y"},
     ["contigs.fa"],
     ["-f", "text", "-t", "gram-negative", "--first-start", "--no-tm", "--min-score=-10.5", "-l", "45",
      "-x", "y"],
     ["contigs.txt"]),
    ("two files, the first gzip-compressed, tsv, coding sequences, code 11 and its starts, two threads",
     {"format": "tsv", "coding_sequences": True, "code": 11, "starts": "code", "strand": "forward",
      "topology": "circular", "table": "gram-negative", "threads": 2},
     ["lambda.fa.gz", "contigs.fa"],
     ["-f", "tsv", "--cds", "lambda.cds.fa", "-g", "11", "--starts", "code", "--strand", "forward",
      "--circular", "-t", "gram-negative", "-j", "2"],
     ["lambda.tsv", "lambda.cds.fa"]),
    ("plain sequence under a given name, the selection rule alone and its window settings",
     {"name": "phage", "plain": True, "min_weight": 800, "max_slides": 5, "max_distance": 8, "core": "10-30",
      "gap": 0, "topology": "linear"},
     ["lambda_phage.txt"],
     ["-f", "gff3", "--plain", "-w", "800", "-s", "5", "-d", "8", "--core", "10-30", "--gap", "0", "--linear"],
     ["phage.gff3"]),
    ("protein FASTA, its kind given",
     {"input": "protein", "format": "tsv"}, ["proteins.fasta"], ["-f", "tsv", "--input", "protein"],
     ["proteins.tsv"]),
    ("status 3: a stretch without a stop left out, the rest kept",
     {"format": "tsv"}, ["repeat.fa"], ["-f", "tsv"], ["repeat.tsv"]),
]


def write_inputs(folder):
    """The sequence files of the cases, made from the examples."""
    shutil.copy(os.path.join(EXAMPLES, "contigs.fa"), folder)
    shutil.copy(os.path.join(EXAMPLES, "lambda_phage.txt"), folder)
    with open(os.path.join(EXAMPLES, "lambda_phage.txt")) as plain:
        bases = "".join(letter for letter in plain.read() if letter.isalpha())
    lines = [bases[i:i + 70] for i in range(0, len(bases), 70)]
    with gzip.open(os.path.join(folder, "lambda.fa.gz"), "wt") as fasta:
        fasta.write(">NC_001416.1 Enterobacteria phage lambda, complete genome\n" + "\n".join(lines) + "\n")
    # Two proteins, one with a signal peptide (E. coli's OmpA).
    with open(os.path.join(folder, "proteins.fasta"), "w") as proteins:
        proteins.write(">ompA outer membrane protein A\nMKKTAIAIAVALAGFATVAQAAPKDNTWYTGAKLGWSQYHDTGFINNNGPTHENQLGAGAFGGYQVNPYV\n"
                       ">cyto\nMSTNPKPQRKTKRNTNRRPQDVKFPGGGQIVGGVYLLPRRGPRLGVRATRKTSERSQPRGRRQPIPKARRPEGRTWAQPGY\n")
    # A 3 Mb repeat without a stop codon in any frame after the contigs.
    with open(os.path.join(EXAMPLES, "contigs.fa")) as contigs, \
            open(os.path.join(folder, "repeat.fa"), "w") as repeat:
        repeat.write(contigs.read() + ">ca_repeat\n" + ("CA" * 30 + "\n") * 50001)


def records(text):
    """The lines that describe proteins: neither comments nor the tsv header."""
    return [line for line in text.splitlines() if line and not line.startswith(("#", "record\t"))]


class Scratch(unittest.TestCase):
    """A scratch folder as HOME and TMPDIR, and the binary first on PATH."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="orfweigh-workflows-")
        self.addCleanup(shutil.rmtree, self.work)
        for folder in ("bin", "home", "tmp", "inputs"):
            os.mkdir(os.path.join(self.work, folder))
        os.symlink(BINARY, os.path.join(self.work, "bin", "orfweigh"))
        home = os.path.join(self.work, "home")
        self.env = dict(os.environ, PATH=os.path.join(self.work, "bin") + os.pathsep + os.environ["PATH"],
                        HOME=home, TMPDIR=os.path.join(self.work, "tmp"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        # Toil loads its AWS job store, whose boto3 client would
                        # ask the cloud's instance metadata address for credentials.
                        AWS_EC2_METADATA_DISABLED="true")
        self.inputs = os.path.join(self.work, "inputs")
        write_inputs(self.inputs)

    def run_in(self, folder, command):
        os.makedirs(folder, exist_ok=True)
        return subprocess.run(command, cwd=folder, env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True)

    def direct(self, folder, options, files, output):
        """The command line's own run: OUTPUT in FOLDER, status 0 or 3."""
        run = self.run_in(folder, ["orfweigh", "-q", *options, "-o", output,
                                   *[os.path.join(self.inputs, name) for name in files]])
        self.assertIn(run.returncode, (0, 3), run.stderr)
        return run.returncode

    def assert_same_files(self, engine_folder, direct_folder, names):
        """Each file as the command line wrote it, but for a gff3 file's
        command-line comment, which must still be there."""
        self.assertEqual(sorted(os.listdir(engine_folder)), sorted(names))
        for name in names:
            with open(os.path.join(engine_folder, name)) as got, open(os.path.join(direct_folder, name)) as wanted:
                got, wanted = got.read(), wanted.read()
            self.assertTrue(records(wanted), f"{name}: the command line wrote no protein")
            if name.endswith(".gff3"):
                got_lines, wanted_lines = got.split("\n"), wanted.split("\n")
                self.assertRegex(got_lines[1], r"^# orfweigh \S+; command line: orfweigh ", name)
                got = "\n".join(got_lines[:1] + got_lines[2:])
                wanted = "\n".join(wanted_lines[:1] + wanted_lines[2:])
            self.assertEqual(got, wanted, f"{name} differs from the command line's")


class Cwltool(Scratch):
    def cwltool(self, folder, *arguments):
        return self.run_in(folder, ["cwltool", "--no-container", "--disable-color",
                                    "--tmpdir-prefix", os.path.join(self.work, "tmp") + "/", *arguments])

    def run_tool(self, folder, job, files):
        job = dict(job, sequences=[{"class": "File", "path": os.path.join(self.inputs, name)} for name in files])
        os.makedirs(folder)
        with open(os.path.join(folder, "job.json"), "w") as job_file:
            json.dump(job, job_file)
        return self.cwltool(folder, "--outdir", "out", TOOL, "job.json")

    def test_descriptions_are_valid_without_warnings(self):
        for description in (TOOL, WORKFLOW):
            with self.subTest(os.path.basename(description)):
                run = self.cwltool(self.work, "--validate", description)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn("is valid CWL", run.stdout + run.stderr)
                self.assertNotIn("WARNING", run.stdout + run.stderr)

    def test_every_option_is_an_input_set_by_a_case(self):
        from ruamel.yaml import YAML
        with open(TOOL) as tool:
            tool = YAML(typ="safe").load(tool)
        used = {"sequences"}.union(*(job for _, job, _, _, _ in CASES))
        self.assertEqual(used, set(tool["inputs"]))
        # The options of --help, less those that concern the terminal only,
        # each given by the tool's arguments or an input's binding.
        help_text = subprocess.run([BINARY, "--help"], capture_output=True, text=True, check=True).stdout
        options = set(re.findall(r"^ +(?:-\w, )?(--[a-z-]+)", help_text, re.M)) - {"--quiet", "--help", "--version"}
        bindings = [binding for binding in tool["arguments"]] + [
            value.get("inputBinding", {}) for value in tool["inputs"].values()]
        given = {binding["prefix"].rstrip("=") for binding in bindings if "prefix" in binding}
        given |= {"--" + symbol for symbol in tool["inputs"]["topology"]["type"][1]["symbols"]}
        self.assertEqual(given, options)

    def test_runs_write_what_the_command_line_writes(self):
        statuses = set()
        for number, (what, job, files, options, names) in enumerate(CASES):
            with self.subTest(what):
                case = os.path.join(self.work, f"case{number}")
                run = self.run_tool(case, job, files)
                self.assertEqual(run.returncode, 0, run.stderr)
                direct = os.path.join(case, "direct")
                output = next(name for name in names if not name.endswith(".cds.fa"))
                statuses.add(self.direct(direct, options, files, output))
                self.assert_same_files(os.path.join(case, "out"), direct, names)
        self.assertEqual(statuses, {0, 3})

    def test_a_refused_value_fails_the_job(self):
        case = os.path.join(self.work, "refused")
        run = self.run_tool(case, {"min_weight": 5000}, ["contigs.fa"])
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("orfweigh: ", run.stderr)
        self.assertIn("permanentFail", run.stderr)
        self.assertFalse(os.path.exists(os.path.join(case, "out", "contigs.gff3")))


class Toil(Scratch):
    GENOMES = ["contigs.fa", "lambda.fa.gz", "lambda_phage.txt"]

    def test_scatter_over_genomes_on_one_machine(self):
        job = {"genomes": [{"class": "File", "path": os.path.join(self.inputs, name)} for name in self.GENOMES],
               "table": "gram-negative", "code": 11}
        with open(os.path.join(self.work, "job.json"), "w") as job_file:
            json.dump(job, job_file)
        os.mkdir(os.path.join(self.work, "toil-work"))
        run = self.run_in(self.work, [
            "toil-cwl-runner", "--batchSystem", "single_machine", "--maxCores", "2",
            "--jobStore", "file:" + os.path.join(self.work, "job-store"),
            "--workDir", os.path.join(self.work, "toil-work"), "--disableCaching", "--no-container",
            "--retryCount", "0", "--outdir", "out", WORKFLOW, "job.json"])
        self.assertEqual(run.returncode, 0, run.stderr)
        names = ["contigs.gff3", "lambda.gff3", "lambda_phage.gff3"]
        self.assertEqual(sorted(output["basename"] for output in json.loads(run.stdout)["proteins"]), names)
        direct = os.path.join(self.work, "direct")
        for genome, name in zip(self.GENOMES, names):
            self.direct(direct, ["-f", "gff3", "-t", "gram-negative", "-g", "11"], [genome], name)
        self.assert_same_files(os.path.join(self.work, "out"), direct, names)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in ("cwltool", "toil"):
        sys.exit("usage: workflows_test.py ORFWEIGH_BINARY cwltool|toil")
    BINARY = os.path.abspath(sys.argv[1])
    engine = {"cwltool": "cwltool", "toil": "toil-cwl-runner"}[sys.argv[2]]
    if shutil.which(engine) is None:
        print(f"SKIP: {engine} is missing (tests/deps installs it from Debian)")
        sys.exit(SKIPPED)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(Cwltool if sys.argv[2] == "cwltool" else Toil)
    sys.exit(0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1)
