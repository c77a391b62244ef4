// For the tests only: the selection rule written step by step, as plainly as
// possible and with no attempt at speed, to check the real scanner against;
// and a fixture that catches the bytes the real modules write.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "record/run_state.h"
#include "core/settings.h"
#include "output/record_format.h"
#include "select/weight_tables.h"
#include "test_support.h"
#include "translate/frame_buffers.h"
#include "translate/genetic_code.h"

// The dialogue's answers as the settings hold them once the dialogue is over
// (so max_slides, max_distance and min_length are never 0).
struct Answers {
    int32_t table = 0;
    uint32_t min_weight = 0;
    uint32_t max_slides = 1;
    uint32_t max_distance = 10;
    uint32_t min_length = 1;
    std::string excluded = ""; // uppercase letters, each set once
};

inline RunSettings settings_from(const Answers& answers)
{
    RunSettings result;
    result.table_index = answers.table;
    result.min_weight = answers.min_weight;
    result.max_slides = answers.max_slides;
    result.max_distance = answers.max_distance;
    result.min_length = answers.min_length;
    for (char letter : answers.excluded) {
        result.excluded[letter - 'A'] = 1;
        ++result.excluded_count;
    }
    return result;
}

// What the rule picks in one region: nothing, or one M with its weight and
// the start of its best window counted from the M.
struct Choice {
    bool written = false;
    uint32_t m_offset = 0;
    uint32_t weight = 0;
    uint32_t window_start = 0;
};

inline bool reference_is_positive(char residue) { return residue == 'K' || residue == 'R'; }

inline uint32_t reference_window_weight(const RunSettings& s, const char* residues, uint32_t n)
{
    uint32_t length;
    if (n > 15)
        length = 15;
    else if (residues[n - 1] == '*')
        length = n - 1;
    else
        length = n;
    uint32_t weight = 0;
    for (uint32_t i = 0; i < length; ++i) weight += WEIGHT_TABLES[s.table_index][residues[i] - 'A'][i];
    return weight;
}

inline Choice reference_scan(const RunSettings& s, const char* region, uint32_t length)
{
    // Exclusion cut: start just after the last excluded letter.
    uint32_t p = 0;
    if (s.excluded_count != 0)
        for (uint32_t i = 0; i < length; ++i)
            if (region[i] >= 'A' && region[i] <= 'Z' && s.excluded[region[i] - 'A'] != 0) p = i + 1;
    uint32_t remaining = length - p;

    for (; remaining >= s.min_length; ++p, --remaining) {
        const char* m = region + p;
        if (m[0] != 'M') continue;

        const uint32_t reach = s.max_distance < remaining ? s.max_distance : remaining;
        uint32_t j = 0;
        while (j < reach && !reference_is_positive(m[j])) ++j;
        if (j == reach) continue;

        uint32_t after = j;
        while (after < remaining && reference_is_positive(m[after])) ++after;

        const uint32_t tries = remaining - after < s.max_slides ? remaining - after : s.max_slides;
        uint32_t best_weight = 0, best_offset = 0;
        for (uint32_t k = 0; k < tries; ++k) {
            const uint32_t w = reference_window_weight(s, m + after + k, remaining - after - k);
            if (w > best_weight) {
                best_weight = w;
                best_offset = k;
            }
        }
        if (best_weight >= s.min_weight) return Choice{true, p, best_weight, after + best_offset};
    }
    return Choice{};
}

// The protein from `protein` to the end of the string, in lines of 60, and
// the empty line that ends a record.
inline std::string record_body(const std::string& protein) { return lines_of_60(protein) + "\n"; }

// The bytes of the record for `choice`, built without the program's own
// formatting code.
inline std::string reference_record(int frame, uint64_t position_base, const std::string& region,
                                    const Choice& choice)
{
    if (!choice.written) return "";
    const uint64_t position = frame < 3 ? position_base + 3 * uint64_t{choice.m_offset} + 1 : position_base + 1;
    const std::string protein = region.substr(choice.m_offset);
    return header(frame + 1, position, protein.size(), choice.weight, uint64_t{choice.window_start} + 1) +
           record_body(protein);
}

// One Run shared by every test of a program: it is far too large for the
// stack, and each test makes it ready in SetUp().
inline Run& shared_run()
{
    static Run instance;
    return instance;
}

// Gives each test fresh settings and a run whose records go to a temporary
// file in the dialogue's format, and reads back what was written to it since
// the last call of written().
class OutputCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        configure_run(run, dialogue_config(tmpfile(), false));
        ASSERT_NE(run.sink.output, nullptr);
        reset_frame_buffers(run.translation, REGION_CAPACITY, REGION_CAPACITY);
        use(Answers{});
    }

    void TearDown() override
    {
        fclose(run.sink.output);
        run.sink.output = nullptr;
    }

    void use(const Answers& answers) { settings = settings_from(answers); }

    std::string written()
    {
        fflush(run.sink.output);
        const long end = ftell(run.sink.output);
        std::string bytes(static_cast<size_t>(end - read_from), '\0');
        fseek(run.sink.output, read_from, SEEK_SET);
        const size_t got = fread(bytes.data(), 1, bytes.size(), run.sink.output);
        bytes.resize(got);
        fseek(run.sink.output, end, SEEK_SET);
        read_from = end;
        return bytes;
    }

    RunSettings settings;
    ::Run& run = shared_run(); // testing::Test has a member function Run()

private:
    long read_from = 0;
};
