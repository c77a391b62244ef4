#include "signal_evidence.h"

#include <cassert>

#include "../core/codons.h"
#include "weight_tables.h"

namespace {

// Kyte-Doolittle hydropathy (J. Mol. Biol. 157:105, 1982) in tenths, by
// letter - 'A'; letters that name no amino acid (and X) weigh 0.
constexpr int8_t HYDROPATHY[26] = {
    18,  // A
    0,   // B
    25,  // C
    -35, // D
    -35, // E
    28,  // F
    -4,  // G
    -32, // H
    45,  // I
    0,   // J
    -39, // K
    38,  // L
    19,  // M
    -35, // N
    0,   // O
    -16, // P
    -35, // Q
    -45, // R
    -8,  // S
    -7,  // T
    0,   // U
    42,  // V
    -9,  // W
    0,   // X
    -13, // Y
    0,   // Z
};

// What a letter may be in a hydrophobic core: 0 breaks it, 1 may stand
// inside, 2 may also begin or end it.
struct CoreRoles {
    uint8_t role[256];
};
constexpr CoreRoles make_core_roles()
{
    CoreRoles roles{};
    for (const char* c = "GSTYP"; *c != '\0'; ++c) roles.role[static_cast<unsigned char>(*c)] = 1;
    for (const char* c = "AILMFVCW"; *c != '\0'; ++c) roles.role[static_cast<unsigned char>(*c)] = 2;
    return roles;
}
constexpr CoreRoles CORE_ROLES = make_core_roles();

// Where a residue may stand around a cut, one bit a place: the residues
// signal peptidases take at -1 and -3 of the cut (von Heijne, Nucleic Acids
// Res. 14:4683, 1986), and those of a lipobox's three places before its C.
enum SitePlace : uint8_t {
    SMALL_AT_MINUS_1 = 1,
    SMALL_AT_MINUS_3 = 2,
    LIPOBOX_FIRST_PLACE = 4,
    LIPOBOX_SECOND_PLACE = 8,
    LIPOBOX_THIRD_PLACE = 16,
};
struct SitePlaces {
    uint8_t of[256];
};
constexpr SitePlaces make_site_places()
{
    SitePlaces places{};
    const struct {
        const char* residues;
        SitePlace place;
    } sets[] = {{"AGSCT", SMALL_AT_MINUS_1},
                {"AGSCTVIL", SMALL_AT_MINUS_3},
                {"LVI", LIPOBOX_FIRST_PLACE},
                {"ASTVI", LIPOBOX_SECOND_PLACE},
                {"GAS", LIPOBOX_THIRD_PLACE}};
    for (const auto& set : sets)
        for (const char* c = set.residues; *c != '\0'; ++c) places.of[static_cast<unsigned char>(*c)] |= set.place;
    return places;
}
constexpr SitePlaces SITE_PLACES = make_site_places();

bool may_stand(char residue, SitePlace place) { return (SITE_PLACES.of[static_cast<unsigned char>(residue)] & place) != 0; }

// What each letter as a frame holds it (a start letter, an inner M, a stop)
// means here, so that the scans over a protein look up one table per
// residue instead of mapping each letter first.
struct LetterFacts {
    int8_t hydropathy[256];
    uint8_t core_role[256];
    bool positive[256]; // K or R
};
constexpr LetterFacts make_letter_facts()
{
    LetterFacts facts{};
    for (int c = 0; c < 256; ++c) {
        const char inner = inner_residue(static_cast<char>(c));
        facts.hydropathy[c] = inner >= 'A' && inner <= 'Z' ? HYDROPATHY[inner - 'A'] : 0;
        facts.core_role[c] = CORE_ROLES.role[static_cast<unsigned char>(inner)];
        facts.positive[c] = inner == 'K' || inner == 'R';
    }
    return facts;
}
constexpr LetterFacts LETTER_FACTS = make_letter_facts();

// The protein's residues as they are written (a start letter as its residue,
// the first as M), up to `count` of them.
void read_head(const char* protein, uint32_t length, char* head, uint32_t count)
{
    const uint32_t n = length < count ? length : count;
    for (uint32_t i = 0; i < n; ++i) head[i] = inner_residue(protein[i]);
    if (n > 0) head[0] = 'M';
}

// The longest core in protein[from, end): its start and length (0 when none).
void find_core(const char* protein, uint32_t from, uint32_t end, SignalEvidence& evidence)
{
    const uint8_t* role = LETTER_FACTS.core_role;
    uint32_t i = from;
    while (i < end) {
        while (i < end && role[static_cast<unsigned char>(protein[i])] != 2) ++i;
        if (i == end) break;
        const uint32_t first = i;
        uint32_t last = i; // the latest letter that may end a core
        for (; i < end && role[static_cast<unsigned char>(protein[i])] != 0; ++i)
            if (role[static_cast<unsigned char>(protein[i])] == 2) last = i;
        if (last + 1 - first > evidence.core_length) {
            evidence.core_start = first + 1;
            evidence.core_length = last + 1 - first;
        }
    }
}

// The weight of the table's window with its -1 position (window position 13)
// on head[cut - 1]: positions outside the protein weigh nothing.
uint32_t cleavage_weight(int table_index, const char* head, uint32_t n, uint32_t cut)
{
    uint32_t weight = 0;
    for (uint32_t k = 0; k < WINDOW_LENGTH; ++k) {
        const int64_t at = int64_t{cut} - 13 + k;
        if (at < 0 || at >= n) continue;
        const char residue = head[at];
        if (residue >= 'A' && residue <= 'Z') weight += WEIGHT_TABLES[table_index][residue - 'A'][k];
    }
    return weight;
}

// Where the signal peptide is cut: after a lipobox, or where the table's
// window weighs most with the signal ending at residue `first` to `last`,
// at a site of the -3,-1 rule where the reach has one.
void find_cleavage(int table_index, const char* head, uint32_t n, uint32_t first, uint32_t last, uint32_t core_end,
                   SignalEvidence& evidence)
{
    if (core_end != 0) {
        const uint32_t first_c = core_end > LIPOBOX_FIRST + 3 ? core_end - LIPOBOX_FIRST : 3;
        for (uint32_t c = first_c; c <= core_end + LIPOBOX_LAST && c < n; ++c) {
            if (head[c] == 'C' && may_stand(head[c - 3], LIPOBOX_FIRST_PLACE) &&
                may_stand(head[c - 2], LIPOBOX_SECOND_PLACE) && may_stand(head[c - 1], LIPOBOX_THIRD_PLACE)) {
                evidence.lipobox = true;
                evidence.signal_end = c;
                return;
            }
        }
    }
    // The sites of the -3,-1 rule are found first: only they are weighed
    // when there are any (the first of equal weights wins), else every cut.
    bool small[CLEAVAGE_BEFORE + CLEAVAGE_AFTER + NO_CORE_REACH + 1] = {};
    bool any_small = false;
    const uint32_t end = last < n ? last + 1 : n;
    assert(end <= first || end - first <= sizeof small);
    for (uint32_t cut = first; cut < end; ++cut) {
        small[cut - first] = cut >= 3 && may_stand(head[cut - 1], SMALL_AT_MINUS_1) &&
                             may_stand(head[cut - 3], SMALL_AT_MINUS_3) &&
                             head[cut] != 'P';
        any_small |= small[cut - first];
    }
    uint32_t best_cut = first, best_weight = 0;
    bool found = false;
    for (uint32_t cut = first; cut < end; ++cut) {
        if (any_small && !small[cut - first]) continue;
        const uint32_t weight = cleavage_weight(table_index, head, n, cut);
        if (!found || weight > best_weight) best_weight = weight, best_cut = cut, found = true;
    }
    evidence.signal_end = best_cut < n ? best_cut : n;
}

// Runs of windows above the transmembrane threshold in protein[from, n).
uint32_t count_tm_segments(const char* protein, uint32_t from, uint32_t n)
{
    if (n < from + TM_WINDOW) return 0;
    const int threshold = TM_THRESHOLD * static_cast<int>(TM_WINDOW);
    const int8_t* of = LETTER_FACTS.hydropathy;
    const unsigned char* letters = reinterpret_cast<const unsigned char*>(protein);
    int sum = 0;
    for (uint32_t i = from; i < from + TM_WINDOW; ++i) sum += of[letters[i]];
    // A segment begins at each window above the threshold whose window before
    // is not.
    uint32_t above = sum > threshold;
    uint32_t segments = above;
    for (uint32_t entering = from + TM_WINDOW; entering < n; ++entering) {
        sum += of[letters[entering]] - of[letters[entering - TM_WINDOW]];
        const uint32_t now = sum > threshold;
        segments += now > above;
        above = now;
    }
    return segments;
}

// The score, in tenths: about ten times the log-odds, less a constant, that
// the protein is a secreted one at its real start. The terms were fitted by
// logistic regression on the hits of E. coli K-12 (proteins named secreted,
// periplasmic, outer membrane or lipoprotein); the weight's and the length's
// were then halved and three quarters kept, as the weight and ORF lengths
// move with the genome's composition (checked on two archaea of 33% and 42%
// GC). Each term in hundredths of a log-odds unit.
int32_t score_of(const SignalEvidence& evidence, int table_index, uint32_t weight, uint32_t length,
                 uint32_t mature_start, uint32_t starts_before, bool open_start)
{
    const int64_t core = evidence.core_length < 20 ? evidence.core_length : 20;
    const int64_t residues = length < 400 ? length : 400;
    int64_t points = 210 * int64_t{weight} / MAX_WEIGHT[table_index]; // the window's weight, as a share of the bound
    points += 12 * core + (evidence.core_length >= 11 ? 47 : 0);        // a long core
    points += 22 * int64_t{evidence.core_hydropathy} / 100;           // a hydrophobic one
    points -= evidence.tm_after > 0 && !evidence.lipobox ? 137 : 0;    // a membrane protein, not a secreted one
    points += evidence.lipobox ? 158 : 0;
    points -= mature_start > 35 ? 50 : 0;                              // longer than signal peptides are
    points += 42 * residues / 100;                                     // short ORFs are rarely genes
    points += starts_before == 0 && !open_start ? 69 : 0;              // the region's first start codon
    return static_cast<int32_t>(points);
}

} // namespace

SignalEvidence weigh_signal(const RunSettings& settings, const char* protein, uint32_t length, uint32_t window_start,
                            uint32_t weight, uint32_t starts_before, bool open_start)
{
    const int table_index = settings.table_index;
    assert(table_index >= 0 && table_index < 3);
    SignalEvidence evidence;
    evidence.known = true;
    const uint32_t n = length > 0 && protein[length - 1] == '*' ? length - 1 : length; // residues
    constexpr uint32_t HEAD = CORE_SEARCH_END + WINDOW_LENGTH + CLEAVAGE_AFTER + 32;
    const uint32_t head_length = n < HEAD ? n : HEAD;

    // The core begins after the first run of K and R.
    const bool* positive = LETTER_FACTS.positive;
    uint32_t after_positive = 1;
    while (after_positive < head_length && !positive[static_cast<unsigned char>(protein[after_positive])])
        ++after_positive;
    while (after_positive < head_length && positive[static_cast<unsigned char>(protein[after_positive])])
        ++after_positive;
    if (after_positive >= head_length) after_positive = 1;
    const uint32_t core_search_end = head_length < CORE_SEARCH_END ? head_length : CORE_SEARCH_END;
    find_core(protein, after_positive, core_search_end, evidence);
    // A core the filter refuses drops the protein: the rest is not weighed.
    if (evidence.core_length < settings.core_min || evidence.core_length > settings.core_max) return evidence;
    if (!settings.evidence_in_full) return evidence;

    // The residues as they are written, as far as the search for the cut
    // looks (its window reaches one past the cut).
    const uint32_t core_end = evidence.core_length > 0 ? evidence.core_start - 1 + evidence.core_length : 0;
    const uint32_t reach = (evidence.core_length > 0 ? core_end + CLEAVAGE_AFTER : window_start + 13 + NO_CORE_REACH) + 2;
    char head[HEAD];
    read_head(protein, n, head, reach < HEAD ? reach : HEAD);
    if (evidence.core_length > 0) {
        int sum = 0;
        for (uint32_t i = evidence.core_start - 1; i < core_end; ++i)
            sum += LETTER_FACTS.hydropathy[static_cast<unsigned char>(protein[i])];
        // Hundredths, rounded half away from zero.
        const int scaled = 10 * sum, len = static_cast<int>(evidence.core_length);
        evidence.core_hydropathy = (scaled >= 0 ? scaled + len / 2 : scaled - len / 2) / len;
        // The signal keeps its first residue, and the core's first stays in it.
        const uint32_t first = core_end > CLEAVAGE_BEFORE + evidence.core_start ? core_end - CLEAVAGE_BEFORE
                                                                                 : evidence.core_start;
        find_cleavage(table_index, head, head_length, first, core_end + CLEAVAGE_AFTER, core_end, evidence);
    } else if (window_start + 13 + (NO_CORE_REACH - 1) < head_length) {
        // No core: the cut is searched from where the selected window has
        // its -1 position.
        find_cleavage(table_index, head, head_length, window_start + 13, window_start + 13 + NO_CORE_REACH - 1, 0,
                      evidence);
    } else {
        evidence.signal_end = window_start + 13 < n ? window_start + 13 : n;
    }
    // Transmembrane segments of the mature part: after the cut, and after
    // the core where the cut falls inside it.
    const uint32_t mature_start = evidence.signal_end > core_end ? evidence.signal_end : core_end;
    evidence.tm_after = count_tm_segments(protein, mature_start, n);

    evidence.score = score_of(evidence, table_index, weight, length, mature_start, starts_before, open_start);
    return evidence;
}

bool evidence_passes(const RunSettings& settings, const SignalEvidence& evidence)
{
    return evidence.core_length >= settings.core_min && evidence.core_length <= settings.core_max &&
           (!settings.no_tm_after || evidence.tm_after == 0 || evidence.lipobox) &&
           evidence.score >= settings.min_score;
}
