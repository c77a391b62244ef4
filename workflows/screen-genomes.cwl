#!/usr/bin/env cwl-runner
# orfweigh.cwl on each genome of a list, one job per genome, each job's output
# named after its genome (genome.fa.gz gives genome.gff3).
cwlVersion: v1.2
class: Workflow
label: likely secreted proteins of each genome in a list
requirements:
  ScatterFeatureRequirement: {}
  StepInputExpressionRequirement: {}
  InlineJavascriptRequirement: {}

inputs:
  genomes:
    type: File[]
    doc: One DNA file per genome, FASTA or plain sequence, compressed or not.
  format:
    type:
      type: enum
      symbols: [text, tsv, gff3]
    default: gff3
  table:
    type:
      - "null"
      - type: enum
        symbols: [eukaryotic, gram-negative, gram-positive]
  code: int?
  min_weight: int?
  first_start: boolean?
  threads:
    type: int
    default: 1
    doc: Threads of each job.

outputs:
  proteins:
    type: File[]
    outputSource: screen/proteins

steps:
  screen:
    run: orfweigh.cwl
    scatter: sequences
    in:
      # Each genome alone is the tool's list of sequence files.
      sequences:
        source: genomes
        valueFrom: $([self])
      format: format
      table: table
      code: code
      min_weight: min_weight
      first_start: first_start
      threads: threads
    out: [proteins]
