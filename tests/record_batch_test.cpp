// Short records translated side by side must write what each record
// translated alone writes: the same proteins, evidence and identifiers, in
// the same order, whatever the records' lengths (empty ones, ones too short
// for a codon, ones that outgrow a batch and go on alone), the settings and
// the genetic code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "record/record_batch.h"
#include "record/record_translation.h"
#include "record/run_state.h"
#include "output/record_format.h"
#include "translate/genetic_code.h"
#include "translate/genetic_codes.h"

namespace {

struct Record {
    std::string name;
    std::vector<uint8_t> bases;
};

// Codons that make M, K, R and heavy windows common, stops rarer.
const char* const RICH_CODONS[] = {"ATG", "ATG", "ATG", "AAA", "AGA", "CGT", "CTG", "CTG", "GCT", "TTC",
                                   "GTT", "CCG", "TGG", "CAT", "CAT", "TCT", "TTT", "TTA", "TAA", "TAG"};

std::vector<Record> make_records(std::mt19937& rng, bool with_unknowns)
{
    static const size_t SIZES[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 299, 300, 301, 8188, 8189, 8190, 8191, 8192, 12000, 40000};
    std::vector<Record> records(1 + rng() % 300);
    for (size_t k = 0; k < records.size(); ++k) {
        Record& record = records[k];
        record.name = std::to_string(k);
        record.name.insert(0, 1, 'r');
        const size_t length = rng() % 3 == 0 ? SIZES[rng() % 20] : rng() % 2500;
        while (record.bases.size() < length) {
            const char* codon = RICH_CODONS[rng() % 20];
            for (int i = 0; i < 3; ++i) record.bases.push_back(static_cast<uint8_t>(std::string("ACGT").find(codon[i])));
        }
        record.bases.resize(length);
        if (with_unknowns && length > 0 && rng() % 8 == 0)
            for (size_t i = rng() % length, n = 1 + rng() % 12; i < length && n > 0; ++i, --n) record.bases[i] = BASE_UNKNOWN;
    }
    return records;
}

// GTG and TTG (codes 16 * first + 4 * second + third, A C G T = 0 1 2 3),
// starts besides ATG in many codes.
constexpr uint64_t GTG_TTG = uint64_t{1} << 46 | uint64_t{1} << 62;

// A Run writing TSV, which shows every protein's evidence, to a temporary file.
void start_run(Run& run, const char residues[64], uint64_t starts)
{
    RunConfig config{};
    memcpy(config.residues, residues, sizeof config.residues);
    config.starts = starts;
    config.true_positions = true;
    config.open_regions_wait = true;
    config.format = &TSV_RECORDS;
    config.output = tmpfile();
    configure_run(run, config);
}

std::string finish_run(Run& run)
{
    write_records(run.sink);
    fflush(run.sink.output);
    std::string text(static_cast<size_t>(ftell(run.sink.output)), '\0');
    rewind(run.sink.output);
    EXPECT_EQ(fread(text.data(), 1, text.size(), run.sink.output), text.size());
    fclose(run.sink.output);
    return text;
}

// Each record on its own, its bases in pieces of random sizes.
std::string alone(const RunSettings& settings, Run& run, const std::vector<Record>& records, std::mt19937 rng)
{
    RingStart ring;
    RecordState state;
    state.ring = &ring;
    for (const Record& record : records) {
        start_record(run, state, record.name.c_str(), record.name.c_str());
        for (size_t done = 0; done < record.bases.size();) {
            const size_t n = std::min<size_t>(record.bases.size() - done, 1 + rng() % 3000);
            translate_record_bases(settings, run, state, record.bases.data() + done, n);
            done += n;
        }
        finish_record(settings, run, state);
    }
    return finish_run(run);
}

// Gathered into batches as the single-thread loop gathers them, in the same
// pieces.
std::string batched(const RunSettings& settings, Run& run, const std::vector<Record>& records, std::mt19937 rng)
{
    RingStart ring;
    RecordState state;
    state.ring = &ring;
    std::unique_ptr<RecordBatch> batch(new RecordBatch);
    for (const Record& record : records) {
        begin_batched_record(settings, run, *batch, record.name.c_str(), record.name.c_str());
        for (size_t done = 0; done < record.bases.size();) {
            const size_t n = std::min<size_t>(record.bases.size() - done, 1 + rng() % 3000);
            if (!batch->gathering || !gather_record_bases(settings, run, *batch, record.bases.data() + done, n)) {
                if (batch->gathering) unbatch_record(settings, run, *batch, state);
                translate_record_bases(settings, run, state, record.bases.data() + done, n);
            }
            done += n;
        }
        if (batch->gathering)
            end_batched_record(*batch);
        else
            finish_record(settings, run, state);
    }
    translate_batched_records(settings, run, *batch);
    return finish_run(run);
}

TEST(RecordBatch, WritesWhatEachRecordAloneWrites)
{
    static ::Run run; // large: never on the stack
    std::mt19937 rng(20261213);
    const int codes[] = {1, 2, 4, 11, 22, 25};
    for (int round = 0; round < 60; ++round) {
        RunSettings settings;
        settings.table_index = static_cast<int32_t>(rng() % 3);
        settings.min_weight = rng() % 3 == 0 ? 0 : rng() % (MAX_WEIGHT[settings.table_index] + 1);
        settings.max_slides = 1 + rng() % 20;
        settings.max_distance = 1 + rng() % 20;
        settings.min_length = 1 + rng() % (rng() % 4 == 0 ? 300 : 40);
        settings.first_start_only = rng() % 3 == 0;
        settings.strands = static_cast<uint8_t>(1 + rng() % 3);
        settings.gap = rng() % 2 == 0 ? 0 : 1 + rng() % 10;
        const int code = codes[rng() % 6];
        char residues[64];
        ASSERT_TRUE(genetic_code_residues(code, residues));
        uint64_t starts = ATG_START;
        if (rng() % 2 == 0 && start_codons_fit(residues, ATG_START | GTG_TTG)) starts |= GTG_TTG;
        const std::vector<Record> records = make_records(rng, true);
        const uint32_t seed = rng();

        start_run(run, residues, starts);
        const std::string expected = alone(settings, run, records, std::mt19937(seed));
        start_run(run, residues, starts);
        const std::string actual = batched(settings, run, records, std::mt19937(seed));
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(records.size()) + " records");
        ASSERT_EQ(actual, expected);
    }
}

} // namespace
