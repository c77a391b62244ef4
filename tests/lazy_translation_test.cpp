// The fast path against the per-residue loop: the same bases, fed the way
// either driver feeds them, must give the same records in the same order and
// leave the frame buffers in the same state after every call. Also the codon
// marks' vector path against their portable one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "record/run_state.h"
#include "core/settings.h"
#include "output/record_format.h"
#include "translate/codon_marks.h"
#include "translate/feed_bases.h"
#include "translate/frame_buffers.h"
#include "translate/genetic_code.h"
#include "translate/genetic_codes.h"
#include "translate/region_tracker.h"

namespace {

// How a driver hands bases over.
struct Feeding {
    bool command_line;  // true positions, unknown bases, long regions left out; else the dialogue
    uint32_t capacity;  // frame buffer slots (small ones reach the overflow paths quickly)
    size_t largest_call; // bases per feed_bases() call at most
    uint64_t starts = ATG_START; // the start codons (command line)
};

// The start codons of a list such as "ATG,GTG,TTG".
uint64_t starts_of(const std::string& list)
{
    uint64_t starts = 0;
    for (size_t at = 0; at + 3 <= list.size(); at += 4) {
        unsigned codon = 0;
        for (size_t i = at; i < at + 3; ++i) codon = codon << 2 | static_cast<unsigned>(std::string("ACGT").find(list[i]));
        starts |= uint64_t{1} << codon;
    }
    return starts;
}

// Random start codons that fit the letters, none of them a stop.
uint64_t random_starts(const char residues[64], std::mt19937& rng)
{
    uint64_t starts = 0;
    for (unsigned tries = 1 + rng() % 12; tries > 0; --tries) {
        const unsigned codon = rng() % 64;
        if (residues[codon] != '*' && start_codons_fit(residues, starts | uint64_t{1} << codon))
            starts |= uint64_t{1} << codon;
    }
    return starts;
}

struct Outcome {
    std::string records;
    uint64_t proteins = 0;
    int status = 0; // STATUS_OVERFLOW when the dialogue's buffer overflowed
    std::vector<std::string> states; // the frame buffers after each call
};

std::string frame_state(const Run& run)
{
    std::string state;
    for (int frame = 0; frame < 6; ++frame) {
        const FrameBuffer& buffer = run.translation.frames[frame];
        const uint32_t low = frame < 3 ? 0 : buffer.cursor, high = frame < 3 ? buffer.cursor : buffer.top;
        state += std::to_string(frame) + (buffer.skipping ? "s:" : ":");
        state.append(buffer.slots + low, high - low);
        state += '|';
    }
    return state;
}

// Runs `bases` through feed_bases() (the per-residue loop when `reference`)
// as the driver of `feeding` would, in calls of random sizes drawn from
// `seed`.
Outcome run_bases(bool reference, const RunSettings& settings, const char residues[64], const Feeding& feeding,
                  const std::vector<uint8_t>& bases, uint32_t seed)
{
    static Run run;
    static char record_name[] = "seq";
    RunConfig config{};
    memcpy(config.residues, residues, sizeof config.residues);
    config.starts = feeding.starts;
    config.true_positions = feeding.command_line;
    // The command line's end scans the regions still open in place.
    config.open_regions_wait = feeding.command_line;
    // TSV shows the evidence of every protein too.
    config.format = feeding.command_line ? &TSV_RECORDS : &DIALOGUE_RECORDS;
    config.output = tmpfile();
    configure_run(run, config);
    reset_frame_buffers(run.translation, feeding.capacity, feeding.command_line ? feeding.capacity - 1 : feeding.capacity);
    run.sink.record_name = run.sink.record_id = record_name;

    Outcome outcome;
    std::mt19937 rng(seed);
    unsigned codon = 0;
    size_t done = 0;
    for (; done < bases.size() && done < 2; ++done) codon = next_codon_code(codon, bases[done]);
    // The command line leaves a region that outgrows its buffer out; the
    // dialogue stops there.
    const BaseFeed feed = {feeding.command_line ? OVERFLOW_SKIPS : OVERFLOW_STOPS, nullptr, nullptr, {0, nullptr, nullptr},
                           reference};
    while (done < bases.size()) {
        const size_t n = std::min(bases.size() - done, size_t{1} + rng() % feeding.largest_call);
        if (feed_bases(settings, run.translation, feed, bases.data() + done, n, done + 1, codon) == FEED_OVERFLOW) {
            outcome.status = STATUS_OVERFLOW;
            break;
        }
        done += n;
        if (done == bases.size()) break; // the end closes what waits as it is
        settle_waiting_regions(run.translation);
        outcome.states.push_back(frame_state(run));
    }
    if (outcome.status == 0 && bases.size() >= 3) {
        const uint64_t count = bases.size();
        for (int frame = 0; frame < 3; ++frame) {
            if (feeding.command_line) {
                const uint64_t last = count - (count + 3 - static_cast<uint64_t>(frame)) % 3;
                close_region(settings, run.translation, CLOSE_MARKER, frame, last);
                close_region(settings, run.translation, CLOSE_MARKER, frame + 3, last + 3);
            }
        }
        if (!feeding.command_line)
            for (int frame = 0; frame < 6; ++frame) add_residue(settings, run.translation, CLOSE_MARKER, frame, count + 1);
    }
    fflush(run.sink.output);
    const long size = ftell(run.sink.output);
    outcome.records.resize(static_cast<size_t>(size));
    rewind(run.sink.output);
    EXPECT_EQ(fread(outcome.records.data(), 1, outcome.records.size(), run.sink.output), outcome.records.size());
    fclose(run.sink.output);
    run.sink.output = nullptr;
    outcome.proteins = run.sink.proteins_written;
    return outcome;
}

// Codons that make M, K, R and heavy windows common, stops rarer.
const char* const RICH_CODONS[] = {"ATG", "ATG", "ATG", "AAA", "AGA", "CGT", "CTG", "CTG", "GCT", "TTC",
                                   "GTT", "CCG", "TGG", "CAT", "CAT", "TCT", "TTT", "TTA", "TAA", "TAG"};

enum Kind { RANDOM, RICH, RICH_WITH_UNKNOWN, LONG_OPEN };

std::vector<uint8_t> make_bases(Kind kind, size_t count, std::mt19937& rng)
{
    std::vector<uint8_t> bases;
    while (bases.size() < count) {
        if (kind == RANDOM) {
            bases.push_back(static_cast<uint8_t>(rng() % 4));
        } else if (kind == LONG_OPEN) {
            // GAAT repeats: stops in the forward frames only; now and then a
            // random stretch.
            const char* text = rng() % 8 == 0 ? "TTAGCTATGAAACTG" : "GAATGAATGAAT";
            for (const char* c = text; *c != 0; ++c) bases.push_back(c[0] == 'A' ? 0 : c[0] == 'C' ? 1 : c[0] == 'G' ? 2 : 3);
        } else {
            const char* codon = RICH_CODONS[rng() % (sizeof RICH_CODONS / sizeof RICH_CODONS[0])];
            for (int k = 0; k < 3; ++k) {
                const char c = codon[k];
                uint8_t code = c == 'A' ? 0 : c == 'C' ? 1 : c == 'G' ? 2 : 3;
                if (kind == RICH_WITH_UNKNOWN && rng() % 50 == 0) code = BASE_UNKNOWN;
                bases.push_back(code);
            }
        }
    }
    bases.resize(count);
    return bases;
}

RunSettings make_settings(uint32_t table, uint32_t weight, uint32_t slides, uint32_t distance, uint32_t length)
{
    RunSettings settings;
    settings.table_index = static_cast<int32_t>(table);
    settings.min_weight = weight;
    settings.max_slides = slides;
    settings.max_distance = distance;
    settings.min_length = length;
    return settings;
}

const RunSettings SETTINGS[] = {
    make_settings(0, 1000, 10, 10, 40),  make_settings(0, 0, 10, 10, 1),   make_settings(0, 0, 1, 1, 1),
    make_settings(1, 0, 1, 2, 1),        make_settings(2, 627, 4294967295u, 4294967295u, 8000),
    make_settings(0, 4087, 1, 10, 40),   make_settings(0, 3000, 4294967295u, 4294967295u, 1),
    make_settings(0, 0, 4294967295u, 4294967295u, 1), make_settings(2, 300, 10, 3, 100),
    make_settings(0, 1500, 10, 1000, 1), make_settings(1, 200, 70, 70, 2),  make_settings(0, 0, 1, 10, 60),
    // Long regions are told from short ones by the stops before them, up to
    // a reach that may pass a whole chunk.
    make_settings(0, 0, 10, 10, 17),     make_settings(0, 0, 10, 10, 1000), make_settings(1, 0, 10, 10, 3000),
};

struct Case {
    Kind kind;
    size_t bases;
    Feeding feeding;
    int genetic_code;
};

const Case CASES[] = {
    {RANDOM, 5000, {false, REGION_CAPACITY, 1000}, 1},
    {RICH, 40000, {false, REGION_CAPACITY, 1000}, 1},
    {RICH, 40000, {false, REGION_CAPACITY, 40000}, 1},
    {RANDOM, 70000, {true, LONG_REGION_CAPACITY, 65536}, 1},
    {RICH_WITH_UNKNOWN, 50000, {true, LONG_REGION_CAPACITY, 20000}, 1},
    {RICH_WITH_UNKNOWN, 50000, {true, LONG_REGION_CAPACITY, 7}, 2},
    {RICH, 30000, {true, LONG_REGION_CAPACITY, 40000}, 11},
    {RANDOM, 30000, {true, LONG_REGION_CAPACITY, 30000}, 4},
    // Codes where one codon and its reverse complement are both stops (TGA
    // and TCA, TAA and TTA): both strands close a region at the same base.
    {RANDOM, 30000, {true, LONG_REGION_CAPACITY, 30000}, 22},
    {RICH, 20000, {true, LONG_REGION_CAPACITY, 7000}, 23},
    {LONG_OPEN, 40000, {true, 300, 5000}, 1},
    {LONG_OPEN, 40000, {false, 300, 5000}, 1},
    {RICH, 20000, {true, 60, 100}, 1},
    {RANDOM, 2, {false, REGION_CAPACITY, 1000}, 1},
    {RANDOM, 3, {true, LONG_REGION_CAPACITY, 1000}, 1},
    {RANDOM, 17, {false, REGION_CAPACITY, 5}, 1},
    // Start codons of their own letters: three, the seven of code 11 (the
    // vector comparisons' widest), and ATA coding M as a start in code 2.
    {RICH, 40000, {true, LONG_REGION_CAPACITY, 30000, starts_of("ATG,GTG,TTG")}, 1},
    {RICH_WITH_UNKNOWN, 40000, {true, LONG_REGION_CAPACITY, 5000, starts_of("TTG,CTG,ATT,ATC,ATA,ATG,GTG")}, 11},
    {RANDOM, 30000, {true, LONG_REGION_CAPACITY, 30000, starts_of("ATT,ATC,ATA,ATG,GTG")}, 2},
    {LONG_OPEN, 40000, {true, 300, 5000, starts_of("GTG,TTG")}, 1},
};

TEST(LazyTranslation, WritesWhatThePerResidueLoopWrites)
{
    uint32_t seed = 1;
    for (const Case& c : CASES) {
        char residues[64];
        ASSERT_TRUE(genetic_code_residues(c.genetic_code, residues));
        for (const RunSettings& settings : SETTINGS) {
            if (settings.min_length > c.feeding.capacity) continue;
            ++seed;
            std::mt19937 rng(seed);
            const std::vector<uint8_t> bases = make_bases(c.kind, c.bases, rng);
            const Outcome expected = run_bases(true, settings, residues, c.feeding, bases, seed);
            const Outcome actual = run_bases(false, settings, residues, c.feeding, bases, seed);
            SCOPED_TRACE("case kind " + std::to_string(c.kind) + ", " + std::to_string(c.bases) + " bases, seed " +
                         std::to_string(seed) + ", min length " + std::to_string(settings.min_length));
            EXPECT_EQ(actual.status, expected.status);
            EXPECT_EQ(actual.proteins, expected.proteins);
            ASSERT_EQ(actual.records, expected.records);
            ASSERT_EQ(actual.states.size(), expected.states.size());
            for (size_t i = 0; i < expected.states.size(); ++i) ASSERT_EQ(actual.states[i], expected.states[i]) << "after call " << i;
        }
    }
}

TEST(LazyTranslation, RandomInputsAndSettings)
{
    std::mt19937 rng(20261212);
    const int codes[] = {1, 2, 3, 4, 5, 6, 11, 12, 25};
    for (int round = 0; round < 150; ++round) {
        const Kind kind = static_cast<Kind>(rng() % 4);
        const bool command_line = rng() % 2 == 0;
        const uint32_t small = static_cast<uint32_t>(200 + rng() % 500);
        const uint32_t capacity = rng() % 2 ? small : command_line ? LONG_REGION_CAPACITY : REGION_CAPACITY;
        Feeding feeding{command_line, capacity, 1 + rng() % 40000};
        char residues[64];
        ASSERT_TRUE(genetic_code_residues(command_line ? codes[rng() % 9] : 1, residues));
        if (command_line && rng() % 2 == 0) feeding.starts = random_starts(residues, rng);
        const uint32_t table = rng() % 3;
        const uint32_t weight = rng() % 4 == 0 ? 0 : rng() % (MAX_WEIGHT[table] + 1);
        const uint32_t slides = rng() % 4 == 0 ? 4294967295u : 1 + rng() % 80;
        const uint32_t distance = rng() % 4 == 0 ? 4294967295u : 1 + rng() % 80;
        const uint32_t length = 1 + rng() % (rng() % 4 == 0 ? 150 : 40);
        RunSettings settings = make_settings(table, weight, slides, distance, length);
        if (command_line) {
            settings.first_start_only = rng() % 3 == 0;
            settings.strands = static_cast<uint8_t>(1 + rng() % 3);
        }
        std::vector<uint8_t> bases = make_bases(kind, rng() % 60000, rng);
        if (!command_line)
            for (auto& base : bases) base &= 3;
        const uint32_t seed = rng();
        const Outcome expected = run_bases(true, settings, residues, feeding, bases, seed);
        const Outcome actual = run_bases(false, settings, residues, feeding, bases, seed);
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(actual.status, expected.status);
        EXPECT_EQ(actual.proteins, expected.proteins);
        ASSERT_EQ(actual.records, expected.records);
        ASSERT_EQ(actual.states, expected.states);
    }
}

// Progress points: what the fast path reports at each milestone must be what
// the per-residue loop has written when its runs are cut there.
std::vector<std::pair<uint64_t, uint64_t>> reported;
uint64_t stop_at = UINT64_MAX;

bool note_milestone(uint64_t bases, void* sink)
{
    reported.emplace_back(bases, static_cast<const RecordSink*>(sink)->proteins_written);
    return bases < stop_at;
}

TEST(LazyTranslation, MilestonesCountTheRecordsWrittenUpToThem)
{
    static ::Run run;
    std::mt19937 rng(99);
    for (int round = 0; round < 40; ++round) {
        const uint64_t interval = round % 2 == 0 ? 1000 : 1 + rng() % 50;
        const RunSettings settings = make_settings(rng() % 3, rng() % 2 ? 0 : 300, 1 + rng() % 12, 1 + rng() % 12, 1 + rng() % 20);
        const std::vector<uint8_t> bases = make_bases(rng() % 2 ? RICH : RANDOM, 2 + rng() % 30000, rng);
        const uint64_t first = 3 + rng() % 5000;
        stop_at = round % 4 == 3 ? first + rng() % 20000 : UINT64_MAX;

        // The per-residue loop, in runs that end at every milestone.
        std::vector<std::pair<uint64_t, uint64_t>> expected;
        configure_run(run, dialogue_config(fopen("/dev/null", "w"), false));
        reset_frame_buffers(run.translation, REGION_CAPACITY, REGION_CAPACITY);
        unsigned codon = 0;
        for (uint64_t done = 0; done < bases.size();) {
            const uint64_t position = first + done;
            const uint64_t to_milestone = interval - position % interval + 1 - (position % interval == 0 ? interval : 0);
            const uint64_t n = std::min<uint64_t>(bases.size() - done, to_milestone);
            translate_bases_reference(settings, run.translation, bases.data() + done, n, position, codon);
            done += n;
            if ((first + done - 1) % interval == 0) {
                expected.emplace_back(first + done - 1, run.sink.proteins_written);
                if (first + done - 1 >= stop_at) break;
            }
        }

        reset_frame_buffers(run.translation, REGION_CAPACITY, REGION_CAPACITY);
        run.sink.proteins_written = 0;
        reported.clear();
        codon = 0;
        const bool going = translate_bases_lazy(settings, run.translation, bases.data(), bases.size(), first, codon,
                                                BaseMilestones{interval, note_milestone, &run.sink});
        fclose(run.sink.output);
        run.sink.output = nullptr;
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(reported, expected);
        EXPECT_EQ(going, expected.empty() || expected.back().first < stop_at);
    }
}

TEST(CodonMarks, VectorPathMatchesPortableOnLongInputs)
{
    static ::Run run;
    configure_run(run, dialogue_config(nullptr, false));
    static MarkedSpan portable;
    std::mt19937 rng(5);
    // Three real genetic codes, and a made-up one with more stop and start
    // codons than the vector comparisons take.
    std::vector<std::string> tables;
    for (int code : {1, 2, 11}) {
        char residues[64];
        ASSERT_TRUE(genetic_code_residues(code, residues));
        tables.emplace_back(residues, 64);
    }
    tables.push_back(std::string(CODON_RESIDUE, 64));
    for (int codon : {0, 5, 9, 17, 33, 40, 51, 60}) tables.back()[static_cast<size_t>(codon)] = '*';
    for (int codon : {2, 7, 22, 45, 63}) tables.back()[static_cast<size_t>(codon)] = 'M';
    // Each table with ATG alone, with eight start codons (as many as the
    // vector comparisons take) and with as many as fit.
    std::vector<std::pair<std::string, uint64_t>> sets;
    for (const std::string& residues : tables) {
        sets.emplace_back(residues, ATG_START);
        const uint64_t eight = starts_of("TTA,TTG,CTG,ATT,ATC,ATA,ATG,GTG");
        if (start_codons_fit(residues.data(), eight)) sets.emplace_back(residues, eight);
        uint64_t starts = 0;
        for (unsigned codon = 0; codon < 64; ++codon)
            if (residues[codon] != '*' && start_codons_fit(residues.data(), starts | uint64_t{1} << codon))
                starts |= uint64_t{1} << codon;
        sets.emplace_back(residues, starts);
    }
    for (const auto& [residues, starts] : sets) {
        fill_codon_pairs(residues.data(), starts, run.translation.codon_pairs);
        derive_codon_meaning(run.translation);
        // Chunks of known bases take a shorter way than those with an
        // unknown one: all known, unknown bases anywhere, and one unknown
        // base at each place that matters (the first two, a vector's first
        // and last lane, the tail).
        for (uint32_t count : {1u, 2u, 3u, 15u, 16u, 17u, 18u, 63u, 64u, 65u, 1000u, SPAN_BASES - 1, SPAN_BASES}) {
            constexpr uint32_t NONE = UINT32_MAX, ANYWHERE = UINT32_MAX - 1;
            for (const uint32_t at : {NONE, ANYWHERE, 0u, 1u, 2u, 17u, count / 2, count - 1, count - 17}) {
                if (at < NONE - 1 && at >= count) continue;
                std::vector<uint8_t> bases(count);
                for (auto& base : bases) base = static_cast<uint8_t>(at == ANYWHERE ? rng() % 5 : rng() % 4);
                if (at < count) bases[at] = BASE_UNKNOWN;
                const unsigned codon = (rng() % 5) << 6 | (rng() % 5) << 3 | rng() % 5;
                mark_codons(run.translation.meaning, bases.data(), count, codon, run.translation.span);
                mark_codons_portable(run.translation.meaning, bases.data(), count, codon, portable);
                const uint32_t padded = (count + 63) / 64 * 64;
                ASSERT_EQ(std::string(reinterpret_cast<char*>(run.translation.span.codes), padded),
                          std::string(reinterpret_cast<char*>(portable.codes), padded))
                    << count << " bases, unknown at " << at;
                for (unsigned kind = 0; kind < MARK_KINDS; ++kind)
                    for (uint32_t w = 0; w < padded / 64; ++w)
                        ASSERT_EQ(run.translation.span.marks[kind][w], portable.marks[kind][w]) << count << ", " << at;
            }
        }
    }
}

// Each mark, checked against the genetic code itself rather than the tables
// the marks are built from.
TEST(CodonMarks, MarkStopsAndStartsOfBothStrands)
{
    static ::Run run;
    configure_run(run, dialogue_config(nullptr, false));
    fill_codon_pairs(CODON_RESIDUE, run.translation.codon_pairs);
    derive_codon_meaning(run.translation);
    // Base codes: A 0, C 1, G 2, T 3, N 4. Before: AC; then T A A G T T A G C A T N A T G
    const std::vector<uint8_t> bases = {3, 0, 0, 2, 3, 3, 0, 2, 1, 0, 3, 4, 0, 3, 2};
    mark_codons(run.translation.meaning, bases.data(), static_cast<uint32_t>(bases.size()), 0 << 6 | 0 << 3 | 1, run.translation.span);
    // Codons ending at each index: ACT CTA TAA AAG AGT GTT TTA TAG AGC GCA CAT ATN TNA NAT ATG
    EXPECT_EQ(run.translation.span.marks[FORWARD_STOP][0], uint64_t{1} << 2 | uint64_t{1} << 7); // TAA, TAG
    EXPECT_EQ(run.translation.span.marks[REVERSE_STOP][0], uint64_t{1} << 1 | uint64_t{1} << 6); // CTA, TTA
    EXPECT_EQ(run.translation.span.marks[FORWARD_START][0], uint64_t{1} << 14);                  // ATG
    EXPECT_EQ(run.translation.span.marks[REVERSE_START][0], uint64_t{1} << 10);                  // CAT
    EXPECT_EQ(run.translation.span.codes[15], NO_CODON);
    EXPECT_EQ(run.translation.meaning.forward[run.translation.span.codes[11]], 'X');
}

} // namespace
