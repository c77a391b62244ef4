// The evidence of a signal peptide on proteins built by hand, whose core,
// cleavage site, lipobox and transmembrane segment are known without the
// weight tables: each reach for the cut holds one site of the -3,-1 rule.
// Each protein is written as DNA on the + strand, on the - strand, and
// across the origin of a circular record; the GFF3 attributes and the
// signal_peptide feature's coordinates must say the same on all three.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "run_command.h"

namespace {

const std::map<char, std::string> CODON = {
    {'A', "GCG"}, {'R', "CGT"}, {'N', "AAC"}, {'D', "GAT"}, {'C', "TGC"}, {'Q', "CAG"}, {'E', "GAA"},
    {'G', "GGC"}, {'H', "CAT"}, {'I', "ATT"}, {'L', "CTG"}, {'K', "AAA"}, {'M', "ATG"}, {'F', "TTT"},
    {'P', "CCG"}, {'S', "AGC"}, {'T', "ACC"}, {'W', "TGG"}, {'Y', "TAT"}, {'V', "GTG"}, {'*', "TAA"}};

std::string back_translated(const std::string& protein)
{
    std::string bases;
    for (char residue : protein) bases += CODON.at(residue);
    return bases;
}

std::string reverse_complement(const std::string& bases)
{
    std::string out(bases.rbegin(), bases.rend());
    for (char& c : out) c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'C' ? 'G' : 'C';
    return out;
}

struct HandMade {
    const char* name;
    const char* protein;
    std::string attributes; // the signal evidence, score left out
};

// After "MKR", twelve L (the core, residues 4 to 15), then:
// - QDAEA: the one -3,-1 site in reach ends the signal at residue 20;
// - LAGC (its L a thirteenth one): a lipobox, whose C (residue 19) joins
//   the core of 16 (L, A, G, C); the signal ends before the C;
// - the first again, with a transmembrane segment in the mature part, past
//   the 60 residues in which a core is searched.
const HandMade HAND_MADE[] = {
    {"secreted", "MKRLLLLLLLLLLLLQDAEANDQWEEDKSGNTEDQRSDNEKQDGSTEK*",
     "signal_end=20;core_length=12;core_hydrophobicity=3.80;tm_after=0;lipobox=false"},
    {"lipoprotein", "MKRLLLLLLLLLLLLLAGCSDNQWEEDKSGNTEDQRSDNEKQDGSTEK*",
     "signal_end=18;core_length=16;core_hydrophobicity=3.33;tm_after=0;lipobox=true"},
    {"membrane", "MKRLLLLLLLLLLLLQDAEANDQWEEDKSGNTEDQRSDNEKQDGSTEKSGNTEDQRSDNEKQLLIVLLAIVLLAFLIVLLAVGSDNEK*",
     "signal_end=20;core_length=12;core_hydrophobicity=3.80;tm_after=1;lipobox=false"},
};

// The attributes of the CDS with ID `id`, and its signal_peptide's start and
// end, from GFF3 text.
struct Feature {
    std::string attributes;
    long signal_low = 0, signal_high = 0;
};

Feature find_feature(const std::string& gff3, const std::string& id)
{
    Feature feature;
    const size_t cds = gff3.find("\tID=" + id + ";");
    if (cds == std::string::npos) return feature;
    const size_t end = gff3.find('\n', cds);
    feature.attributes = gff3.substr(cds + 1, end - cds - 1);
    // Its signal peptide's line, wherever the start order puts it.
    const size_t parent = gff3.find("\tParent=" + id + "\n");
    if (parent == std::string::npos) return feature;
    const size_t line = gff3.rfind('\n', parent) + 1;
    const std::string signal = gff3.substr(line, gff3.find('\n', parent) - line);
    std::vector<std::string> columns;
    for (size_t at = 0; at <= signal.size();) {
        const size_t tab = std::min(signal.find('\t', at), signal.size());
        columns.push_back(signal.substr(at, tab - at));
        at = tab + 1;
    }
    if (columns.size() == 9 && columns[2] == "signal_peptide" && columns[8] == "Parent=" + id) {
        feature.signal_low = std::stol(columns[3]);
        feature.signal_high = std::stol(columns[4]);
    }
    return feature;
}

class HandMadeSignals : public testing::TestWithParam<HandMade> {};

TEST_P(HandMadeSignals, SameEvidenceOnBothStrandsAndAcrossTheOrigin)
{
    const HandMade& c = GetParam();
    const std::string protein = c.protein;
    const std::string padding = "GGCGGCGGCGGCGGCGGCGGCGGCGGCGG"; // no start codon, no hit of its own
    const std::string forward = padding + "TAA" + back_translated(protein) + padding;
    const long length = static_cast<long>(forward.size());
    const long m_codon = static_cast<long>(padding.size()) + 4; // 1-based, forward
    const long signal_end = std::stol(c.attributes.substr(c.attributes.find('=') + 1));
    const long signal_last = m_codon + 3 * signal_end - 1;
    // The ring is cut inside the signal peptide: it crosses the origin.
    const long cut = m_codon + 2 * 3 - 1;
    const std::string ring = forward.substr(static_cast<size_t>(cut)) + forward.substr(0, static_cast<size_t>(cut));

    TemporaryDirectory directory;
    write_file(directory.path / "in.fa", ">plus\n" + forward + "\n>minus\n" + reverse_complement(forward) +
                                             "\n>ring circular=true\n" + ring + "\n");
    for (const char* threads : {"1", "2"}) {
        const ProgramRun run = run_command(directory.path, {"--plain", "-w", "0", "-l", "1", "-f", "gff3", "-j",
                                                            threads, "in.fa"});
        ASSERT_EQ(run.status, 0) << run.err;
        struct Expected {
            std::string id;
            long low, high;
        };
        const Expected places[] = {
            {"plus:+:" + std::to_string(m_codon), m_codon, signal_last},
            {"minus:-:" + std::to_string(length - m_codon + 1), length - signal_last + 1, length - m_codon + 1},
            {"ring:+:" + std::to_string(m_codon - cut + length), m_codon - cut + length, signal_last - cut + length},
        };
        for (const Expected& place : places) {
            const Feature feature = find_feature(run.out, place.id);
            EXPECT_NE(feature.attributes.find(";" + c.attributes + ";score="), std::string::npos)
                << c.name << " " << place.id << ": " << feature.attributes;
            EXPECT_EQ(feature.signal_low, place.low) << c.name << " " << place.id;
            EXPECT_EQ(feature.signal_high, place.high) << c.name << " " << place.id;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, HandMadeSignals, testing::ValuesIn(HAND_MADE),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
