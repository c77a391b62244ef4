#!/usr/bin/env cwl-runner
# orfweigh on one or more sequence files, all into one output file. Options
# left unset keep the program's own defaults (orfweigh --help, orfweigh(1));
# the output format defaults to gff3 here, the interchange format of pipelines.
cwlVersion: v1.2
class: CommandLineTool
label: likely secreted proteins in the six reading frames of DNA
doc: |
  Translates DNA (FASTA or plain sequence, plain or gzip, bzip2, xz or zstd
  compressed) in six frames and writes the open reading frames whose
  N-terminus looks like a signal sequence, as text, tsv or gff3. The output
  is NAME.txt, NAME.tsv or NAME.gff3, NAME being the first sequence file's
  name without its compression and sequence extensions (genome.fa.gz gives
  genome.gff3) unless the input name gives it.

requirements:
  InlineJavascriptRequirement:
    expressionLib:
      - |
        // The output's name without its extension: the given name, or the
        // first sequence file's without a compression and then a sequence
        // extension, as orfweigh names a plain sequence's record (.txt too).
        function stem(inputs) {
          if (inputs.name) return inputs.name;
          return inputs.sequences[0].basename.replace(/\.(gz|bgz|bz2|xz|zst|zstd)$/i, "")
            .replace(/\.(fa|fasta|fna|fas|fsa|ffn|frn|seq|dna|nt|txt)$/i, "");
        }
        var extension = {text: ".txt", tsv: ".tsv", gff3: ".gff3"};
  ResourceRequirement:
    # The cores are the program's threads, -j. Its memory stays under 12 MiB
    # and 26 more a thread, with the coding sequences 3 and 10 a thread more;
    # the rest leaves room for the table of record names.
    coresMin: $(inputs.threads)
    coresMax: $(inputs.threads)
    ramMin: $(64 + 40 * inputs.threads)
hints:
  SoftwareRequirement:
    packages:
      orfweigh: {}

baseCommand: orfweigh
arguments:
  - prefix: --threads
    valueFrom: $(runtime.cores)
  - prefix: --output
    valueFrom: $(stem(inputs) + extension[inputs.format])
# Status 3: a stretch of over 1,000,000 codons without a stop was left out,
# named on standard error; everything else was written.
successCodes: [0, 3]

inputs:
  sequences:
    type: File[]
    doc: DNA or protein, FASTA or plain sequence, compressed or not; read in turn into one output.
    inputBinding: {position: 10}
  input:
    type:
      - "null"
      - type: enum
        symbols: [auto, dna, protein]
    doc: >-
      What the files hold: DNA, or proteins (a gene caller's .faa, a
      proteome), each scanned as one region [auto: the first record tells].
      With proteins the DNA-only inputs (code, starts, strand, gap, topology,
      coding_sequences) are refused.
    inputBinding: {prefix: --input}
  format:
    type:
      type: enum
      symbols: [text, tsv, gff3]
    default: gff3
    inputBinding: {prefix: --format}
  name:
    type: string?
    doc: The output's name without its extension, instead of the first sequence file's.
  table:
    type:
      - "null"
      - type: enum
        symbols: [eukaryotic, gram-negative, gram-positive]
    doc: The signal-sequence weight table [eukaryotic].
    inputBinding: {prefix: --table}
  min_weight:
    type: int?
    doc: The least weight of a protein's best window [1500, 270, 130 by table].
    inputBinding: {prefix: --min-weight}
  max_slides:
    type: int?
    doc: Window positions tried after the K/R run [10].
    inputBinding: {prefix: --max-slides}
  max_distance:
    type: int?
    doc: A K or R must follow the M within this many residues [10].
    inputBinding: {prefix: --max-distance}
  min_length:
    type: int?
    doc: The shortest protein, in amino acids with the stop [40].
    inputBinding: {prefix: --min-length}
  exclude:
    type: string?
    doc: Leave out proteins holding these amino acids, e.g. W,P,N.
    inputBinding: {prefix: --exclude}
  code:
    type: int?
    doc: The NCBI genetic code (translation table) [1].
    inputBinding: {prefix: --code}
  starts:
    type: string?
    doc: Start codons, e.g. ATG,GTG,TTG, or code for those of the genetic code [ATG].
    inputBinding: {prefix: --starts}
  first_start:
    type: boolean?
    doc: Only proteins that begin at their region's first start codon.
    inputBinding: {prefix: --first-start}
  core:
    type: string?
    doc: Length of the signal's hydrophobic core, MIN or MIN-MAX [8 eukaryotic, 11 bacterial].
    inputBinding: {prefix: --core}
  no_tm:
    type: boolean?
    doc: Leave out proteins with a transmembrane segment after the signal peptide, unless lipoproteins.
    inputBinding: {prefix: --no-tm}
  min_score:
    type: float?
    doc: The least score of a protein, at most one decimal, e.g. 57 or -10.5.
    inputBinding: {prefix: --min-score=, separate: false}
  plain:
    type: boolean?
    doc: The selection rule alone, as the dialogue applies it.
    inputBinding: {prefix: --plain}
  strand:
    type:
      - "null"
      - type: enum
        symbols: [both, forward, reverse]
    doc: Both strands, or frames 1-3 or 4-6 only [both].
    inputBinding: {prefix: --strand}
  gap:
    type: int?
    doc: A run of this many unknown bases is an assembly gap; 0 reads through [10].
    inputBinding: {prefix: --gap}
  topology:
    type:
      - "null"
      - type: enum
        symbols: [circular, linear]
    doc: Read every record as circular or as linear [as its header says, else linear].
    inputBinding: {valueFrom: --$(self)}
  coding_sequences:
    type: boolean?
    doc: Also write each protein's coding sequence as FASTA, to NAME.cds.fa.
    inputBinding: {prefix: --cds, valueFrom: "$(self ? stem(inputs) + '.cds.fa' : null)"}
  threads:
    type: int
    default: 1
    doc: Translating threads, 1 to 64; the output is the same for every count.

outputs:
  proteins:
    type: File
    outputBinding:
      glob: $(stem(inputs) + extension[inputs.format])
  cds:
    type: File?
    outputBinding:
      glob: $(stem(inputs) + ".cds.fa")
