// Run settings, their bounds and defaults, fixed sizes and exit statuses:
// the bottom layer, shared by both modes and every stage.
#pragma once

#include <cstdint>

// The answers that shape a run, as the dialogue or the command line gives
// them. Nothing else lives here; the state of a run is put together in
// record/run_state.h.
struct RunSettings {
    int32_t table_index = -1;  // 0 eukaryotic, 1 gram-negative, 2 gram-positive
    uint32_t min_weight = 0;   // a protein is written only if its best window weighs at least this
    uint32_t max_slides = 0;   // window start positions tried after the positive run (0 means 1)
    uint32_t max_distance = 0; // a K or R must stand at an index below this, M = index 0 (0 means 10)
    uint32_t min_length = 0;   // shortest stretch from the M to the region's end (0 means 1)
    uint8_t excluded[26] = {}; // one flag per letter 'A'..'Z'
    uint8_t excluded_count = 0; // accepted letters of the exclusion answer; 0 excludes nothing
    // The command line's own; the dialogue keeps these defaults.
    uint8_t strands = 3;           // bit 0: scan the forward frames (1-3), bit 1: the reverse frames (4-6)
    bool first_start_only = false; // write a protein only when it begins at its region's first start codon
    // Command line only (the dialogue leaves it 0): a run of at least this
    // many unknown bases is an assembly gap, which ends every region as a
    // record's end does; 0 reads through such runs.
    uint32_t gap = 0;
    uint8_t topology = 0; // Topology: which records are read as circular (command line)
    // Command line only: the evidence of a signal peptide is weighed for each
    // protein the rule selects (select/signal_evidence.h), and a protein is
    // written only when its evidence passes these filters.
    bool weigh_evidence = false;
    uint32_t core_min = 0;           // the hydrophobic core's length, at least ...
    uint32_t core_max = UINT32_MAX;  // ... and at most
    bool no_tm_after = false;        // no transmembrane segment after the cut, unless a lipobox
    int32_t min_score = INT32_MIN;   // the score (tenths) at least this
    // The cut, the transmembrane segments and the score are weighed too, not
    // the core alone: where the output shows them or a filter needs them.
    bool evidence_in_full = true;
    // Command line only: what its records are (--input); the dialogue reads DNA.
    uint8_t sequence_kind = 0; // SequenceKind
};

// What the command line reads its records as: judged from the first record
// (auto), or as the user says.
enum SequenceKind : uint8_t { KIND_AUTO = 0, KIND_DNA = 1, KIND_PROTEIN = 2 };

// Which records the command line reads as circular: those whose header marks
// them so, none, or all.
enum Topology : uint8_t { TOPOLOGY_AS_MARKED = 0, TOPOLOGY_LINEAR = 1, TOPOLOGY_CIRCULAR = 2 };

constexpr int TABLE_COUNT = 3;
// The largest minimum weight each table accepts.
constexpr uint32_t MAX_WEIGHT[TABLE_COUNT] = {4087, 1196, 627};
constexpr const char* TABLE_NAMES[TABLE_COUNT] = {"eukaryotic", "gram-negative", "gram-positive"};

// Slots of a frame buffer in the dialogue, and its largest minimum length.
constexpr uint32_t REGION_CAPACITY = 8000;
// The command line scans regions of any length real genes have (the longest
// known run to about 35,000 codons); a stretch without a stop of more than
// LONG_REGION_LIMIT codons is reported and left out. Two more slots hold the
// stop marks at either end of a region.
constexpr uint32_t LONG_REGION_LIMIT = 1000000;
constexpr uint32_t LONG_REGION_CAPACITY = LONG_REGION_LIMIT + 2;

// The largest --gap the command line takes: a gap within reach of the
// threads' lookback.
constexpr uint32_t MAX_GAP = 100000;

// Residues in a signal-sequence window (select/weight_tables.h weighs them;
// the protein formats place a hit's window by it).
constexpr uint32_t WINDOW_LENGTH = 15;

constexpr uint32_t PROGRESS_INTERVAL = 1000; // a dialogue progress line after every this many bases

// What check_settings() finds wrong, in the order the dialogue asks.
enum SettingsProblem {
    SETTINGS_OK,
    SETTINGS_UNKNOWN_TABLE,
    SETTINGS_WEIGHT_TOO_HIGH,  // above MAX_WEIGHT of the table
    SETTINGS_LENGTH_TOO_HIGH,  // min_length above the longest region the mode scans
};

// Checks the bounds of the settings given so far; `longest_region` is the
// largest minimum length the mode accepts.
SettingsProblem check_settings(const RunSettings& settings, uint32_t longest_region);

// Fills in what a 0 answer means: one slide, a distance of 10, a minimum
// length of 1.
void apply_setting_defaults(RunSettings& settings);

// Exit statuses of the program.
enum ExitStatus : int {
    STATUS_NORMAL = 0,
    STATUS_BAD_ANSWER = 1,    // a file could not be opened, or an answer or option was refused
    STATUS_SHORT_INPUT = 2,   // fewer than two bases (dialogue)
    STATUS_OVERFLOW = 3,      // a region outgrew its frame buffer
    STATUS_IO_ERROR = 4,      // the input could not be read or the output not written
};
