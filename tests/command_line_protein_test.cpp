// Protein input through the real binary. Every way of writing a set of
// proteins gives, protein for protein, the hits of the DNA path on the same
// proteins back-translated (one codon per residue, a stop after them, and a
// stop before a protein that begins with M, so that its region starts at its
// M as the protein does); records of the other kind are errors that name
// them; options that mean nothing for proteins are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

struct Protein {
    std::string name;
    std::string words;    // header words after the name
    std::string residues; // as written to the file, before any '*'
};

// Signal-like N-termini at residue 1, at a later M, after a start lost
// (a fragment), none at all, and one among letters that no codon gives.
const std::vector<Protein> PROTEINS = {
    {"sig1", "# 1 # 153 # 1 # ID=1_1;partial=00", "MKKLLIALLAVLLSAATLAQAEDLKKLLEEFIPQWRTSLLEEAKKLIDQF"},
    {"late", "", "MSTDGSQWNEMRKLLLALAVLLSAAGAQAEDLKKLLEEFIPQWRTSLLEEAKKLIDQF"},
    {"fragment", "[partial]", "SQWNEDGTMKRLLLAIVLLSACGSASAEPVKKLLEEFIPQWRTSLLEEAKKLIDQFW"},
    {"none", "", "MSTDGSQWNEDGTPQWSTDGEQWNSTDPQEDGTSQWNEDGTSQE"},
    {"odd", "", "MKKLLIALLAVLLSAATLAQAEDLBZXUOJKKLLEEFIPQWRTSXLLEEAKKLIDQF"},
};

std::string fasta_of(const std::vector<Protein>& proteins, const std::string& stop = "*", size_t width = 60,
                     const std::string& line_end = "\n")
{
    std::string text;
    for (const Protein& p : proteins) {
        text += ">" + p.name + (p.words.empty() ? "" : " " + p.words) + line_end;
        const std::string letters = p.residues + stop;
        for (size_t at = 0; at < letters.size(); at += width) text += letters.substr(at, width) + line_end;
    }
    return text;
}

std::string lower(std::string text)
{
    bool header = false;
    for (char& c : text) {
        if (c == '>') header = true;
        if (c == '\n') header = false;
        if (!header) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// One E. coli codon per residue; a letter that no codon gives as NNN (X).
std::string back_translated(const std::string& protein)
{
    static const std::map<char, std::string> CODON = {
        {'A', "GCG"}, {'R', "CGT"}, {'N', "AAC"}, {'D', "GAT"}, {'C', "TGC"}, {'Q', "CAG"}, {'E', "GAA"},
        {'G', "GGC"}, {'H', "CAT"}, {'I', "ATT"}, {'L', "CTG"}, {'K', "AAA"}, {'M', "ATG"}, {'F', "TTT"},
        {'P', "CCG"}, {'S', "AGC"}, {'T', "ACC"}, {'W', "TGG"}, {'Y', "TAT"}, {'V', "GTG"}};
    std::string dna = protein[0] == 'M' ? "TAA" : "";
    for (const char residue : protein) dna += CODON.count(residue) != 0 ? CODON.at(residue) : "NNN";
    return dna + "TAA";
}

std::vector<std::vector<std::string>> rows_of(const std::string& tsv)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(tsv);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        rows.push_back(fields);
    }
    return rows;
}

// tsv columns: 0 record, 2 start, 3 end, 4 frame, 12 protein; what a hit is
// besides its place: 6 weight, 7 window_start, 9 first_start, 10
// starts_before, 13-18 the evidence.
constexpr int SAME_COLUMNS[] = {0, 6, 7, 9, 10, 13, 14, 15, 16, 17, 18};

const std::vector<std::vector<std::string>> OPTION_SETS = {
    {},
    {"-t", "gram-negative", "-w", "200"},
    {"--first-start"},
    {"-x", "W"},
    {"--plain", "-w", "0", "-l", "30"},
    {"--no-tm", "--min-score", "40", "-s", "3", "-d", "5"},
};

// The DNA path's hits on the proteins back-translated, in frame 1 (the
// others read the codons out of frame).
std::vector<std::vector<std::string>> dna_hits(const fs::path& directory, const std::vector<std::string>& options)
{
    std::string dna;
    for (const Protein& p : PROTEINS) {
        std::string canonical;
        for (const char c : p.residues) canonical += std::string("BJOUZ").find(c) == std::string::npos ? c : 'X';
        dna += ">" + p.name + "\n" + back_translated(canonical) + "\n";
    }
    write_file(directory / "dna.fa", dna);
    std::vector<std::string> arguments = options;
    for (const char* argument : {"-q", "-f", "tsv", "--gap", "0", "--strand", "forward", "dna.fa"})
        arguments.push_back(argument);
    const ProgramRun run = run_command(directory, arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::vector<std::string>> hits;
    for (const auto& row : rows_of(run.out))
        if (row[4] == "1") hits.push_back(row);
    return hits;
}

struct FileCase {
    const char* name;
    std::string bytes;                 // the file in.faa, or standard input with "-"
    std::string file = "in.faa";       // the FILE argument
    std::vector<std::string> options = {};
};

std::ostream& operator<<(std::ostream& stream, const FileCase& c) { return stream << c.name; }

std::vector<FileCase> file_cases()
{
    TemporaryDirectory scratch;
    const std::string plain = fasta_of(PROTEINS);
    const std::vector<Protein> empty_first = [] {
        std::vector<Protein> proteins = {{"empty", "", ""}};
        proteins.insert(proteins.end(), PROTEINS.begin(), PROTEINS.end());
        return proteins;
    }();
    std::string after_stop = plain;
    after_stop.insert(after_stop.find("*") + 1, "MKKLLLLLLLLLLLLLLLLLLLLLLLLLAEEKKLL");
    return {
        {"Plain", plain},
        {"WithoutStops", fasta_of(PROTEINS, "")},
        {"WrappedCrLf", fasta_of(PROTEINS, "*", 13, "\r\n")},
        {"LowerCase", lower(plain)},
        {"Gzip", through(scratch.path, "gzip -c", plain), "in.faa.gz"},
        // Threads change nothing: proteins are read on one.
        {"GzipWithThreads", through(scratch.path, "gzip -c", plain), "in.faa.gz", {"-j", "2"}},
        // An empty first record: the first record with letters tells the kind.
        {"EmptyRecordFirst", fasta_of(empty_first)},
        // What follows a '*' is no part of the protein.
        {"LettersAfterAStop", after_stop},
        {"StandardInput", plain, "-"},
        {"AskedFor", plain, "in.faa", {"--input", "protein"}},
    };
}

class ProteinFiles : public testing::TestWithParam<FileCase> {};

TEST_P(ProteinFiles, GiveTheHitsOfTheBackTranslatedDnaPath)
{
    const FileCase& c = GetParam();
    TemporaryDirectory directory;
    const std::string file = c.file == "-" ? "in.faa" : c.file;
    write_file(directory.path / file, c.bytes);
    for (const std::vector<std::string>& options : OPTION_SETS) {
        std::string label;
        for (const std::string& option : options) label += option + " ";
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), options.begin(), options.end());
        for (const char* argument : {"-q", "-f", "tsv"}) arguments.push_back(argument);
        arguments.push_back(c.file);
        const ProgramRun run = run_command(directory.path, arguments, "", {}, c.file == "-" ? file : "");
        ASSERT_EQ(run.status, 0) << label << run.err;
        EXPECT_EQ(run.err, "") << label;
        const auto proteins = rows_of(run.out);
        const auto dna = dna_hits(directory.path, options);
        ASSERT_EQ(proteins.size(), dna.size()) << label << run.out;
        for (size_t i = 0; i < proteins.size(); ++i) {
            const auto& hit = proteins[i];
            const auto& reference = dna[i];
            for (const int column : SAME_COLUMNS) EXPECT_EQ(hit[column], reference[column]) << label << column;
            EXPECT_EQ(hit[12], reference[12]) << label;
            // Residues of the protein from its codons' bases: the M at the
            // codon after the leading stop (if any), the last residue
            // before the stop codon.
            const uint64_t before = hit[0] == "fragment" ? 0 : 3;
            EXPECT_EQ(std::stoull(hit[2]), (std::stoull(reference[2]) - 1 - before) / 3 + 1) << label;
            EXPECT_EQ(std::stoull(hit[3]), (std::stoull(reference[3]) - before) / 3 - 1) << label;
            EXPECT_EQ(hit[1] + hit[4] + hit[8], "...") << label;
            if (options == OPTION_SETS[2]) {
                EXPECT_EQ(hit[2], "1") << label; // --first-start: only hits at residue 1
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, ProteinFiles, testing::ValuesIn(file_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The formats: text keeps a gene caller's header words; GFF3 has a
// sequence-region per protein and its signal peptide, from the M to the
// predicted cut, and passes GenomeTools' validator.
TEST(ProteinFormats, TextKeepsHeaderWordsAndGff3PlacesTheSignalPeptide)
{
    TemporaryDirectory directory;
    write_file(directory.path / "in.faa", fasta_of(PROTEINS));
    const ProgramRun text = run_command(directory.path, {"-q", "in.faa"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(first_line(text.out), ">sig1:1 1 (51 amino acids long, weight 3026, from position 7) "
                                    "# 1 # 153 # 1 # ID=1_1;partial=00");
    const ProgramRun tsv = run_command(directory.path, {"-q", "-f", "tsv", "in.faa"});
    const ProgramRun gff3 = run_command(directory.path, {"-q", "-f", "gff3", "-o", "out.gff3", "in.faa"});
    ASSERT_EQ(gff3.status, 0) << gff3.err;
    const std::string features = read_file(directory.path / "out.gff3");
    size_t hits = 0;
    for (const auto& row : rows_of(tsv.out)) {
        ++hits;
        const std::string& id = row[0];
        const size_t region = features.find("##sequence-region " + id + " 1 ");
        ASSERT_NE(region, std::string::npos) << id;
        EXPECT_EQ(features.substr(region, features.find('\n', region) - region), "##sequence-region " + id + " 1 " + row[3]);
        const uint64_t m = std::stoull(row[2]), signal_end = std::stoull(row[13]);
        const std::string feature = id + "\torfweigh\tsignal_peptide\t" + row[2] + "\t" +
                                    std::to_string(m + signal_end - 1) + "\t" + row[6] + "\t.\t.\tID=" + id + ":" + row[2] + ";";
        EXPECT_NE(features.find(feature), std::string::npos) << feature << "\n" << features;
    }
    EXPECT_GT(hits, 2u);
    if (system("command -v gt >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "gt (genometools) is not installed";
    }
    const std::string check = "gt gff3validator '" + (directory.path / "out.gff3").string() + "' >/dev/null 2>&1";
    EXPECT_EQ(system(check.c_str()), 0) << features;
}

// A protein longer than the bound is told and left out, as a DNA stretch
// without a stop is (status 3); the other records are written.
TEST(ProteinFormats, ProteinOverTheBoundIsLeftOut)
{
    TemporaryDirectory directory;
    write_file(directory.path / "in.faa",
               ">huge\n" + repeat("MKLLEEFIPQWRTSD", 66667) + "\n" + fasta_of({PROTEINS[0]}));
    const ProgramRun run = run_command(directory.path, {"-q", "-f", "tsv", "in.faa"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "orfweigh: in.faa: record 'huge': a protein of over 1000000 residues; it is left out\n");
    ASSERT_EQ(rows_of(run.out).size(), 1u);
    EXPECT_EQ(rows_of(run.out)[0][0], "sig1");
}

// The first file decides for every file of the run, and names repeated
// across files get identifiers of their own, as for DNA.
TEST(ProteinFormats, FilesOfARunAreOfOneKindAndNamedUniquely)
{
    TemporaryDirectory directory;
    write_file(directory.path / "in.faa", fasta_of({PROTEINS[0]}));
    write_file(directory.path / "dna.fa", ">dna1\nATGAAACTGTAAATGAAACTGTAAGGCCTTAACGT\n");
    const ProgramRun twice = run_command(directory.path, {"-q", "-f", "gff3", "in.faa", "in.faa"});
    EXPECT_EQ(twice.status, 0);
    EXPECT_NE(twice.out.find("\nsig1\torfweigh\tsignal_peptide\t1\t"), std::string::npos) << twice.out;
    EXPECT_NE(twice.out.find("\n##sequence-region sig1 1 50\n##sequence-region sig1_2 1 50\n"), std::string::npos)
        << twice.out;
    EXPECT_NE(twice.out.find("\nsig1_2\torfweigh\tsignal_peptide\t1\t"), std::string::npos) << twice.out;
    EXPECT_NE(twice.err.find("record name 'sig1' was seen before"), std::string::npos) << twice.err;
    const ProgramRun mixed = run_command(directory.path, {"-q", "in.faa", "dna.fa"});
    EXPECT_EQ(mixed.status, 4);
    EXPECT_EQ(mixed.err, "orfweigh: dna.fa: record 'dna1' looks like nucleotide sequence, not protein\n");
}

// A record of the other kind ends the run with status 4, naming it, and
// keeps the old output.
struct MixedCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> options;
    std::string reason;
};

std::ostream& operator<<(std::ostream& stream, const MixedCase& c) { return stream << c.name; }

const std::string DNA_RECORD = ">dna1\nATGAAACTGTAAATGAAACTGTAAGGCCTTAACGT\n";

class MixedInput : public testing::TestWithParam<MixedCase> {};

TEST_P(MixedInput, NamesTheFirstRecordOfTheOtherKind)
{
    const MixedCase& c = GetParam();
    TemporaryDirectory directory;
    write_file(directory.path / "in.fa", c.bytes);
    write_file(directory.path / "out.tsv", "old\n");
    std::vector<std::string> arguments = c.options;
    for (const char* argument : {"-q", "-f", "tsv", "-o", "out.tsv", "in.fa"}) arguments.push_back(argument);
    const ProgramRun run = run_command(directory.path, arguments);
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "orfweigh: in.fa: " + c.reason + "\n");
    EXPECT_EQ(read_file(directory.path / "out.tsv"), "old\n");
    EXPECT_EQ(file_names(directory.path), (std::vector<std::string>{"in.fa", "out.tsv"}));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, MixedInput,
    testing::Values(
        MixedCase{"DnaAmongProteins", fasta_of(PROTEINS) + DNA_RECORD, {},
                  "record 'dna1' looks like nucleotide sequence, not protein"},
        MixedCase{"ProteinsAfterDna", DNA_RECORD + fasta_of(PROTEINS), {},
                  "record 'sig1' looks like protein, not nucleotide sequence"},
        MixedCase{"DnaAskedForProteins", fasta_of(PROTEINS), {"--input", "dna"},
                  "record 'sig1' looks like protein, not nucleotide sequence"},
        MixedCase{"ProteinAskedForDna", DNA_RECORD, {"--input", "Protein"},
                  "record 'dna1' looks like nucleotide sequence, not protein"}),
    [](const auto& info) { return std::string(info.param.name); });

// Options that mean nothing for proteins are refused like other usage
// errors (status 1, nothing written): at once with --input protein, and
// once the first record is judged protein without it.
TEST(ProteinOptions, DnaOnlyOptionsAreRefused)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> options = {
        {{"-g", "11"}, "-g/--code"},          {{"--code=4"}, "-g/--code"},
        {{"--starts", "ATG,GTG"}, "--starts"}, {{"--strand", "forward"}, "--strand"},
        {{"--circular"}, "--circular"},        {{"--linear"}, "--linear"},
        {{"--gap", "5"}, "--gap"},             {{"--cds", "cds.fa"}, "--cds"},
    };
    TemporaryDirectory directory;
    write_file(directory.path / "in.faa", fasta_of(PROTEINS));
    for (const auto& [given, name] : options) {
        for (const bool asked : {true, false}) {
            std::vector<std::string> arguments = given;
            if (asked) arguments.insert(arguments.begin(), {"--input", "PROTEIN"});
            for (const char* argument : {"-f", "gff3", "-o", "out.gff3", "in.faa"}) arguments.push_back(argument);
            const ProgramRun run = run_command(directory.path, arguments);
            EXPECT_EQ(run.status, 1) << name;
            EXPECT_EQ(run.out, "");
            const std::string said = asked ? "orfweigh: " + name + " means nothing for protein input (--input protein)\n"
                                           : "orfweigh: in.faa: " + name +
                                                 " means nothing for protein input, and its records are protein\n";
            EXPECT_EQ(run.err, said + "Try 'orfweigh --help'.\n");
            EXPECT_EQ(file_names(directory.path), (std::vector<std::string>{"in.faa"})) << name;
        }
    }
}

} // namespace
