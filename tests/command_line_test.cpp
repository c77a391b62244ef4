// The command-line mode run as a user runs it: options and their errors,
// the golden outputs of the multi-record example, what a failed run leaves
// behind, a closed pipe, and stretches without a stop that outgrow the
// frames.
//
// The weights below come from the dialogue on the same bases (table 0 unless
// a row says otherwise); tsv output is used wherever the format does not
// matter, as it shows every field of a protein on one line.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run_command.h"
#include "signal_evidence_model.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string TSV_HEADER = "record\tstrand\tstart\tend\tframe\tlength\tweight\twindow_start\tstart_codon\t"
                               "first_start\tstarts_before\tpartial\tprotein\tsignal_end\tcore_length\t"
                               "core_hydrophobicity\ttm_after\tlipobox\tscore\n";

// The evidence defaults to what every protein of the fixture has: an ATG, the
// first start of a region that the record's start opens and a stop closes.
// `partial` is given as GFF3 writes it, Prodigal's two digits; tsv writes a
// word for them.
// The signal peptide's evidence comes from the plain model.
const std::map<std::string, std::string> PARTIAL_WORDS = {{"00", "no"}, {"10", "left"}, {"01", "right"}, {"11", "both"}};

std::string row(const std::string& record, char strand, uint64_t start, uint64_t end, int frame, uint32_t length,
                uint32_t weight, uint32_t window, const std::string& protein, const std::string& codon = "ATG",
                uint32_t starts_before = 0, const std::string& partial = "10", int table = 0)
{
    const bool open_start = partial[strand == '+' ? 0 : 1] == '1';
    const std::string first = starts_before != 0 ? "false" : open_start ? "unknown" : "true";
    return record + '\t' + strand + '\t' + std::to_string(start) + '\t' + std::to_string(end) + '\t' +
           std::to_string(frame) + '\t' + std::to_string(length) + '\t' + std::to_string(weight) + '\t' +
           std::to_string(window) + '\t' + codon + '\t' + first + '\t' + std::to_string(starts_before) + '\t' +
           PARTIAL_WORDS.at(partial) + '\t' + protein + evidence_model::tsv_columns(protein, window, table, weight, first == "true") +
           '\n';
}

// The selection rule alone, as these tables were written for it; the
// evidence filters that are on by default have their own tests.
std::vector<std::string> plain(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "--plain");
    return arguments;
}

// ---------------------------------------------------------------------------
// The fixture of the option tests: four records, each with one protein in
// frame 1 and no M in any other frame.
//
// overview: M K, eleven L, A V A G S A, stop. Best window from index 3 with
//   ten slides (4128), from index 2 with one (3578).
// mkl: M K L stop (376; 60 gram-negative, 26 gram-positive).
// k9: M, eight L, K at index 9, four L, stop: found only while the K/R
//   distance is above 9 (1654; 255 gram-negative, 110 gram-positive).
// tga: M K L, then TGA: a stop in code 1, W in code 4 (M K L W L stop, 786).
const std::string FIXTURE = ">overview\nATGAAACTGCTGCTGCTGCTGCTGCTGCTGCTGCTGCTGGCGGTGGCGGGCAGCGCGTAA\n"
                            ">mkl\nATGAAACTGTAA\n"
                            ">k9\nATGCTGCTGCTGCTGCTGCTGCTGCTGAAACTGCTGCTGCTGTAA\n"
                            ">tga\nATGAAACTGTGACTGTAA\n";

const std::string OVERVIEW = row("overview", '+', 1, 60, 1, 20, 4128, 4, "MKLLLLLLLLLLLAVAGSA*");
const std::string OVERVIEW_ONE_SLIDE = row("overview", '+', 1, 60, 1, 20, 3578, 3, "MKLLLLLLLLLLLAVAGSA*");
const std::string MKL = row("mkl", '+', 1, 12, 1, 4, 376, 3, "MKL*");
const std::string K9 = row("k9", '+', 1, 45, 1, 15, 1654, 11, "MLLLLLLLLKLLLL*");
const std::string TGA_STOP = row("tga", '+', 1, 12, 1, 4, 376, 3, "MKL*");
const std::string TGA_W = row("tga", '+', 1, 18, 1, 6, 786, 3, "MKLWL*");
const std::string ALL = TSV_HEADER + OVERVIEW + MKL + K9 + TGA_STOP;

// Two contigs joined by twelve N: M K L L runs into the gap in frame 1, and
// M K L L on the reverse strand runs from the record's end back into it. A
// gap ends both; read through, both read M K L L X X X X Q Q F H to the
// record's ends.
const std::string GAPPED = ">gapped\nATGAAACTGCTG" + std::string(12, 'N') + "CAGCAGTTTCAT\n";
const std::string GAPPED_ENDS = TSV_HEADER + row("gapped", '+', 1, 12, 1, 4, 808, 3, "MKLL", "ATG", 0, "11") +
                                row("gapped", '-', 25, 36, 4, 4, 808, 3, "MKLL", "ATG", 0, "11");
const std::string GAPPED_READ_THROUGH = TSV_HEADER + row("gapped", '+', 1, 36, 1, 12, 876, 3, "MKLLXXXXQQFH", "ATG", 0, "11") +
                                        row("gapped", '-', 1, 36, 4, 12, 876, 3, "MKLLXXXXQQFH", "ATG", 0, "11");

// Rings: M K L stop cut by the origin after M K, on either strand; read as
// linear, M K runs off the end. Twelve bases, so frames stay as they are
// across the origin.
const std::string RING = ">ring\nCTGTAAATGAAA\n";
const std::string RING_REVERSE = ">ring\nTTTCATTTACAG\n";
const std::string RING_FORWARD_ROW = row("ring", '+', 7, 18, 1, 4, 376, 3, "MKL*", "ATG", 0, "00");
const std::string RING_REVERSE_ROW = row("ring", '-', 7, 18, 4, 4, 376, 3, "MKL*", "ATG", 0, "00");
const std::string RING_AS_LINEAR = TSV_HEADER + row("ring", '+', 7, 12, 1, 2, 0, 3, "MK", "ATG", 0, "01");
// Five N at the start and four at the end: one run of nine across the
// origin. Joined, M K X X X L stop crosses it; a gap of nine ends M K at
// the last known base (and after the gap, C T G T A A has no M).
const std::string RING_UNKNOWN_ENDS = ">ring\nNNNNNCTGTAAATGAAANNNN\n";
// One stop in frame 3, T A A across the origin, and M K at base 3: the
// whole ring but that stop is one region.
const std::string RING_ONE_STOP = ">ring\nAAATGAAA" + repeat("CTG", 12) + "T\n";
// No stop in any frame: as a ring, no region ends, so nothing is written.
const std::string RING_WITHOUT_STOP = ">ring\nATGAAA" + repeat("CTG", 11) + "\n";

// A file whose name looks like an option: read as a file after "--".
const std::string DASH_FILE = ">dash\nATGAAACTGTAA\n";

struct FixtureDirectory {
    TemporaryDirectory directory;
    FixtureDirectory()
    {
        write_file(directory.path / "fx.fa", FIXTURE);
        write_file(directory.path / "-w", DASH_FILE);
        write_file(directory.path / "out.tsv", "old\n");
    }
    const fs::path& path() const { return directory.path; }
};

// ---------------------------------------------------------------------------
// Options that run.

struct OptionCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;    // standard input
    std::string expected; // the records, on standard output or in out.tsv
    bool to_file;         // the arguments name out.tsv as the output
};

std::ostream& operator<<(std::ostream& stream, const OptionCase& c) { return stream << c.name; }

const OptionCase OPTION_CASES[] = {
    {"Defaults", {"-f", "tsv", "fx.fa"}, "", TSV_HEADER, false},
    {"DefaultWeightEukaryotic", {"-f", "tsv", "-l", "1", "fx.fa"}, "", TSV_HEADER + OVERVIEW + K9, false},
    {"MinLengthShort", {"-f", "tsv", "-l", "20", "fx.fa"}, "", TSV_HEADER + OVERVIEW, false},
    {"MinLengthLong", {"--format=tsv", "--min-length", "21", "fx.fa"}, "", TSV_HEADER, false},
    {"MinWeightZero", {"--format", "tsv", "-l", "1", "-w", "0", "fx.fa"}, "", ALL, false},
    {"MinWeightAttached", {"-ftsv", "-l1", "-w377", "fx.fa"}, "", TSV_HEADER + OVERVIEW + K9, false},
    {"MinWeightLongEquals", {"-f", "tsv", "--min-length=1", "--min-weight=376", "fx.fa"}, "", ALL, false},
    {"LeadingZeros", {"-f", "tsv", "-l", "001", "-w", "0376", "fx.fa"}, "", ALL, false},
    {"ExcludeShort", {"-f", "tsv", "-l", "1", "-w", "0", "-x", "V", "fx.fa"}, "",
     TSV_HEADER + MKL + K9 + TGA_STOP, false},
    {"ExcludeLowercaseCommas", {"-f", "tsv", "-l", "1", "-w", "0", "--exclude=a,v", "fx.fa"}, "",
     TSV_HEADER + MKL + K9 + TGA_STOP, false},
    {"ExcludeEveryProtein", {"-f", "tsv", "-l", "1", "-w", "0", "--exclude", "WPNL", "fx.fa"}, "", TSV_HEADER,
     false},
    {"DistanceNine", {"-f", "tsv", "-l", "1", "-w", "0", "-d", "9", "fx.fa"}, "",
     TSV_HEADER + OVERVIEW + MKL + TGA_STOP, false},
    {"DistanceLong", {"-f", "tsv", "-l", "1", "-w", "0", "--max-distance=9", "fx.fa"}, "",
     TSV_HEADER + OVERVIEW + MKL + TGA_STOP, false},
    {"DistanceZeroMeansTen", {"-f", "tsv", "-l", "1", "-w", "0", "-d", "0", "fx.fa"}, "", ALL, false},
    {"OneSlide", {"-f", "tsv", "-l", "1", "-w", "0", "-s", "1", "fx.fa"}, "",
     TSV_HEADER + OVERVIEW_ONE_SLIDE + MKL + K9 + TGA_STOP, false},
    {"SlidesZeroMeansOne", {"-f", "tsv", "-l", "1", "-w", "0", "--max-slides", "0", "fx.fa"}, "",
     TSV_HEADER + OVERVIEW_ONE_SLIDE + MKL + K9 + TGA_STOP, false},
    {"GramNegativeByNumber", {"-f", "tsv", "-l", "1", "-w", "0", "-t", "1", "fx.fa"}, "",
     TSV_HEADER + row("overview", '+', 1, 60, 1, 20, 925, 4, "MKLLLLLLLLLLLAVAGSA*", "ATG", 0, "10", 1) +
         row("mkl", '+', 1, 12, 1, 4, 60, 3, "MKL*", "ATG", 0, "10", 1) + row("k9", '+', 1, 45, 1, 15, 255, 11, "MLLLLLLLLKLLLL*", "ATG", 0, "10", 1) +
         row("tga", '+', 1, 12, 1, 4, 60, 3, "MKL*", "ATG", 0, "10", 1),
     false},
    {"GramPositiveByName", {"-f", "tsv", "-l", "1", "-w", "0", "--table=gram-positive", "fx.fa"}, "",
     TSV_HEADER + row("overview", '+', 1, 60, 1, 20, 423, 4, "MKLLLLLLLLLLLAVAGSA*", "ATG", 0, "10", 2) +
         row("mkl", '+', 1, 12, 1, 4, 26, 3, "MKL*", "ATG", 0, "10", 2) + row("k9", '+', 1, 45, 1, 15, 110, 11, "MLLLLLLLLKLLLL*", "ATG", 0, "10", 2) +
         row("tga", '+', 1, 12, 1, 4, 26, 3, "MKL*", "ATG", 0, "10", 2),
     false},
    // Default weights: 270 keeps out k9 (255), 130 keeps out k9 (110).
    {"DefaultWeightGramNegative", {"-f", "tsv", "-l", "1", "--table", "gram-negative", "fx.fa"}, "",
     TSV_HEADER + row("overview", '+', 1, 60, 1, 20, 925, 4, "MKLLLLLLLLLLLAVAGSA*", "ATG", 0, "10", 1), false},
    {"DefaultWeightGramPositive", {"-f", "tsv", "-l", "1", "-t", "2", "fx.fa"}, "",
     TSV_HEADER + row("overview", '+', 1, 60, 1, 20, 423, 4, "MKLLLLLLLLLLLAVAGSA*", "ATG", 0, "10", 2), false},
    {"WeightAtTheTablesBound", {"-f", "tsv", "-l", "1", "-t", "gram-positive", "-w", "627", "fx.fa"}, "",
     TSV_HEADER, false},
    {"CodeFour", {"-f", "tsv", "-l", "1", "-w", "0", "-g", "4", "fx.fa"}, "",
     TSV_HEADER + OVERVIEW + MKL + K9 + TGA_W, false},
    {"CodeEleven", {"-f", "tsv", "-l", "1", "-w", "0", "--code=11", "fx.fa"}, "", ALL, false},
    {"OptionsAfterTheFile", {"fx.fa", "-f", "tsv", "-l", "1", "-w", "0"}, "", ALL, false},
    {"NoFileReadsStandardInput", {"-f", "tsv", "-l", "1", "-w", "0"}, FIXTURE, ALL, false},
    {"DashReadsStandardInput", {"-f", "tsv", "-l", "1", "-w", "0", "-"}, FIXTURE, ALL, false},
    {"DashBetweenFiles", {"-f", "tsv", "-l", "1", "-w", "0", "fx.fa", "-", "--", "-w"}, ">stdin_record\nATGAAACTGTAA\n",
     ALL + row("stdin_record", '+', 1, 12, 1, 4, 376, 3, "MKL*") + row("dash", '+', 1, 12, 1, 4, 376, 3, "MKL*"),
     false},
    {"DoubleDashEndsOptions", {"-f", "tsv", "-l", "1", "-w", "0", "--", "-w"}, "",
     TSV_HEADER + row("dash", '+', 1, 12, 1, 4, 376, 3, "MKL*"), false},
    {"OutputShort", {"-f", "tsv", "-l", "1", "-w", "0", "-o", "out.tsv", "fx.fa"}, "", ALL, true},
    {"OutputLongEquals", {"-f", "tsv", "-l", "1", "-w", "0", "--output=out.tsv", "fx.fa"}, "", ALL, true},
    {"Quiet", {"-q", "-f", "tsv", "-l", "1", "-w", "0", "--quiet", "fx.fa"}, "", ALL, false},
    {"GroupedFlags", {"-qftsv", "-l1", "-w0", "fx.fa"}, "", ALL, false},
    // Start codons: GTG and TTG start proteins written with M; inside a
    // protein GTG stays V and weighs as V (L 376 + V 124 at window positions
    // 1 and 2). Each is the first start of a region that a stop opens.
    {"StartsGtgTtg", {"-f", "tsv", "-l", "1", "-w", "0", "--starts", "ATG,GTG,TTG"},
     ">gtg\nTAAGTGAAACTGGTGTAA\n>ttg\nTAACCCTTGAAACTGTAA\n",
     TSV_HEADER + row("gtg", '+', 4, 18, 1, 5, 500, 3, "MKLV*", "GTG", 0, "00") +
         row("ttg", '+', 7, 18, 1, 4, 376, 3, "MKL*", "TTG", 0, "00"),
     false},
    {"StartsLowercaseAndUracil", {"-f", "tsv", "-l", "1", "-w", "0", "--starts=gug,ttg"},
     ">gtg\nTAAGTGAAACTGGTGTAA\n", TSV_HEADER + row("gtg", '+', 4, 18, 1, 5, 500, 3, "MKLV*", "GTG", 0, "00"), false},
    // Without ATG among the starts, ATG is a plain M.
    {"StartsWithoutAtg", {"-f", "tsv", "-l", "1", "-w", "0", "--starts", "GTG"}, "", TSV_HEADER, false},
    // Code 11's starts: TTG, CTG, ATT, ATC, ATA, ATG, GTG; here an ATT
    // after an ATG that has no K or R within reach (-d 2).
    {"StartsOfTheCode", {"-f", "tsv", "-l", "1", "-w", "0", "-d", "2", "-g", "11", "--starts", "code"},
     ">att\nTAAATGCCCATTAAACTGTAA\n",
     TSV_HEADER + row("att", '+', 10, 21, 1, 4, 376, 3, "MKL*", "ATT", 1, "00"), false},
    // A GTG start is not left out by -x V: it is written as M.
    {"StartsExcludingTheirResidue", {"-f", "tsv", "-l", "1", "-w", "0", "-x", "V", "--starts", "ATG,GTG"},
     ">gtg\nTAAGTGAAACTGTAA\n", TSV_HEADER + row("gtg", '+', 4, 15, 1, 4, 376, 3, "MKL*", "GTG", 0, "00"), false},
    // The fixture's proteins begin where their records begin: none is known
    // to be its region's first start. After a stop, one is.
    {"FirstStartLeavesOutOpenStarts", {"-f", "tsv", "-l", "1", "-w", "0", "--first-start", "fx.fa"}, "", TSV_HEADER,
     false},
    {"FirstStartKeepsFirstStarts", {"-f", "tsv", "-l", "1", "-w", "0", "--first-start"}, ">closed\nTAAATGAAACTGTAA\n",
     TSV_HEADER + row("closed", '+', 4, 15, 1, 4, 376, 3, "MKL*", "ATG", 0, "00"), false},
    {"FirstStartLeavesOutLaterOnes", {"-f", "tsv", "-l", "1", "-w", "0", "-d", "2", "-g", "11", "--starts", "code",
                                      "--first-start"},
     ">att\nTAAATGCCCATTAAACTGTAA\n", TSV_HEADER, false},
    {"StrandForward", {"-f", "tsv", "-l", "1", "-w", "0", "--strand", "forward", "fx.fa"}, "", ALL, false},
    {"StrandReverse", {"-f", "tsv", "-l", "1", "-w", "0", "--strand=reverse", "fx.fa"}, "", TSV_HEADER, false},
    {"StrandReverseOfAReverseProtein", {"-f", "tsv", "-l", "1", "-w", "0", "--strand", "reverse"},
     ">rev\nTTACAGTTTCAT\n", TSV_HEADER + row("rev", '-', 1, 12, 4, 4, 376, 3, "MKL*", "ATG", 0, "01"), false},
    {"GapByDefaultTen", {"-f", "tsv", "-l", "1", "-w", "0"}, GAPPED, GAPPED_ENDS, false},
    {"GapTwelve", {"-f", "tsv", "-l", "1", "-w", "0", "--gap", "12"}, GAPPED, GAPPED_ENDS, false},
    {"GapThirteenReadsThrough", {"-f", "tsv", "-l", "1", "-w", "0", "--gap=13"}, GAPPED, GAPPED_READ_THROUGH, false},
    {"GapZeroReadsThrough", {"-f", "tsv", "-l", "1", "-w", "0", "--gap", "0"}, GAPPED, GAPPED_READ_THROUGH, false},
    {"GapOne", {"-f", "tsv", "-l", "1", "-w", "0", "--gap", "1"}, GAPPED, GAPPED_ENDS, false},
    {"CircularForward", {"-f", "tsv", "-l", "1", "-w", "0", "--circular"}, RING, TSV_HEADER + RING_FORWARD_ROW, false},
    {"CircularReverse", {"-f", "tsv", "-l", "1", "-w", "0", "--circular"}, RING_REVERSE,
     TSV_HEADER + RING_REVERSE_ROW, false},
    {"LinearUnlessMarked", {"-f", "tsv", "-l", "1", "-w", "0"}, RING, RING_AS_LINEAR, false},
    {"MarkedCircularTrue", {"-f", "tsv", "-l", "1", "-w", "0"}, ">ring length=12 circular=true\nCTGTAAATGAAA\n",
     TSV_HEADER + RING_FORWARD_ROW, false},
    {"MarkedTopologyCircular", {"-f", "tsv", "-l", "1", "-w", "0"}, ">ring [topology=circular]\nTTTCATTTACAG\n",
     TSV_HEADER + RING_REVERSE_ROW, false},
    {"LinearOverridesTheMark", {"-f", "tsv", "-l", "1", "-w", "0", "--linear"}, ">ring circular=true\nCTGTAAATGAAA\n",
     RING_AS_LINEAR, false},
    {"LastOfCircularAndLinear", {"-f", "tsv", "-l", "1", "-w", "0", "--circular", "--linear"}, RING, RING_AS_LINEAR,
     false},
    {"CircularGff3", {"-f", "gff3", "-l", "1", "-w", "0", "--circular"}, RING,
     "##gff-version 3\n# orfweigh " ORFWEIGH_VERSION "; command line: orfweigh --plain -f gff3 -l 1 -w 0 --circular\n"
     "##sequence-region ring 1 12\n"
     "ring\torfweigh\tregion\t1\t12\t.\t.\t.\tIs_circular=true\n"
     "ring\torfweigh\tCDS\t7\t18\t376\t+\t0\tID=ring:+:7;length=4;window_start=3;start_codon=ATG;first_start=true;"
     "starts_before=0;partial=00;signal_end=3;core_length=1;core_hydrophobicity=3.80;tm_after=0;lipobox=false;"
     "score=18.4\n"
     "ring\torfweigh\tsignal_peptide\t7\t15\t.\t+\t.\tParent=ring:+:7\n",
     false},
    {"CircularUnknownRunsJoined", {"-f", "tsv", "-l", "1", "-w", "0", "--circular"}, RING_UNKNOWN_ENDS,
     TSV_HEADER + row("ring", '+', 12, 32, 3, 7, 449, 3, "MKXXXL*", "ATG", 0, "00"), false},
    {"CircularGapAcrossTheOrigin", {"-f", "tsv", "-l", "1", "-w", "0", "--circular", "--gap", "9"},
     RING_UNKNOWN_ENDS, TSV_HEADER + row("ring", '+', 12, 17, 3, 2, 0, 3, "MK", "ATG", 0, "01"), false},
    {"CircularOneStopAcrossTheOrigin", {"-f", "tsv", "-l", "1", "-w", "0", "--circular"}, RING_ONE_STOP,
     TSV_HEADER + row("ring", '+', 3, 47, 3, 15, 3457, 3, "MKLLLLLLLLLLLL*", "ATG", 0, "00"), false},
    {"CircularWithoutAStop", {"-f", "tsv", "-l", "1", "-w", "0", "--circular"}, RING_WITHOUT_STOP, TSV_HEADER, false},
    {"LinearWithoutAStop", {"-f", "tsv", "-l", "1", "-w", "0"}, RING_WITHOUT_STOP,
     TSV_HEADER + row("ring", '+', 1, 39, 1, 13, 3292, 3, "MKLLLLLLLLLLL", "ATG", 0, "11"), false},
    {"GapLargest", {"-f", "tsv", "-l", "1", "-w", "0", "--gap", "100000"}, GAPPED, GAPPED_READ_THROUGH, false},
};

class OptionRuns : public testing::TestWithParam<OptionCase> {};

TEST_P(OptionRuns, WriteTheirRecords)
{
    const OptionCase& c = GetParam();
    FixtureDirectory fixture;
    const ProgramRun run = run_command(fixture.path(), plain(c.arguments), c.input);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    if (c.to_file) {
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(read_file(fixture.path() / "out.tsv"), c.expected);
    } else {
        EXPECT_EQ(run.out, c.expected);
        EXPECT_EQ(read_file(fixture.path() / "out.tsv"), "old\n");
    }
    EXPECT_EQ(file_names(fixture.path()), (std::vector<std::string>{"-w", "fx.fa", "out.tsv"}));
}

INSTANTIATE_TEST_SUITE_P(CommandLine, OptionRuns, testing::ValuesIn(OPTION_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Options refused: one line naming the option, a hint, status 1, and no
// output file created or changed. Every case also names out.tsv (holding
// "old") or new.tsv (absent) as the output and an input that would open.

struct ErrorCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string named; // the first line must hold this
};

std::ostream& operator<<(std::ostream& stream, const ErrorCase& c) { return stream << c.name; }

const ErrorCase ERROR_CASES[] = {
    {"WeightTrailingLetter", {"-o", "out.tsv", "-w", "12x", "fx.fa"}, "'12x' for -w/--min-weight"},
    {"WeightExponent", {"-o", "new.tsv", "--min-weight=1e3", "fx.fa"}, "'1e3' for -w/--min-weight"},
    {"WeightNegative", {"-o", "out.tsv", "-w", "-5", "fx.fa"}, "'-5' for -w/--min-weight"},
    {"WeightHuge", {"-o", "out.tsv", "-w", "99999999999", "fx.fa"}, "'99999999999' for -w/--min-weight"},
    {"WeightPlusSign", {"-o", "out.tsv", "-w", "+5", "fx.fa"}, "'+5' for -w/--min-weight"},
    {"WeightBlank", {"-o", "out.tsv", "-w", " 5", "fx.fa"}, "' 5' for -w/--min-weight"},
    {"WeightEmpty", {"-o", "out.tsv", "--min-weight=", "fx.fa"}, "'' for -w/--min-weight"},
    {"WeightAboveEukaryotic", {"-o", "out.tsv", "-w", "4088", "fx.fa"}, "from 0 to 4087"},
    {"WeightAboveGramNegative", {"-o", "out.tsv", "-w", "1197", "-t", "1", "fx.fa"}, "from 0 to 1196"},
    {"WeightAboveGramPositive", {"-o", "new.tsv", "-t", "gram-positive", "-w", "628", "fx.fa"}, "from 0 to 627"},
    {"SlidesLetters", {"-o", "out.tsv", "-s", "12x", "fx.fa"}, "'12x' for -s/--max-slides"},
    {"SlidesAboveThirtyTwoBits", {"-o", "out.tsv", "--max-slides=4294967296", "fx.fa"}, "-s/--max-slides"},
    {"DistanceNegative", {"-o", "out.tsv", "-d", "-5", "fx.fa"}, "'-5' for -d/--max-distance"},
    {"DistanceExponent", {"-o", "out.tsv", "--max-distance", "1e3", "fx.fa"}, "-d/--max-distance"},
    // No K or R can stand below index 1, where the M is.
    {"DistanceOne", {"-o", "new.tsv", "-d", "1", "fx.fa"}, "'1' for -d/--max-distance: a whole number from 2"},
    {"LengthZero", {"-o", "out.tsv", "-l", "0", "fx.fa"}, "'0' for -l/--min-length"},
    {"LengthAboveLimit", {"-o", "new.tsv", "-l", "1000001", "fx.fa"}, "'1000001' for -l/--min-length"},
    {"ExcludeUnknownLetter", {"-o", "out.tsv", "-x", "WZ", "fx.fa"}, "'WZ' for -x/--exclude"},
    {"ExcludeDigit", {"-o", "out.tsv", "--exclude=W1", "fx.fa"}, "-x/--exclude"},
    {"ExcludeAmbiguityLetter", {"-o", "out.tsv", "-x", "B", "fx.fa"}, "-x/--exclude"},
    {"ExcludeX", {"-o", "out.tsv", "-x", "X", "fx.fa"}, "-x/--exclude"},
    {"TableNumber", {"-o", "out.tsv", "-t", "3", "fx.fa"}, "'3' for -t/--table"},
    {"TableName", {"-o", "new.tsv", "--table=bacteria", "fx.fa"}, "'bacteria' for -t/--table"},
    {"FormatUnknown", {"-o", "out.tsv", "-f", "gtf", "fx.fa"}, "'gtf' for -f/--format"},
    {"CodeUnknown", {"-o", "out.tsv", "-g", "7", "fx.fa"}, "'7' for -g/--code"},
    {"CodeZero", {"-o", "out.tsv", "--code=0", "fx.fa"}, "-g/--code"},
    {"StartsTwoBases", {"-o", "out.tsv", "--starts", "AT", "fx.fa"}, "'AT' for --starts: codons of A, C, G and T"},
    {"StartsFourBases", {"-o", "out.tsv", "--starts=ATGA", "fx.fa"}, "'ATGA' for --starts"},
    {"StartsAmbiguityLetter", {"-o", "out.tsv", "--starts", "ATG,NTG", "fx.fa"}, "'ATG,NTG' for --starts"},
    {"StartsBlankAfterComma", {"-o", "out.tsv", "--starts", "ATG, GTG", "fx.fa"}, "'ATG, GTG' for --starts"},
    {"StartsTrailingComma", {"-o", "out.tsv", "--starts", "ATG,", "fx.fa"}, "'ATG,' for --starts"},
    {"StartsEmpty", {"-o", "new.tsv", "--starts=", "fx.fa"}, "'' for --starts"},
    {"StartsCodeCase", {"-o", "out.tsv", "--starts", "Code", "fx.fa"}, "'Code' for --starts"},
    {"CoreLetters", {"-o", "out.tsv", "--core", "1x", "fx.fa"}, "'1x' for --core"},
    {"CoreMaxBelowMin", {"-o", "out.tsv", "--core=12-8", "fx.fa"}, "'12-8' for --core"},
    {"CoreTrailingDash", {"-o", "new.tsv", "--core", "8-", "fx.fa"}, "'8-' for --core"},
    {"CoreAboveLimit", {"-o", "out.tsv", "--core", "1001", "fx.fa"}, "'1001' for --core"},
    {"ScoreTwoDecimals", {"-o", "out.tsv", "--min-score", "5.25", "fx.fa"}, "'5.25' for --min-score"},
    {"ScoreLetters", {"-o", "out.tsv", "--min-score=high", "fx.fa"}, "'high' for --min-score"},
    {"ScoreEmpty", {"-o", "new.tsv", "--min-score=", "fx.fa"}, "'' for --min-score"},
    {"ScorePlusSign", {"-o", "out.tsv", "--min-score", "+5", "fx.fa"}, "'+5' for --min-score"},
    // Four start codons of one amino acid (L) besides ATG do not fit its letters.
    {"StartsFourOfOneAminoAcid", {"-o", "out.tsv", "--starts", "TTA,TTG,CTG,CTT", "fx.fa"},
     "at most three start codons besides ATG that code the same amino acid"},
    // A stop codon never starts a protein, in the genetic code chosen.
    {"StartsStopCodon", {"-o", "out.tsv", "--starts", "TAA", "fx.fa"},
     "'TAA' for --starts: TAA is a stop codon in genetic code 1"},
    {"StartsListHoldingAStop", {"-o", "new.tsv", "--starts=ATG,GTG,uga", "fx.fa"},
     "'ATG,GTG,uga' for --starts: TGA is a stop codon in genetic code 1"},
    {"StartsStopOfTheChosenCode", {"-o", "out.tsv", "--starts", "ATG,AGA", "-g", "2", "fx.fa"},
     "'ATG,AGA' for --starts: AGA is a stop codon in genetic code 2"},
    {"StrandUnknown", {"-o", "out.tsv", "--strand", "plus", "fx.fa"}, "'plus' for --strand: both, forward or reverse"},
    {"StrandSign", {"-o", "new.tsv", "--strand=+", "fx.fa"}, "'+' for --strand"},
    {"StrandMissingValue", {"-o", "out.tsv", "fx.fa", "--strand"}, "'--strand'"},
    {"FirstStartTakesNoValue", {"-o", "out.tsv", "--first-start=yes", "fx.fa"}, "'--first-start'"},
    {"OutputEmpty", {"-o", "", "fx.fa"}, "-o/--output"},
    {"CdsEmpty", {"-o", "out.tsv", "--cds=", "fx.fa"}, "'' for --cds: a file name"},
    {"CdsMissingValue", {"-o", "new.tsv", "fx.fa", "--cds"}, "'--cds'"},
    {"GapNegative", {"-o", "out.tsv", "--gap", "-5", "fx.fa"}, "'-5' for --gap: a whole number from 0 to 100000"},
    {"GapLetters", {"-o", "out.tsv", "--gap=1x", "fx.fa"}, "'1x' for --gap"},
    {"GapAboveLimit", {"-o", "new.tsv", "--gap", "100001", "fx.fa"}, "'100001' for --gap"},
    {"GapEmpty", {"-o", "out.tsv", "--gap=", "fx.fa"}, "'' for --gap"},
    {"GapMissingValue", {"-o", "out.tsv", "fx.fa", "--gap"}, "'--gap'"},
    {"CircularTakesNoValue", {"-o", "out.tsv", "--circular=yes", "fx.fa"}, "'--circular'"},
    {"LinearTakesNoValue", {"-o", "new.tsv", "--linear=1", "fx.fa"}, "'--linear'"},
    {"MissingValueShort", {"-o", "out.tsv", "fx.fa", "-w"}, "'-w'"},
    {"MissingValueLong", {"-o", "new.tsv", "fx.fa", "--min-weight"}, "'--min-weight'"},
    {"MissingValueAfterFlag", {"-o", "out.tsv", "fx.fa", "-qw"}, "'-w'"},
    {"UnknownShort", {"-o", "out.tsv", "-Z", "fx.fa"}, "'-Z'"},
    {"UnknownLong", {"-o", "new.tsv", "--bogus", "fx.fa"}, "'--bogus'"},
    {"AmbiguousLong", {"-o", "out.tsv", "--min", "1", "fx.fa"}, "'--min'"},
    {"ValueForAFlag", {"-o", "out.tsv", "--quiet=1", "fx.fa"}, "'--quiet'"},
    // Options are checked before any file is opened.
    {"BeforeAMissingFile", {"-o", "out.tsv", "missing.fa", "-w", "12x"}, "'12x' for -w/--min-weight"},
};

class OptionErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(OptionErrors, EndWithOneLineAndAHint)
{
    const ErrorCase& c = GetParam();
    FixtureDirectory fixture;
    const ProgramRun run = run_command(fixture.path(), c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    const std::string hint = "Try 'orfweigh --help'.\n";
    ASSERT_TRUE(run.err.ends_with("\n" + hint)) << run.err;
    const std::string message = run.err.substr(0, run.err.size() - hint.size());
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_TRUE(message.starts_with("orfweigh: ")) << message;
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
    EXPECT_EQ(read_file(fixture.path() / "out.tsv"), "old\n");
    EXPECT_EQ(file_names(fixture.path()), (std::vector<std::string>{"-w", "fx.fa", "out.tsv"}));
}

INSTANTIATE_TEST_SUITE_P(CommandLine, OptionErrors, testing::ValuesIn(ERROR_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Names typed in another case run as their lowercase form.

struct CaseVariant {
    const char* name;
    std::vector<std::string> typed, lowercase;
};

std::ostream& operator<<(std::ostream& stream, const CaseVariant& c) { return stream << c.name; }

const CaseVariant CASE_VARIANTS[] = {
    {"FormatCase", {"--format=GFF3"}, {"--format=gff3"}},
    {"FormatTsv", {"-f", "TSV"}, {"-f", "tsv"}},
    {"FormatText", {"-f", "Text"}, {"-f", "text"}},
    {"TableMixedCase", {"-f", "tsv", "-t", "Gram-Negative"}, {"-f", "tsv", "-t", "gram-negative"}},
    {"TableUppercaseEquals", {"-f", "tsv", "--table=EUKARYOTIC"}, {"-f", "tsv", "--table=eukaryotic"}},
    {"StrandCapitalised", {"-f", "tsv", "--strand", "Forward"}, {"-f", "tsv", "--strand", "forward"}},
    {"StrandUppercase", {"-f", "tsv", "--strand=REVERSE"}, {"-f", "tsv", "--strand=reverse"}},
};

// The output without the GFF3 line that records the command line as typed.
std::string without_command_line(const std::string& output)
{
    const size_t at = output.find("\n# orfweigh ");
    return at == std::string::npos ? output : output.substr(0, at) + output.substr(output.find('\n', at + 1));
}

class CaseVariants : public testing::TestWithParam<CaseVariant> {};

TEST_P(CaseVariants, RunAsTheLowercaseName)
{
    const CaseVariant& c = GetParam();
    FixtureDirectory fixture;
    const auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"-l", "1", "-w", "0", "fx.fa"});
        return run_command(fixture.path(), plain(arguments));
    };
    const ProgramRun typed = run(c.typed), lowercase = run(c.lowercase);
    EXPECT_EQ(typed.status, 0);
    EXPECT_EQ(typed.err, "");
    EXPECT_EQ(lowercase.status, 0);
    EXPECT_FALSE(typed.out.empty());
    EXPECT_EQ(without_command_line(typed.out), without_command_line(lowercase.out));
}

INSTANTIATE_TEST_SUITE_P(CommandLine, CaseVariants, testing::ValuesIn(CASE_VARIANTS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, HelpAndVersionGoToStandardOutput)
{
    FixtureDirectory fixture;
    for (const char* option : {"-h", "--help", "--he"}) {
        const ProgramRun run = run_command(fixture.path(), {option, "-w", "12x", "fx.fa"});
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_TRUE(run.out.starts_with("Usage: orfweigh [OPTIONS] [FILE...]\n")) << option;
        for (const char* listed : {"--table", "--min-weight", "--max-slides", "--max-distance", "--min-length",
                                   "--exclude", "--code", "--output", "--format", "--quiet", "--version"})
            EXPECT_NE(run.out.find(listed), std::string::npos) << option << " lists " << listed;
        // Every compression the reader takes.
        for (const char* format : {"gzip", "bgzip", "bzip2", "xz", "zstd"})
            EXPECT_NE(run.out.find(format), std::string::npos) << option << " names " << format;
        // '-' reads a pipe; no argument at all starts the dialogue instead.
        EXPECT_NE(run.out.find("'orfweigh -' reads a pipe on standard input"), std::string::npos) << option;
        EXPECT_NE(run.out.find("Without any argument at all"), std::string::npos) << option;
        EXPECT_EQ(run.err, "") << option;
    }
    for (const char* option : {"-V", "--version"}) {
        const ProgramRun run = run_command(fixture.path(), {option});
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_EQ(run.out, "orfweigh " ORFWEIGH_VERSION "\n") << option;
        EXPECT_EQ(run.err, "") << option;
    }
    EXPECT_EQ(file_names(fixture.path()), (std::vector<std::string>{"-w", "fx.fa", "out.tsv"}));
}

// ---------------------------------------------------------------------------
// Golden outputs: examples/contigs.fa with the default settings in each
// format, run from the examples folder so that the gff3 comment line holds a
// fixed command line.

class Golden : public testing::TestWithParam<const char*> {};

TEST_P(Golden, MatchesTheExample)
{
    const std::string format = GetParam();
    const fs::path examples = fs::path(ORFWEIGH_SOURCE_DIR) / "examples";
    const ProgramRun run = run_command(examples, {"-f", format, "contigs.fa"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string extension = format == "text" ? "txt" : format;
    std::string expected = read_file(examples / ("contigs.expected." + extension));
    ASSERT_FALSE(expected.empty());
    // The gff3 comment line names the version that wrote the file: the
    // golden file's may be older.
    if (format == "gff3") {
        const std::string prefix = "##gff-version 3\n# orfweigh ";
        ASSERT_TRUE(expected.starts_with(prefix));
        expected.replace(prefix.size(), expected.find(';') - prefix.size(), ORFWEIGH_VERSION);
    }
    EXPECT_EQ(run.out, expected);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Golden, testing::Values("text", "tsv", "gff3"),
                         [](const auto& info) { return std::string(info.param); });

// ---------------------------------------------------------------------------
// The evidence filters keep the same hits in every format: text records show
// no evidence, so for them only the core is weighed unless a filter needs
// the rest, and they must still hold exactly the hits tsv and gff3 hold.

std::vector<std::string> split_on(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1)
        parts.push_back(text.substr(from, at - from));
    if (from < text.size()) parts.push_back(text.substr(from));
    return parts;
}

// The hits' IDs as each format writes them: the text header's first word,
// gff3's CDS ID, and tsv's record, strand and the end where the M's codon is.
std::vector<std::string> hit_ids(const std::string& format, const std::string& out)
{
    std::vector<std::string> ids;
    for (const std::string& line : split_on(out, '\n')) {
        if (format == "text" && line.starts_with(">")) {
            ids.push_back(line.substr(1, line.find(' ') - 1));
        } else if (format == "gff3" && line.find("\tCDS\t") != std::string::npos) {
            const size_t id = line.find("ID=") + 3;
            ids.push_back(line.substr(id, line.find(';', id) - id));
        } else if (format == "tsv" && !line.starts_with("record\t")) {
            const std::vector<std::string> field = split_on(line, '\t');
            ids.push_back(field[0] + ":" + field[1] + ":" + (field[1] == "+" ? field[2] : field[3]));
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST(EvidenceFilters, KeepTheSameHitsInEveryFormat)
{
    const fs::path examples = fs::path(ORFWEIGH_SOURCE_DIR) / "examples";
    const std::vector<std::vector<std::string>> filters = {
        {}, {"--no-tm"}, {"--min-score", "40"}, {"--core", "11-14"}, {"--plain"}, {"--core", "0", "--no-tm", "--min-score", "30"}};
    for (const auto& filter : filters) {
        std::vector<std::string> kept[3];
        const char* formats[3] = {"text", "tsv", "gff3"};
        for (int f = 0; f < 3; ++f) {
            std::vector<std::string> arguments = {"-q", "-t", "gram-negative", "-f", formats[f]};
            arguments.insert(arguments.end(), filter.begin(), filter.end());
            arguments.push_back("contigs.fa");
            const ProgramRun run = run_command(examples, arguments);
            ASSERT_EQ(run.status, 0) << run.err;
            kept[f] = hit_ids(formats[f], run.out);
        }
        const std::string label = filter.empty() ? "defaults" : filter.front();
        EXPECT_FALSE(kept[1].empty()) << label;
        EXPECT_EQ(kept[0], kept[1]) << label;
        EXPECT_EQ(kept[2], kept[1]) << label;
    }
}

// ---------------------------------------------------------------------------
// Safe output: a run that fails leaves out.tsv as it was and no temporary
// file; one that succeeds replaces it.

struct FailedRunCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string message;     // standard error, exactly
    std::string input_file = ""; // opened as standard input
};

std::ostream& operator<<(std::ostream& stream, const FailedRunCase& c) { return stream << c.name; }

const FailedRunCase FAILED_RUN_CASES[] = {
    {"MissingFileAfterAGoodOne", {"-o", "out.tsv", "fx.fa", "missing.fa"}, 1,
     "orfweigh: missing.fa: No such file or directory\n"},
    {"TruncatedGzip", {"-o", "out.tsv", "fx.fa", "truncated.fa.gz"}, 4,
     "orfweigh: truncated.fa.gz: unexpected end of file\n"},
    {"FastqInput", {"-o", "out.tsv", "fx.fa", "reads.fq"}, 4,
     "orfweigh: reads.fq: FASTQ, not FASTA; convert it first, for example with 'seqtk seq -a'\n"},
    {"FolderAsInput", {"-o", "out.tsv", "fx.fa", "folder"}, 1, "orfweigh: folder: Is a directory\n"},
    {"OutputIsAnInput", {"-o", "fx.fa", "fx.fa"}, 1,
     "orfweigh: fx.fa: the output file is one of the input files\n"},
    {"OutputFolderMissing", {"-o", "nowhere/out.tsv", "fx.fa"}, 1,
     "orfweigh: nowhere/out.tsv: No such file or directory\n"},
    // Standard input is an input too: `orfweigh -o g.fa < g.fa` must not
    // replace the genome.
    {"OutputIsStandardInput", {"-o", "fx.fa"}, 1, "orfweigh: fx.fa: the output file is one of the input files\n",
     "fx.fa"},
    {"OutputIsStandardInputByDash", {"-o", "fx.fa", "-"}, 1,
     "orfweigh: fx.fa: the output file is one of the input files\n", "fx.fa"},
    {"OutputIsStandardInputAmongFiles", {"-o", "fx.fa", "reads.fq", "-"}, 1,
     "orfweigh: fx.fa: the output file is one of the input files\n", "fx.fa"},
    // A folder is refused before anything is read.
    {"OutputIsAFolder", {"-o", "folder", "fx.fa"}, 1, "orfweigh: folder: Is a directory\n"},
};

class FailedRuns : public testing::TestWithParam<FailedRunCase> {};

TEST_P(FailedRuns, KeepTheOldOutput)
{
    const FailedRunCase& c = GetParam();
    FixtureDirectory fixture;
    // Long enough that the records written before the failure fill more than
    // one buffer of output.
    std::string fasta, other_names;
    for (int i = 0; i < 20000; ++i) {
        fasta += ">r" + std::to_string(i) + "\nATGAAACTGTAA\n";
        other_names += ">s" + std::to_string(i) + "\nATGAAACTGTAA\n";
    }
    write_file(fixture.path() / "fx.fa", fasta);
    write_file(fixture.path() / "truncated.fa.gz", through(fixture.path(), "gzip -c", other_names).substr(0, 3000));
    write_file(fixture.path() / "reads.fq", "@read1\nACGTACGT\n+\nIIIIIIII\n");
    fs::create_directory(fixture.path() / "folder");
    const std::vector<std::string> before = file_names(fixture.path());

    std::vector<std::string> arguments = {"-w", "0", "-l", "1"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramRun run = run_command(fixture.path(), plain(arguments), "", {}, c.input_file);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(read_file(fixture.path() / "out.tsv"), "old\n");
    EXPECT_EQ(read_file(fixture.path() / "fx.fa"), fasta);
    EXPECT_EQ(file_names(fixture.path()), before);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, FailedRuns, testing::ValuesIn(FAILED_RUN_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A finished run ends with one summary line on standard error, a file here
// as in a workflow's log: what was read and written, the settings that decide
// it, and the time. -q leaves it out, as does a run that fails.
TEST(CommandLine, SummaryLineTellsALogWhatRan)
{
    TemporaryDirectory directory;
    write_file(directory.path / "two.fa", ">a\nATGAAACTGCTGCTGCTGCTGCTGCTGCTGCTGGCGGCGTAA\n>b circular=true\nATGAAATAA\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string begins; // the summary up to its time
        std::string settings;
    };
    const Case cases[] = {
        {{"two.fa"}, "orfweigh: 2 records (1 circular), 51 bases, ",
         "table eukaryotic, weight 1500, core 8 or more, starts ATG, code 1\n"},
        {{"--plain", "-w", "0", "-l", "5", "-o", "out.tsv", "-f", "tsv", "two.fa"},
         "orfweigh: 2 records (1 circular), 51 bases, 1 protein written in ",
         "table eukaryotic, weight 0, starts ATG, code 1\n"},
        {{"-t", "gram-negative", "--core", "5-20", "--starts", "ATG,GTG", "-g", "11", "--linear", "two.fa"},
         "orfweigh: 2 records (0 circular), 51 bases, ",
         "table gram-negative, weight 270, core 5-20, starts ATG,GTG, code 11\n"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = run_command(directory.path, c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.summary.starts_with(c.begins)) << run.summary;
        EXPECT_TRUE(run.summary.ends_with(" s; " + c.settings)) << run.summary;
    }
    const ProgramRun quiet = run_command(directory.path, {"-q", "two.fa"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.summary + quiet.err, "");
    const ProgramRun failed = run_command(directory.path, {"missing.fa"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.summary, "");
}

TEST(CommandLine, SuccessfulRunReplacesTheOutput)
{
    FixtureDirectory fixture;
    const fs::path out = fixture.path() / "out.tsv";
    const ProgramRun run = run_command(fixture.path(), plain({"-f", "tsv", "-w", "0", "-l", "1", "-o", "out.tsv", "fx.fa"}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(out), ALL);
    EXPECT_EQ(file_names(fixture.path()), (std::vector<std::string>{"-w", "fx.fa", "out.tsv"}));
}

// A named output behind a symbolic link is replaced where the link points,
// and an existing output keeps its mode.
TEST(CommandLine, OutputBehindALinkKeepsItsPlaceAndMode)
{
    FixtureDirectory fixture;
    const fs::path real = fixture.path() / "real.tsv";
    write_file(real, "old\n");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.tsv", fixture.path() / "link.tsv");
    const ProgramRun run = run_command(fixture.path(), plain({"-f", "tsv", "-o", "link.tsv", "fx.fa"}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(fixture.path() / "link.tsv"));
    EXPECT_TRUE(read_file(real).starts_with(TSV_HEADER));
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A run ended by a signal while it writes (its input a pipe that stays open)
// removes its temporary file and leaves the old output.
// Whether process `child` holds a file of `folder` open (its output, named
// or not).
bool holds_file_in(pid_t child, const fs::path& folder)
{
    std::error_code error;
    const fs::path descriptors = fs::path("/proc") / std::to_string(child) / "fd";
    for (const auto& entry : fs::directory_iterator(descriptors, error)) {
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target.string().starts_with(folder.string() + "/")) return true;
    }
    return false;
}

// A run ended by a signal, SIGKILL too, leaves the old output as it was and
// no file beside it.
TEST(CommandLine, InterruptedRunLeavesTheOldOutput)
{
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        FixtureDirectory fixture;
        int input[2];
        ASSERT_EQ(pipe(input), 0);
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(fixture.path().c_str()) != 0) _exit(126);
            dup2(input[0], STDIN_FILENO);
            close(input[0]);
            close(input[1]);
            execl(ORFWEIGH_BINARY, "orfweigh", "-f", "tsv", "-o", "out.tsv", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(input[0]);
        const std::string record = ">a\n" + MKL_STOP + "\n";
        ASSERT_EQ(write(input[1], record.data(), record.size()), static_cast<ssize_t>(record.size()));
        // Wait for the temporary file beside out.tsv to be open.
        bool writing = false;
        for (int tries = 0; tries < 1000 && !writing; ++tries) {
            writing = holds_file_in(child, fs::canonical(fixture.path()));
            if (!writing) usleep(10000);
        }
        EXPECT_TRUE(writing) << "signal " << signal_number;
        kill(child, signal_number);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(input[1]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "signal " << signal_number;
        EXPECT_EQ(read_file(fixture.path() / "out.tsv"), "old\n") << "signal " << signal_number;
        EXPECT_EQ(file_names(fixture.path()), (std::vector<std::string>{"-w", "fx.fa", "out.tsv"}))
            << "signal " << signal_number;
    }
}

// Runs `pipeline` with bash in `directory`, $0 being the binary; returns its
// standard output and error, and the binary's status as bash saw it.
ProgramRun run_pipeline(const fs::path& directory, const std::string& pipeline)
{
    const std::string out = (directory / "pipeline.out").string();
    const std::string err = (directory / "pipeline.err").string();
    const std::string command = "cd '" + directory.string() + "' && bash -c '" + pipeline +
                                "; exit ${PIPESTATUS[0]}' '" ORFWEIGH_BINARY "' > '" + out + "' 2> '" + err + "'";
    const int status = system(command.c_str());
    ProgramRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_file(out);
    run.err = read_file(err);
    split_summary(run);
    fs::remove(out);
    fs::remove(err);
    return run;
}

TEST(CommandLine, ClosedPipeEndsTheRunQuietly)
{
    FixtureDirectory fixture;
    // About 200,000 proteins: far more output than a pipe and the output
    // buffer hold.
    write_file(fixture.path() / "big.txt", repeat(MKL_STOP + "CC", 200000));
    for (const char* format : {"text", "tsv", "gff3"}) {
        const ProgramRun run =
            run_pipeline(fixture.path(), std::string("\"$0\" --plain -w 0 -l 1 -f ") + format + " big.txt | head -1");
        EXPECT_TRUE(run.status == 0 || run.status == 128 + SIGPIPE) << format << ": " << run.status;
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << format;
        EXPECT_EQ(run.err, "") << format;
    }
}

// An output that is a device, FIFO or socket is written as it is, never
// replaced by a regular file. The devices are made in the test's own folder
// (mknod needs root: without it those rows are skipped).
struct SpecialOutputCase {
    const char* name;
    const char* make;     // shell command that makes the node in the folder
    std::string pipeline; // "$0" is the binary
    int status;
    std::string err;
    std::string out;      // standard output of the pipeline
    const char* node;     // must keep its type
    fs::file_type type;
};

std::ostream& operator<<(std::ostream& stream, const SpecialOutputCase& c) { return stream << c.name; }

const SpecialOutputCase SPECIAL_OUTPUT_CASES[] = {
    {"NullDevice", "mknod n c 1 3", "\"$0\" -q -f tsv -w 0 -l 1 -o n fx.fa", 0, "", "", "n",
     fs::file_type::character},
    {"FullDevice", "mknod full c 1 7", "\"$0\" -q -f tsv -w 0 -l 1 -o full fx.fa", 4,
     "orfweigh: full: No space left on device\n", "", "full", fs::file_type::character},
    {"Fifo", "mkfifo f", "cat f & \"$0\" --plain -q -f tsv -w 0 -l 1 -o f fx.fa; wait", 0, "", ALL, "f",
     fs::file_type::fifo},
    {"LinkToAFifo", "mkfifo f && ln -s f link", "cat f & \"$0\" --plain -q -f tsv -w 0 -l 1 -o link fx.fa; wait", 0, "",
     ALL, "f", fs::file_type::fifo},
    {"StandardOutputPipe", "true", "\"$0\" --plain -q -f tsv -w 0 -l 1 -o /dev/stdout fx.fa | cat", 0, "", ALL, "fx.fa",
     fs::file_type::regular},
};

class SpecialOutputs : public testing::TestWithParam<SpecialOutputCase> {};

TEST_P(SpecialOutputs, AreWrittenInPlace)
{
    const SpecialOutputCase& c = GetParam();
    FixtureDirectory fixture;
    if (system(("cd '" + fixture.path().string() + "' && " + c.make + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot make the node: " << c.make;
    const ProgramRun run = run_pipeline(fixture.path(), c.pipeline);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(fs::symlink_status(fixture.path() / c.node).type(), c.type);
    EXPECT_EQ(read_file(fixture.path() / "out.tsv"), "old\n");
    for (const std::string& name : file_names(fixture.path()))
        EXPECT_EQ(name.find(".orfweigh-"), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, SpecialOutputs, testing::ValuesIn(SPECIAL_OUTPUT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, FullDiskIsAWriteError)
{
    FixtureDirectory fixture;
    const ProgramRun run = run_pipeline(fixture.path(), "\"$0\" -w 0 -l 1 fx.fa > /dev/full");
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "orfweigh: standard output: No space left on device\n");
}

// ---------------------------------------------------------------------------
// Stretches without a stop longer than the frames hold (1000000 codons):
// reported with the file and record, left out, the status 3, every other
// record written. The filler codons keep every other frame short, so only the
// frame under test can outgrow its buffer.

// M K, then `codons` - 2 filler codons (M and K included, `codons` codons
// without a stop), then a stop codon unless `stop` is false.
std::string long_open_frame(int codons, bool stop)
{
    return "ATGAAA" + filler_dna(codons - 2) + (stop ? "TAA" : "");
}

struct LongStretchCase {
    const char* name;
    bool reverse;
    bool stop;
    std::string before; // bases before and after the stretch (after reversing)
    std::string after;
    std::string where;  // the message's words on where the stretch lies
};

std::ostream& operator<<(std::ostream& stream, const LongStretchCase& c) { return stream << c.name; }

class LongStretches : public testing::TestWithParam<LongStretchCase> {};

TEST_P(LongStretches, AreReportedAndLeftOut)
{
    const LongStretchCase& c = GetParam();
    FixtureDirectory fixture;
    const std::string stretch = long_open_frame(1000100, c.stop);
    write_file(fixture.path() / "long.fa", ">first\n" + MKL_STOP + "\n>long a stretch\n" + c.before +
                                               (c.reverse ? reverse_complement(stretch) : stretch) + c.after + "\n>last\n" +
                                               MKL_STOP + "\n");
    const ProgramRun run =
        run_command(fixture.path(), plain({"-f", "tsv", "-w", "0", "-l", "1", "-o", "out.tsv", "long.fa"}));
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    // One line naming the file, the record, the limit, and the stretch's
    // first and last base.
    EXPECT_EQ(run.err, "orfweigh: long.fa: record 'long': over 1000000 codons without a stop in " + c.where +
                           "; that stretch is left out\n");
    // The same with threads, the stretch crossing many chunks.
    const ProgramRun threaded = run_command(fixture.path(), plain({"-j2", "-f", "tsv", "-w", "0", "-l", "1", "long.fa"}), "",
                                            {"ORFWEIGH_CHUNK_BASES=70001"});
    EXPECT_EQ(threaded.status, 3);
    EXPECT_EQ(threaded.err, run.err);
    // Status 3 still replaces the output, with the other records in it.
    EXPECT_EQ(read_file(fixture.path() / "out.tsv"), TSV_HEADER + row("first", '+', 1, 12, 1, 4, 376, 3, "MKL*") +
                                                         row("last", '+', 1, 12, 1, 4, 376, 3, "MKL*"));
    EXPECT_EQ(file_names(fixture.path()), (std::vector<std::string>{"-w", "fx.fa", "long.fa", "out.tsv"}));
}

INSTANTIATE_TEST_SUITE_P(CommandLine, LongStretches,
                         testing::Values(LongStretchCase{"ForwardClosedByAStop", false, true, "", "", "frame 1, bases 1 to 3000300"},
                                         LongStretchCase{"ForwardToTheRecordsEnd", false, false, "", "",
                                                         "frame 1, bases 1 to 3000300 (cut there by the record's end)"},
                                         LongStretchCase{"ForwardBetweenStops", false, true, "CCTAA", "",
                                                         "frame 3, bases 6 to 3000305"},
                                         LongStretchCase{"ReverseToTheRecordsEnd", true, true, "", "",
                                                         "frame 4, bases 4 to 3000303 (cut there by the record's end)"},
                                         LongStretchCase{"ReverseToBothEnds", true, false, "", "",
                                                         "frame 4, bases 1 to 3000300 (cut there by the record's end)"},
                                         LongStretchCase{"ReverseBetweenStops", true, true, "", "TTACC",
                                                         "frame 4, bases 4 to 3000303"},
                                         LongStretchCase{"ForwardToAnAssemblyGap", false, false, "", "NNNNNNNNNNNNCC",
                                                         "frame 1, bases 1 to 3000300 (cut there by an assembly gap)"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The limit is the same on both strands: a protein of 1000000 codons and its
// stop is written whole, 1000002 codons without a stop are left out.
struct LimitCase {
    int codons;
    bool reverse;
    bool kept;
};

void check_limit(const LimitCase& c)
{
    TemporaryDirectory directory;
    const std::string bases = long_open_frame(c.codons, true);
    write_file(directory.path / "limit.fa", ">limit\n" + (c.reverse ? reverse_complement(bases) : bases) + "\n");
    const ProgramRun run = run_command(directory.path, plain({"-f", "tsv", "-w", "0", "-l", "1000000", "limit.fa"}));
    const std::string name = std::to_string(c.codons) + (c.reverse ? " reverse" : " forward");
    if (c.kept) {
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(run.err, "") << name;
        const std::string expected_start = c.reverse
                                               ? "limit\t-\t1\t" + std::to_string(bases.size()) + "\t4\t"
                                               : "limit\t+\t1\t" + std::to_string(bases.size()) + "\t1\t";
        const std::string line = run.out.substr(TSV_HEADER.size());
        EXPECT_TRUE(line.starts_with(expected_start + std::to_string(c.codons + 1) + "\t")) << name;
        EXPECT_NE(line.find("*\t"), std::string::npos) << name; // the protein ends in its stop
    } else {
        EXPECT_EQ(run.status, 3) << name;
        EXPECT_EQ(run.out, TSV_HEADER) << name;
        EXPECT_NE(run.err.find("record 'limit': over 1000000 codons"), std::string::npos) << name;
    }
}

TEST(CommandLine, LongestKeptStretchIsTheSameOnBothStrands)
{
    for (const LimitCase& c : {LimitCase{1000000, false, true}, LimitCase{1000000, true, true},
                               LimitCase{1000002, false, false}, LimitCase{1000002, true, false}})
        check_limit(c);
}

// One codon over the limit is left out on either strand, whether the region
// began at a stop or at the record's start.
TEST(CommandLine, OneCodonOverTheLimitIsLeftOutOnBothStrands)
{
    for (const LimitCase& c : {LimitCase{1000001, false, false}, LimitCase{1000001, true, false}}) check_limit(c);
}

} // namespace
