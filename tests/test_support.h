// What the tests share: the dialogue's texts as the program prints them, the
// lines of a run, the records of the dialogue's output file, and the small
// sequences the tests build their inputs from. Plain strings only, written
// out here rather than taken from the program.
#pragma once

#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------
// The dialogue's texts, in the order they appear.

inline const std::string BANNER = "orfweigh, base to likely protein text file conversion program.\n"
                                  "Finds likely secreted proteins in all six reading frames of a DNA sequence.\n"
                                  "In Windows, double-click in the upper-left corner to cancel\n"
                                  "this program. It is done when the title bar says \"Inactive\".\n\n";
inline const std::string ASK_INPUT = "Name of input file (including path)? ";
inline const std::string ASK_OUTPUT = "Name of output file (including path)? ";
inline const std::string ASK_TABLE =
    "Cleavage table to be used: eukaryotic(0), gram-negative(1), gram-positive(2)? ";
inline const std::string ASK_SLIDES = "Maximum number of times to slide weighing window? ";
inline const std::string ASK_DISTANCE =
    "Maximum distance of positive residue (K or R)\nfrom protein start codon (M) (1 to 10, or more)? ";
inline const std::string ASK_LENGTH = "Minimum length (in amino acids) to write a protein? ";
inline const std::string ASK_EXCLUDE =
    "Any amino acids to be excluded from database\n (especially W, P, N, R, K, D, or C - 0 for none)? ";
inline const std::string BEGIN = "Beginning program.\n";
inline const std::string OVERFLOW_MESSAGE =
    "buffer overflow: a protein of over 8000 amino acids\nhas been found, and this program can't deal with it.\n";

struct TableChoice {
    std::string confirmation;
    unsigned max_weight;
};
inline const TableChoice EUKARYOTIC{"Using eukaryotic signal sequence table.\n", 4087};
inline const TableChoice GRAM_NEGATIVE{"Using gram-negative signal sequence table.\n", 1196};
inline const TableChoice GRAM_POSITIVE{"Using gram-positive signal sequence table.\n", 627};

inline const std::string UP_TO_TABLE = BANNER + ASK_INPUT + ASK_OUTPUT + ASK_TABLE;

inline std::string up_to_weight(const TableChoice& table)
{
    return UP_TO_TABLE + table.confirmation + "Minimum weight to write a protein (0 to " +
           std::to_string(table.max_weight) + ")? ";
}

inline std::string up_to_length(const TableChoice& table)
{
    return up_to_weight(table) + ASK_SLIDES + ASK_DISTANCE + ASK_LENGTH;
}

// Every prompt, up to the exclusion question's.
inline std::string whole_dialogue(const TableChoice& table) { return up_to_length(table) + ASK_EXCLUDE; }

// Every prompt when the answers choose table 0.
inline const std::string DIALOGUE = whole_dialogue(EUKARYOTIC);

// Everything standard output shows up to the start of the main loop when the
// answers choose table 0 and exclude nothing.
inline const std::string EUKARYOTIC_DIALOGUE = DIALOGUE + BEGIN;

// ---------------------------------------------------------------------------
// Standard output of the main loop.

inline std::string progress(uint64_t bases, uint64_t proteins)
{
    return "Read " + std::to_string(bases) + " bases - wrote " + std::to_string(proteins) + " proteins.\n";
}

// Progress lines after every 1000 bases up to `last`, with one protein count.
inline std::string progress_up_to(uint64_t last, uint64_t proteins)
{
    std::string lines;
    for (uint64_t bases = 1000; bases <= last; bases += 1000) lines += progress(bases, proteins);
    return lines;
}

inline std::string done(uint64_t bases, uint64_t proteins)
{
    return "Done! " + std::to_string(bases) + " bases read, " + std::to_string(proteins) + " proteins written.\n";
}

// ---------------------------------------------------------------------------
// Records of the output file.

inline std::string header(int frame_shown, uint64_t position, uint64_t length, uint64_t weight, uint64_t from)
{
    return "> " + std::to_string(frame_shown) + " / " + std::to_string(position) + " (" + std::to_string(length) +
           " amino acids long, weight " + std::to_string(weight) + ", from position " + std::to_string(from) +
           ")\n";
}

// A protein cut into lines of 60 characters, each with its line end.
inline std::string lines_of_60(const std::string& protein)
{
    std::string lines;
    for (size_t at = 0; at < protein.size(); at += 60) lines += protein.substr(at, 60) + "\n";
    return lines;
}

// ---------------------------------------------------------------------------
// Sequences.

inline std::string repeat(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

inline std::string reverse_complement(const std::string& dna)
{
    std::string strand(dna.rbegin(), dna.rend());
    for (char& base : strand) base = base == 'A' ? 'T' : base == 'T' ? 'A' : base == 'C' ? 'G' : 'C';
    return strand;
}

// M K L * : the window after the K is "L" and the stop mark, so it weighs
// 376 (L at position 1), and the best window begins at index 2.
inline const std::string MKL_STOP = "ATGAAACTGTAA";

// The record of M K L * in frame 1 at `position`.
inline std::string mkl_record(uint64_t position) { return header(1, position, 4, 376, 3) + "MKL*\n\n"; }

inline const std::string MKL_RECORD = mkl_record(1);

// Filler codons TTA GCT AGT TAC (L A S Y, repeated): no stop and no M in
// their own frame, while the other two forward frames and all three reverse
// frames meet a stop within every four codons, so only the frame under test
// can grow a long region.
inline const char* const FILLER_CODONS[4] = {"TTA", "GCT", "AGT", "TAC"};
inline const char FILLER_RESIDUES[] = "LASY";

inline std::string filler_dna(int codons)
{
    std::string dna;
    for (int i = 0; i < codons; ++i) dna += FILLER_CODONS[i % 4];
    return dna;
}

inline std::string filler_protein(int residues)
{
    std::string protein;
    for (int i = 0; i < residues; ++i) protein += FILLER_RESIDUES[i % 4];
    return protein;
}
