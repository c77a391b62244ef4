// Cost of scan_region() per residue on a region built to be as expensive as
// possible against a typical region of the same length.
//
// The expensive region: 7999 residues of M, K and R, then a stop mark, with
// slides and distance both 4294967295 and a minimum weight no window reaches.
// Every M is a candidate, every candidate fails, and each one's windows run
// to the region's end, so the rule done naively costs hundreds of millions
// of table lookups for this one region. The scanner must stay linear.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "record/run_state.h"
#include "core/settings.h"
#include "output/record_format.h"
#include "select/region_scanner.h"

namespace {

constexpr uint32_t RESIDUES = 7999; // and a stop mark: a full 8000-slot region

// The residue of each of the 64 codons, bases in the order A C G T; the three
// stops are skipped, so residues come with their codon frequencies.
const char CODON_RESIDUES[] = "KNKNTTTTRSRSIIMIQHQHPPPPRRRRLLLLEDEDAAAAGGGGVVVV*Y*YSSSS*CWCLFLF";

std::string region_from(const char* letters, uint32_t seed)
{
    std::mt19937 rng(seed);
    const std::string choices = letters;
    std::string region;
    while (region.size() < RESIDUES) {
        const char residue = choices[rng() % choices.size()];
        if (residue != '*') region += residue;
    }
    return region + "*";
}

const std::string MKR_REGION = region_from("MMKR", 1);
const std::string TYPICAL_REGION = region_from(CODON_RESIDUES, 2);

struct Settings {
    uint32_t min_weight, max_slides, max_distance, min_length;
};

// Slides and distance as large as the answers allow, and a minimum weight
// above anything an M/K/R window weighs.
constexpr Settings WORST_SETTINGS = {4087, 4294967295u, 4294967295u, 1};
// The answers of the README's example run.
constexpr Settings EVERYDAY_SETTINGS = {1000, 10, 10, 40};

void scan(benchmark::State& state, const std::string& region, Settings answers)
{
    static RunSettings settings;
    static Run run;
    settings.table_index = 0;
    settings.min_weight = answers.min_weight;
    settings.max_slides = answers.max_slides;
    settings.max_distance = answers.max_distance;
    settings.min_length = answers.min_length;
    settings.excluded_count = 0;
    configure_run(run, dialogue_config(fopen("/dev/null", "w"), false));
    if (run.sink.output == nullptr) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    for (auto _ : state) {
        scan_region(settings, run.selection, 0, 0, region.data(), static_cast<uint32_t>(region.size()));
        benchmark::ClobberMemory();
    }
    fclose(run.sink.output);
    run.sink.output = nullptr;

    // Time per residue: the inverse of a rate of residues per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * region.size()));
    state.counters["time_per_residue"] = benchmark::Counter(
        static_cast<double>(region.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["records_per_scan"] =
        static_cast<double>(run.sink.proteins_written) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK_CAPTURE(scan, mkr_region_worst_settings, MKR_REGION, WORST_SETTINGS);
BENCHMARK_CAPTURE(scan, typical_region_worst_settings, TYPICAL_REGION, WORST_SETTINGS);
BENCHMARK_CAPTURE(scan, mkr_region_everyday_settings, MKR_REGION, EVERYDAY_SETTINGS);
BENCHMARK_CAPTURE(scan, typical_region_everyday_settings, TYPICAL_REGION, EVERYDAY_SETTINGS);
