// The selection rule: scan_region() on regions given directly, the bytes it
// writes, and a comparison with the plain version in reference_scanner.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "reference_scanner.h"
#include "select/region_scanner.h"

namespace {

// Deliberate quirk: the answer -1 wraps to this, a legal value for slides and distance.
constexpr uint32_t LARGEST = 4294967295u;

// Runs scan_region() on a region given as a string and returns the bytes that call wrote, so each
// check sees one region's output alone.
class ScanRegion : public OutputCapture {
protected:
    std::string scan(const std::string& region, int frame = 0, uint64_t position_base = 0)
    {
        scan_region(settings, run.selection, frame, position_base, region.data(), static_cast<uint32_t>(region.size()));
        return written();
    }
};

struct ScanCase {
    const char* name;
    std::string region;
    // Designated initializers in the table let each case name only the settings it changes from
    // the defaults.
    Answers answers;
    const char* header;    // nullptr when nothing may be written
    uint32_t m_offset = 0; // where the written protein starts
};

// Table 0 unless said otherwise. Frame 0 and position base 0, so the header
// shows frame 1 and position 3 * m_offset + 1.
const ScanCase SCAN_CASES[] = {
    {"empty region", "", {}, nullptr},
    {"no M", "AKRLLLLL*", {}, nullptr},
    {"a lone M", "M", {}, nullptr},
    {"no K or R within reach, then the next M", "MLLLLLLLLLLMKL*", {},
     "> 1 / 34 (4 amino acids long, weight 376, from position 3)", 11},
    {"K at index 9 counts with distance 10", "MAAAAAAAAKL*", {},
     "> 1 / 1 (12 amino acids long, weight 376, from position 11)"},
    {"R at index 9 counts with distance 10", "MAAAAAAAARL*", {},
     "> 1 / 1 (12 amino acids long, weight 376, from position 11)"},
    {"K at index 10 is out of reach with distance 10", "MAAAAAAAAAKL*", {}, nullptr},
    {"distance 11 reaches index 10", "MAAAAAAAAAKL*", {.max_distance = 11},
     "> 1 / 1 (13 amino acids long, weight 376, from position 12)"},
    {"distance 1 examines only the M", "MKLLLL*", {.max_distance = 1}, nullptr},
    {"distance 2 reaches index 1", "MKL*", {.max_distance = 2},
     "> 1 / 1 (4 amino acids long, weight 376, from position 3)"},
    {"a K out of one M's reach serves the next M", "MMKDL*", {.max_distance = 2},
     "> 1 / 4 (5 amino acids long, weight 434, from position 3)", 1},
    {"a K past a second M serves the first", "MWAAMKLLL*", {.min_length = 7},
     "> 1 / 1 (10 amino acids long, weight 1205, from position 7)"},

    // Exclusion cut.
    {"nothing excluded: the W is weighed", "MKLLLWLLLLL*", {},
     "> 1 / 1 (12 amino acids long, weight 2642, from position 3)"},
    {"W excluded and no M after it", "MKLLLWLLLLL*", {.excluded = "W"}, nullptr},
    {"W excluded, the M after it qualifies", "MWAAMKLLL*", {.excluded = "W"},
     "> 1 / 13 (6 amino acids long, weight 1205, from position 3)", 4},
    {"the cut leaves too little for min length", "MWAAMKLLL*", {.min_length = 7, .excluded = "W"}, nullptr},
    {"the cut is after the last excluded letter", "MKAWMKLPMKL*", {.excluded = "PW"},
     "> 1 / 25 (4 amino acids long, weight 376, from position 3)", 8},
    {"an excluded letter absent from the region", "MKL*", {.excluded = "W"},
     "> 1 / 1 (4 amino acids long, weight 376, from position 3)"},
    {"an excluded letter at the region's end", "MKLLW", {.excluded = "W"}, nullptr},
    {"an excluded X, a letter no region holds", "MKL*", {.excluded = "X"},
     "> 1 / 1 (4 amino acids long, weight 376, from position 3)"},

    // Runs of K and R.
    {"a run reaching the end of an open region", "MKRK", {},
     "> 1 / 1 (4 amino acids long, weight 0, from position 5)"},
    {"a run reaching the end needs min weight 0", "MKRK", {.min_weight = 1}, nullptr},
    {"a run reaching the stop mark", "MKR*", {},
     "> 1 / 1 (4 amino acids long, weight 0, from position 4)"},
    {"the window starts after the whole run", "MKRRKL*", {},
     "> 1 / 1 (7 amino acids long, weight 376, from position 6)"},

    // Slides. After MK, D and fifteen L: the first window weighs 3215 and the
    // second, fifteen L, 3589.
    {"one slide weighs only the first window", "MKDLLLLLLLLLLLLLLL*", {},
     "> 1 / 1 (19 amino acids long, weight 3215, from position 3)"},
    {"one slide misses the heavier second window", "MKDLLLLLLLLLLLLLLL*", {.min_weight = 3500}, nullptr},
    {"two slides find the second window", "MKDLLLLLLLLLLLLLLL*", {.min_weight = 3589, .max_slides = 2},
     "> 1 / 1 (19 amino acids long, weight 3589, from position 4)"},
    {"a tie goes to the earlier window", "MKQW*", {.max_slides = 2},
     "> 1 / 1 (5 amino acids long, weight 16, from position 3)"},
    {"windows that all weigh 0 start right after the run", "MKEEE*", {.table = 1, .max_slides = 3},
     "> 1 / 1 (6 amino acids long, weight 0, from position 3)"},
    {"largest slides and distance", "MAAAAAAAAAAAAAAAAAAAKDDL*", {.max_slides = LARGEST, .max_distance = LARGEST},
     "> 1 / 1 (25 amino acids long, weight 434, from position 23)"},
    {"the same region with distance 10", "MAAAAAAAAAAAAAAAAAAAKDDL*", {.max_slides = LARGEST}, nullptr},

    // Minimum length counts the stop mark.
    {"min length equal to the length with its stop mark", "MKL*", {.min_length = 4},
     "> 1 / 1 (4 amino acids long, weight 376, from position 3)"},
    {"min length one above it", "MKL*", {.min_length = 5}, nullptr},
    {"min length of an open region", "MKL", {.min_length = 3},
     "> 1 / 1 (3 amino acids long, weight 376, from position 3)"},
    {"min length one above an open region", "MKL", {.min_length = 4}, nullptr},
    {"min length 8000", "MKL*", {.min_length = 8000}, nullptr},

    // Minimum weight. The first M's window DDMKLLL* weighs 1073, the
    // second's LLL* 1205.
    {"min weight 0 takes the first M", "MKDDMKLLL*", {},
     "> 1 / 1 (10 amino acids long, weight 1073, from position 3)"},
    {"only the second of two M passes", "MKDDMKLLL*", {.min_weight = 1100},
     "> 1 / 13 (6 amino acids long, weight 1205, from position 3)", 4},
    {"min weight equal to the best weight", "MKDDMKLLL*", {.min_weight = 1205},
     "> 1 / 13 (6 amino acids long, weight 1205, from position 3)", 4},
    {"min weight above every window", "MKDDMKLLL*", {.min_weight = 1206}, nullptr},
    {"the largest min weight of table 0", "MKLLLLLLLLLLLAVAGSA*", {.min_weight = 4087}, nullptr},
};

// Expected bytes are the header plus record_body() of the region from m_offset on; a nullptr
// header expects nothing at all.
TEST_F(ScanRegion, EdgeCases)
{
    uint64_t records = 0;
    for (const ScanCase& c : SCAN_CASES) {
        use(c.answers);
        // The bool adds 0 or 1, counting the cases that must write a record.
        records += c.header != nullptr;
        const std::string expected =
            c.header == nullptr ? "" : std::string(c.header) + "\n" + record_body(c.region.substr(c.m_offset));
        EXPECT_EQ(scan(c.region), expected) << c.name;
    }
    // The sink must have counted one record per case with a header and none for the rest.
    EXPECT_EQ(run.sink.proteins_written, records);
}

TEST_F(ScanRegion, AtMostOneRecordPerRegion)
{
    // Every M here qualifies with min weight 0; only the first is written.
    // Its window LMKLMKL weighs 376 + 15 + 1 + 449 + 11 + 3 + 333.
    EXPECT_EQ(scan("MKLMKLMKL*"), "> 1 / 1 (10 amino acids long, weight 1188, from position 3)\nMKLMKLMKL*\n\n");
    // Three M qualify, yet the count rises by one.
    EXPECT_EQ(run.sink.proteins_written, 1u);
}

// Min length 8000 equals the region's length, so only the M at index 0 can start a protein. The K
// run ends at the stop mark at index 7999, so the one window is '*' alone: weight 0, shown at 7999
// + 1 = 8000.
TEST_F(ScanRegion, RegionsOfFullCapacity)
{
    // 8000 characters: M, 7998 K, '*'. The run ends at the stop mark.
    std::string region = "M" + std::string(7998, 'K') + "*";
    use({.max_slides = LARGEST, .max_distance = LARGEST, .min_length = 8000});
    EXPECT_EQ(scan(region), "> 1 / 1 (8000 amino acids long, weight 0, from position 8000)\n" + record_body(region));

    // The only M stands where exactly min length 2 remains.
    region = std::string(7998, 'L') + "MK";
    // At index 7998 exactly two residues remain, equal to min length 2. The K run reaches the end,
    // leaving no window to weigh: weight 0, window start 2, shown as 3, and position 3 * 7998 + 1
    // = 23995.
    use({.min_length = 2});
    EXPECT_EQ(scan(region), "> 1 / 23995 (2 amino acids long, weight 0, from position 3)\nMK\n\n");
}

// ---------------------------------------------------------------------------
// The real scanner against the plain one, on random regions and settings.

class RandomCases {
public:
    // Every draw comes from this one generator, so a seed fixes the whole sequence of cases.
    explicit RandomCases(uint32_t seed) : rng(seed) {}

    // n must be above zero; every call in this class passes at least 1.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng() % n); }
    bool one_in(uint32_t n) { return below(n) == 0; }

    // Regions rich in M, K and R, so that many have candidates, long runs and
    // shared positive residues; stop-terminated or open.
    std::string region(uint32_t max_length)
    {
        static const std::string RICH = "MMMKKKRRLLLLAAVGSDEWP";
        static const std::string ALL = "ACDEFGHIKLMNPQRSTVWY";
        // One region in three draws from all twenty letters, where M, K and R are rare.
        const std::string& letters = one_in(3) ? ALL : RICH;
        // Length 0 to max_length inclusive, so empty regions are drawn too.
        const uint32_t length = below(max_length + 1);
        std::string result;
        for (uint32_t i = 0; i < length; ++i) result += letters[below(static_cast<uint32_t>(letters.size()))];
        // The stop mark replaces the last letter, keeping the drawn length; the other half stay
        // open regions.
        if (length > 0 && one_in(2)) result.back() = '*';
        return result;
    }

    Answers answers(uint32_t region_length)
    {
        // Bounds for min weight per table. The last case can reach the bound itself; 4087 is also
        // the largest table 0 min weight in SCAN_CASES.
        static const uint32_t MAX_WEIGHT[3] = {4087, 1196, 627};
        Answers a;
        a.table = static_cast<int32_t>(below(3));
        switch (below(4)) {
        case 0: a.min_weight = 0; break;
        case 1: a.min_weight = below(MAX_WEIGHT[a.table] / 8); break;
        case 2: a.min_weight = below(MAX_WEIGHT[a.table] / 2); break;
        default: a.min_weight = below(MAX_WEIGHT[a.table] + 1); break;
        }
        a.max_slides = pick_count(20);
        a.max_distance = pick_count(16);
        // 8000 is at least the length of any region drawn here. Otherwise min length runs from 1
        // to a third of the region's length plus 1.
        a.min_length = one_in(16) ? 8000 : 1 + below(region_length / 3 + 2);
        if (one_in(2)) {
            // No drawn region holds X. Excluding K, R or M can remove the very residues a
            // candidate needs.
            static const std::string EXCLUDABLE = "WPDKRMLX";
            for (uint32_t n = 1 + below(3); n > 0; --n) {
                const char letter = EXCLUDABLE[below(static_cast<uint32_t>(EXCLUDABLE.size()))];
                // Repeats are skipped because settings_from() counts one exclusion per character,
                // and Answers wants each letter once.
                if (a.excluded.find(letter) == std::string::npos) a.excluded += letter;
            }
        }
        return a;
    }

    uint64_t position_base()
    {
        // Half the bases are small. The rest are a 64-bit value shifted right by 8 to 39 bits,
        // leaving 25 to 56 bits, so many lie above 2^32.
        return one_in(2) ? below(100000) : (uint64_t{rng()} << 32 | rng()) >> (8 + below(32));
    }

private:
    // 1, a small count, the largest unsigned value, or any 32-bit value.
    uint32_t pick_count(uint32_t small)
    {
        // Cases 1 and 2 can give counts far beyond any region's length, which the reference clamps
        // to what remains.
        switch (below(5)) {
        case 0: return 1;
        case 1: return LARGEST;
        case 2: return 1 + static_cast<uint32_t>(rng());
        default: return 1 + below(small);
        }
    }

    std::mt19937 rng;
};

// Holds every input of a case, so a failure can be replayed by hand.
std::string describe(const std::string& region, const Answers& a, int frame, uint64_t position_base)
{
    return "region \"" + region + "\", table " + std::to_string(a.table) + ", min weight " +
           std::to_string(a.min_weight) + ", slides " + std::to_string(a.max_slides) + ", distance " +
           std::to_string(a.max_distance) + ", min length " + std::to_string(a.min_length) + ", excluded \"" +
           a.excluded + "\", frame " + std::to_string(frame) + ", position base " + std::to_string(position_base);
}

// cases is how many regions a run draws, and max_length bounds each region's length.
struct RandomRun {
    uint32_t seed;
    uint32_t cases;
    uint32_t max_length;
};

// Many short regions, where every combination of candidates shows up, and a
// few up to full capacity.
const RandomRun RANDOM_RUNS[] = {
    {1, 40000, 24},
    {2, 20000, 80},
    {3, 4000, 400},
    {4, 60, 8000},
};

// All seeds run on one fixture, so the sink's count and the written() offset carry across every
// run.
TEST_F(ScanRegion, AgreesWithThePlainRule)
{
    uint64_t expected_count = 0, cases = 0;
    int failures = 0;
    for (const RandomRun& random_run : RANDOM_RUNS) {
        RandomCases random(random_run.seed);
        // Stops drawing after five failures so one fault does not flood the output; both counts
        // cover only the cases actually run.
        for (uint32_t i = 0; i < random_run.cases && failures < 5; ++i) {
            const std::string region = random.region(random_run.max_length);
            const Answers a = random.answers(static_cast<uint32_t>(region.size()));
            const int frame = static_cast<int>(random.below(6));
            const uint64_t position_base = random.position_base();
            use(a);
            // The plain rule decides first, from the same settings that use() gives the real
            // scanner.
            const Choice choice = reference_scan(settings, region.data(), static_cast<uint32_t>(region.size()));
            expected_count += choice.written;
            ++cases;
            // Built without the program's formatting code, so a formatting fault shows up as a
            // byte difference.
            const std::string expected = reference_record(frame, position_base, region, choice);
            const std::string actual = scan(region, frame, position_base);
            if (actual != expected) {
                ++failures;
                ADD_FAILURE() << "seed " << random_run.seed << ", case " << i << ": "
                              << describe(region, a, frame, position_base) << "\nexpected:\n"
                              << expected << "actual:\n"
                              << actual;
            }
        }
    }
    // Comparing bytes alone would miss a record counted but not written, or written but not
    // counted.
    EXPECT_EQ(run.sink.proteins_written, expected_count);
    // Both outcomes must be common, or the check proves little.
    EXPECT_GT(expected_count, cases / 10);
    EXPECT_LT(expected_count, cases / 2);
}

} // namespace
