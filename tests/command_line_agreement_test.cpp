// Agreement of the two modes: on random multi-record files of A, C, G, T,
// the command line finds the proteins the dialogue finds on each record's
// bases alone, with the same settings: the same frame, protein, weight and
// window. Positions differ on purpose (the dialogue places a reverse protein
// at its stop codon and offsets proteins closed by the end of input); those
// of forward proteins closed by a stop must agree.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "run_command.h"
#include "signal_evidence_model.h"

namespace {

// frame (1-6), protein, weight, window start
using Protein = std::tuple<int, std::string, unsigned, unsigned>;

struct Found {
    std::multiset<Protein> proteins;
    std::set<std::pair<unsigned long, std::string>> forward_stopped; // (position, protein)
};

// The dialogue's output file: "> F / P (L amino acids long, weight W, from
// position S)" and the protein in lines.
Found read_dialogue_records(const std::string& text)
{
    static const std::regex HEADER(R"(> ([1-6]) / (\d+) \((\d+) amino acids long, weight (\d+), from position (\d+)\))");
    Found found;
    std::smatch match;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\n\n", at);
        const std::string record = text.substr(at, end - at);
        at = end + 2;
        const size_t line_end = record.find('\n');
        const std::string header = record.substr(0, line_end);
        if (!std::regex_match(header, match, HEADER)) {
            ADD_FAILURE() << "dialogue header: " << header;
            break;
        }
        std::string protein;
        for (char c : record.substr(line_end + 1))
            if (c != '\n') protein += c;
        const int frame = std::stoi(match[1]);
        found.proteins.insert({frame, protein, std::stoul(match[4]), std::stoul(match[5])});
        if (frame <= 3 && protein.ends_with("*")) found.forward_stopped.insert({std::stoul(match[2]), protein});
    }
    return found;
}

// The command line's tsv output, by record name.
std::map<std::string, Found> read_tsv(const std::string& text, int table)
{
    std::map<std::string, Found> by_record;
    size_t at = text.find('\n') + 1; // after the header line
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        std::vector<std::string> fields;
        for (size_t field = at; field <= end;) {
            const size_t tab = std::min(text.find('\t', field), end);
            fields.push_back(text.substr(field, tab - field));
            field = tab + 1;
        }
        at = end + 1;
        if (fields.size() != 19) {
            ADD_FAILURE() << "tsv line with " << fields.size() << " fields";
            continue;
        }
        Found& found = by_record[fields[0]];
        const int frame = std::stoi(fields[4]);
        EXPECT_EQ(fields[1], frame <= 3 ? "+" : "-");
        const std::string& protein = fields[12];
        // The evidence of each protein, as the plain model computes it.
        std::string evidence;
        for (size_t i = 13; i < fields.size(); ++i) evidence += '\t' + fields[i];
        EXPECT_EQ(evidence, evidence_model::tsv_columns(protein, uint32_t(std::stoul(fields[7])), table,
                                                         uint32_t(std::stoul(fields[6])), fields[9] == "true"))
            << protein;
        found.proteins.insert({frame, protein, std::stoul(fields[6]), std::stoul(fields[7])});
        if (frame <= 3 && protein.ends_with("*")) found.forward_stopped.insert({std::stoul(fields[2]), protein});
    }
    return by_record;
}

struct Settings {
    int table;
    unsigned weight, slides, distance, length;
    std::string exclude; // letters, or empty for none
};

// Records of random bases, lengths from 3 to 3000, more ATG and AAA than
// chance gives so that every setting finds proteins.
std::vector<std::string> random_records(unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::string> records(3 + rng() % 4);
    for (std::string& bases : records) {
        const size_t length = 3 + rng() % 2998;
        while (bases.size() < length) {
            const unsigned pick = rng() % 40;
            bases += pick == 0 ? "ATG" : pick == 1 ? "AAA" : pick == 2 ? "CAT" : std::string(1, "ACGT"[pick % 4]);
        }
        bases.resize(length);
    }
    return records;
}

const Settings SETTINGS[] = {
    {0, 1000, 10, 10, 40, ""},
    {1, 270, 10, 10, 40, ""},
    {2, 130, 10, 10, 40, ""},
    // The shortest distance the command line takes: with 1 no K or R can
    // follow the M, which it refuses and the dialogue answers with nothing.
    {0, 0, 1, 2, 1, ""},
    {1, 0, 0, 0, 1, "WC"},
    {2, 50, 3, 5, 15, "P"},
    {0, 700, 25, 20, 5, "N"},
};

class Agreement : public testing::TestWithParam<unsigned> {};

TEST_P(Agreement, CommandLineFindsWhatTheDialogueFindsOnEachRecord)
{
    TemporaryDirectory directory;
    const std::vector<std::string> records = random_records(GetParam());
    std::vector<std::string> names;
    std::string fasta;
    for (size_t i = 0; i < records.size(); ++i) {
        names.push_back(std::string("r") += std::to_string(i));
        fasta += ">" + names[i] + " random\n";
        for (size_t at = 0; at < records[i].size(); at += 70) fasta += records[i].substr(at, 70) + "\n";
    }
    write_file(directory.path / "all.fa", fasta);

    size_t compared = 0;
    for (const Settings& s : SETTINGS) {
        const std::string context = "table " + std::to_string(s.table) + " weight " + std::to_string(s.weight) +
                                    " slides " + std::to_string(s.slides) + " distance " + std::to_string(s.distance) +
                                    " length " + std::to_string(s.length) + " exclude '" + s.exclude + "'";
        std::vector<std::string> arguments = {"--plain", "-f", "tsv", "-t", std::to_string(s.table), "-w", std::to_string(s.weight),
                                              "-s", std::to_string(s.slides), "-d", std::to_string(s.distance),
                                              "-l", std::to_string(s.length), "all.fa"};
        if (!s.exclude.empty()) arguments.insert(arguments.begin(), {"-x", s.exclude});
        const ProgramRun command_line = run_command(directory.path, arguments);
        ASSERT_EQ(command_line.status, 0) << context << ": " << command_line.err;
        std::map<std::string, Found> by_record = read_tsv(command_line.out, s.table);

        for (size_t i = 0; i < records.size(); ++i) {
            write_file(directory.path / "in.txt", records[i] + "\n");
            const std::string answers = "in.txt out.txt " + std::to_string(s.table) + " " + std::to_string(s.weight) +
                                        " " + std::to_string(s.slides) + " " + std::to_string(s.distance) + " " +
                                        std::to_string(s.length) + " " + (s.exclude.empty() ? "0" : s.exclude) + "\n";
            const ProgramRun dialogue = run_program(directory.path, answers);
            ASSERT_EQ(dialogue.status, 0) << context << ": " << dialogue.err;
            const Found expected = read_dialogue_records(read_file(directory.path / "out.txt"));
            const Found& found = by_record[names[i]];
            EXPECT_EQ(found.proteins, expected.proteins) << context << ", record " << names[i];
            EXPECT_EQ(found.forward_stopped, expected.forward_stopped) << context << ", record " << names[i];
            compared += expected.proteins.size();
        }
    }
    EXPECT_GT(compared, 100u);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Agreement, testing::Values(1u, 2u, 3u));

} // namespace
