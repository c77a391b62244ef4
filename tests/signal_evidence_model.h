// A plain model of the evidence columns, written from their description in
// the manual with strings and no care for speed, so that the end-to-end
// tables check what the program computes on every protein they write.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../select/weight_tables.h"

namespace evidence_model {

inline int hydropathy_tenths(char residue)
{
    static const std::string LETTERS = "ARNDCQEGHILKMFPSTWYV";
    static const int VALUES[] = {18, -45, -35, -35, 25, -35, -35, -4, -32, 45,
                                 38, -39, 19, 28, -16, -8, -7, -9, -13, 42};
    const size_t at = LETTERS.find(residue);
    return at == std::string::npos ? 0 : VALUES[at];
}

inline bool breaks_core(char residue) { return std::string("ARNDCQEGHILKMFPSTWYV").find(residue) == std::string::npos || std::string("DEKRHNQ").find(residue) != std::string::npos; }
inline bool ends_core(char residue) { return std::string("AILMFVCW").find(residue) != std::string::npos; }

struct Evidence {
    uint32_t signal_end = 0, core_start = 0, core_length = 0, tm_after = 0;
    int hydropathy = 0; // hundredths
    bool lipobox = false;
    int score = 0; // tenths
};

// The heaviest cut among those with small residues at -1 and -3 and no P
// at +1; the heaviest of all when there is none such.
inline uint32_t best_cut(const std::string& r, int table, uint32_t from, uint32_t to)
{
    const auto small = [&](uint32_t cut) {
        return cut >= 3 && cut < r.size() && std::string("AGSCT").find(r[cut - 1]) != std::string::npos &&
               std::string("AGSCTVIL").find(r[cut - 3]) != std::string::npos && r[cut] != 'P';
    };
    for (const bool only_small : {true, false}) {
        uint32_t best = from, best_weight = 0;
        bool any = false;
        for (uint32_t cut = from; cut <= to && cut < r.size(); ++cut) {
            if (only_small && !small(cut)) continue;
            uint32_t weight = 0;
            for (int k = 0; k < 15; ++k) {
                const long at = long(cut) - 13 + k;
                if (at >= 0 && at < long(r.size())) weight += WEIGHT_TABLES[table][r[size_t(at)] - 'A'][k];
            }
            if (!any || weight > best_weight) best_weight = weight, best = cut, any = true;
        }
        if (any || !only_small) return best < r.size() ? best : uint32_t(r.size());
    }
    return from;
}

// `protein` as written (M first, '*' at the end when a stop ends it);
// `window` the 1-based window_start column.
inline Evidence compute(std::string protein, uint32_t window, int table, uint32_t weight, bool first_start)
{
    Evidence e;
    const uint32_t length = uint32_t(protein.size());
    if (!protein.empty() && protein.back() == '*') protein.pop_back();
    const std::string& r = protein;
    const uint32_t n = uint32_t(r.size());
    uint32_t h = 1;
    while (h < n && r[h] != 'K' && r[h] != 'R') ++h;
    while (h < n && (r[h] == 'K' || r[h] == 'R')) ++h;
    if (h >= n) h = 1;
    const uint32_t search_end = n < 60 ? n : 60;
    // Each run of letters that do not break a core, trimmed to its first
    // and last letter that may end one; the longest wins, the first of equals.
    for (uint32_t i = h; i < search_end;) {
        uint32_t j = i;
        while (j < search_end && !breaks_core(r[j])) ++j;
        uint32_t first = i, last = j;
        while (first < j && !ends_core(r[first])) ++first;
        while (last > first && !ends_core(r[last - 1])) --last;
        if (last - first > e.core_length) e.core_start = first + 1, e.core_length = last - first;
        i = j + 1;
    }
    if (e.core_length > 0) {
        int sum = 0;
        for (uint32_t i = e.core_start - 1; i < e.core_start - 1 + e.core_length; ++i) sum += hydropathy_tenths(r[i]);
        const int len = int(e.core_length);
        e.hydropathy = (10 * sum >= 0 ? 10 * sum + len / 2 : 10 * sum - len / 2) / len;
        const uint32_t end = e.core_start - 1 + e.core_length;
        for (uint32_t c = end > 5 ? end - 2 : 3; c <= end + 6 && c < n && !e.lipobox; ++c) {
            if (r[c] == 'C' && std::string("LVI").find(r[c - 3]) != std::string::npos &&
                std::string("ASTVI").find(r[c - 2]) != std::string::npos &&
                std::string("GAS").find(r[c - 1]) != std::string::npos)
                e.lipobox = true, e.signal_end = c;
        }
        // The signal ends 2 residues before the core's end at the earliest,
        // keeping the core's first residue, and 8 past it at the latest.
        const uint32_t from = std::max(e.core_start, end >= 2 ? end - 2 : 0);
        if (!e.lipobox) e.signal_end = best_cut(r, table, from, end + 8);
    } else {
        const uint32_t from = window - 1 + 13;
        e.signal_end = from + 7 < n ? best_cut(r, table, from, from + 7) : (from < n ? from : n);
    }
    // Transmembrane segments: runs of 19-residue windows of mean above 1.6.
    bool inside = false;
    const uint32_t mature = std::max(e.signal_end, e.core_length > 0 ? e.core_start - 1 + e.core_length : 0);
    for (uint32_t s = mature; s + 19 <= n; ++s) {
        int sum = 0;
        for (uint32_t i = s; i < s + 19; ++i) sum += hydropathy_tenths(r[i]);
        if (sum > 16 * 19 && !inside) ++e.tm_after;
        inside = sum > 16 * 19;
    }
    static const uint32_t BOUND[] = {4087, 1196, 627};
    const long core = e.core_length < 20 ? e.core_length : 20;
    const long residues = length < 400 ? length : 400;
    long points = 210L * weight / BOUND[table] + 12 * core + (e.core_length >= 11 ? 47 : 0) + 22L * e.hydropathy / 100;
    points += (e.tm_after > 0 && !e.lipobox ? -137 : 0) + (e.lipobox ? 158 : 0) + (mature > 35 ? -50 : 0);
    points += 42 * residues / 100 + (first_start ? 69 : 0);
    e.score = int(points);
    return e;
}

inline std::string fixed(long value, int decimals)
{
    const long scale = decimals == 2 ? 100 : 10;
    char text[32];
    const long magnitude = value < 0 ? -value : value;
    snprintf(text, sizeof text, "%s%ld.%0*ld", value < 0 ? "-" : "", magnitude / scale, decimals, magnitude % scale);
    return text;
}

// The tsv columns after the protein: "\tSIGNAL_END\t...\tSCORE".
inline std::string tsv_columns(const std::string& protein, uint32_t window, int table, uint32_t weight,
                               bool first_start)
{
    const Evidence e = compute(protein, window, table, weight, first_start);
    return '\t' + std::to_string(e.signal_end) + '\t' + std::to_string(e.core_length) + '\t' +
           fixed(e.hydropathy, 2) + '\t' + std::to_string(e.tm_after) + '\t' + (e.lipobox ? "true" : "false") +
           '\t' + fixed(e.score, 1);
}

} // namespace evidence_model

namespace evidence_model {

// Rows of the thirteen columns before the evidence, as the selection rule
// alone gives them, made into whole rows: first_start says unknown where the
// N-terminal end is open (partial), and the evidence columns follow.
inline std::string with_evidence(const std::string& rows, int table = 0)
{
    std::string out;
    for (size_t at = 0; at < rows.size();) {
        const size_t end = rows.find('\n', at);
        const std::string line = rows.substr(at, end - at);
        at = end + 1;
        std::vector<std::string> fields;
        for (size_t from = 0;;) {
            const size_t tab = line.find('\t', from);
            fields.push_back(line.substr(from, tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        // The partial word: which ends on the record may run on.
        const bool lower_open = fields[11] == "left" || fields[11] == "both";
        const bool higher_open = fields[11] == "right" || fields[11] == "both";
        const bool open_start = fields[1] == "+" ? lower_open : higher_open;
        if (fields[9] == "true" && open_start) fields[9] = "unknown";
        std::string joined;
        for (const std::string& field : fields) joined += (joined.empty() ? "" : "\t") + field;
        out += joined + tsv_columns(fields[12], uint32_t(std::stoul(fields[7])), table, uint32_t(std::stoul(fields[6])),
                                    fields[9] == "true") + '\n';
    }
    return out;
}

} // namespace evidence_model
