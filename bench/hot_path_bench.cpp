// Micro-benchmarks of the main loop's hot parts, to find where the time of a
// whole-genome run goes (bench/run measures the whole program):
//   filter_bases      bytes of text to base codes, 64 KiB blocks as read
//   translate_codon   one residue per codon through the 64-entry table
//   codon_pair        both strands' residues per base through one lookup
//   add_residue       the frame store: one residue per frame and base, as the
//                     exact path near an overflow hands them over
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "record/run_state.h"
#include "core/settings.h"
#include "input/base_filter.h"
#include "translate/frame_buffers.h"
#include "translate/genetic_code.h"

namespace {

constexpr size_t BLOCK = 1 << 16;

// Sequence text in lines of `width` bases; `lowercase` and `junk` are the
// shares of lowercase bases and of other bytes.
std::vector<uint8_t> sequence_text(size_t length, size_t width, double lowercase, double junk)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> chance(0, 1);
    std::vector<uint8_t> text;
    size_t column = 0;
    while (text.size() < length) {
        if (column == width) {
            text.push_back('\n');
            column = 0;
            continue;
        }
        if (chance(rng) < junk) {
            text.push_back(static_cast<uint8_t>("N-0 \r>"[rng() % 6]));
            continue;
        }
        const char base = "ACGT"[rng() % 4];
        text.push_back(static_cast<uint8_t>(chance(rng) < lowercase ? base | 0x20 : base));
        ++column;
    }
    return text;
}

std::vector<uint8_t> random_codes(size_t length)
{
    std::mt19937 rng(11);
    std::vector<uint8_t> codes(length);
    for (auto& code : codes) code = static_cast<uint8_t>(rng() % 4);
    return codes;
}

void filter(benchmark::State& state, size_t width, double lowercase, double junk)
{
    const std::vector<uint8_t> text = sequence_text(BLOCK, width, lowercase, junk);
    std::vector<uint8_t> bases(BLOCK);
    for (auto _ : state) benchmark::DoNotOptimize(filter_bases(DIALOGUE_BASE_CODES, text.data(), text.size(), bases.data()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(filter, plain_lines_of_60, 60, 0.0, 0.0);
BENCHMARK_CAPTURE(filter, plain_lines_of_70, 70, 0.0, 0.0);
BENCHMARK_CAPTURE(filter, mixed_case_and_junk, 60, 0.3, 0.1);

void translate(benchmark::State& state)
{
    const std::vector<uint8_t> codes = random_codes(BLOCK);
    std::vector<char> residues(BLOCK / 3);
    for (auto _ : state) {
        for (size_t i = 0; i + 3 <= codes.size(); i += 3)
            residues[i / 3] = translate_codon(codes[i], codes[i + 1], codes[i + 2]);
        benchmark::DoNotOptimize(residues.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (BLOCK / 3)));
}
BENCHMARK(translate);

void codon_pair(benchmark::State& state)
{
    const std::vector<uint8_t> codes = random_codes(BLOCK);
    std::vector<char> forward(BLOCK), reverse(BLOCK);
    for (auto _ : state) {
        unsigned codon = 0;
        for (size_t i = 0; i < codes.size(); ++i) {
            codon = (codon << 2 | codes[i]) & 63;
            forward[i] = CODON_PAIR[codon].forward;
            reverse[i] = CODON_PAIR[codon].reverse;
        }
        benchmark::DoNotOptimize(forward.data());
        benchmark::DoNotOptimize(reverse.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(codon_pair);

// Residues of random sequence: a stop closes a region every 20 or so, and
// the scanner returns at once because no region reaches the minimum length.
// The codon pairs come from the run's own table, as on the exact path.
void frame_store(benchmark::State& state)
{
    static RunSettings settings;
    static Run run;
    configure_run(run, dialogue_config(nullptr, false));
    const std::vector<uint8_t> codes = random_codes(BLOCK);
    settings.table_index = 0;
    settings.max_slides = 1;
    settings.max_distance = 10;
    settings.min_length = REGION_CAPACITY;
    settings.excluded_count = 0;
    for (auto _ : state) {
        reset_frame_buffers(run.translation, REGION_CAPACITY, REGION_CAPACITY);
        unsigned codon = 0;
        uint64_t position = 3;
        for (size_t i = 0; i < codes.size(); ++i, ++position) {
            codon = next_codon_code(codon, codes[i]);
            const int frame = static_cast<int>(position % 3);
            const CodonPair pair = run.translation.codon_pairs[codon];
            if (!add_residue(settings, run.translation, pair.forward, frame, position) ||
                !add_residue(settings, run.translation, pair.reverse, frame + 3, position))
                state.SkipWithError("a frame overflowed");
        }
        benchmark::DoNotOptimize(run.translation.frames);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(frame_store);

} // namespace
