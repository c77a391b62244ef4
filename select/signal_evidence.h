// The evidence that a selected protein's N-terminus is a real signal
// peptide, as signal-peptide predictors report it: a hydrophobic core after
// the K/R, a cleavage site after the core, transmembrane segments in the
// mature part, a lipoprotein's lipobox, and one score that ranks the hits.
// It is weighed only for proteins the selection rule picks (a few thousand
// in a genome), never on the per-base path.
#pragma once

#include <cstdint>

#include "../core/settings.h"
#include "../output/record_format.h"

// The core: the longest run after the first K/R run of residues other than
// D, E, K, R, H, N, Q (and X or a stop), trimmed at both ends to A, I, L, M,
// F, V, C or W. P may stand inside it: porins and many other secreted
// proteins have one there. It must begin within CORE_SEARCH_END residues.
constexpr uint32_t CORE_SEARCH_END = 60;

// The signal's last residue (the -1 position of the cleavage site) is
// searched from CLEAVAGE_BEFORE residues before the core's end to
// CLEAVAGE_AFTER past it (a small residue that ends the core, as the first A
// of A-X-A, may be the -1), where the table's window (positions -13 to +2
// of a cleavage site) weighs most with its -1 position there; among the
// sites with small residues at -1 and -3 and no P at +1 (von Heijne's -3,-1
// rule) where there are such. Without a core the search spans
// NO_CORE_REACH residues from the best window's -1 position. A lipobox
// whose C lies from LIPOBOX_FIRST before the core's end to LIPOBOX_LAST
// past it puts the cut before the C.
constexpr uint32_t CLEAVAGE_BEFORE = 2;
constexpr uint32_t CLEAVAGE_AFTER = 8;
constexpr uint32_t NO_CORE_REACH = 8;
constexpr uint32_t LIPOBOX_FIRST = 2;
constexpr uint32_t LIPOBOX_LAST = 6;

// A transmembrane segment: windows of TM_WINDOW residues whose mean
// Kyte-Doolittle hydropathy is above TM_THRESHOLD (in tenths); each run of
// such windows counts once.
constexpr uint32_t TM_WINDOW = 19;
constexpr int TM_THRESHOLD = 16;

// Weighs the evidence of `protein` (`length` frame letters from its start,
// the last one '*' when a stop ends it), whose best window begins at
// `window_start` and weighs `weight` under the table of `settings`; with
// `starts_before` start codons before it in its region, which an end of the
// sequence opens when `open_start`. The score takes all of it in. A core
// outside the range of `settings` ends the weighing early: such evidence
// fails evidence_passes() and is never written. Without
// `settings.evidence_in_full` only the core is weighed (the rest stays 0).
SignalEvidence weigh_signal(const RunSettings& settings, const char* protein, uint32_t length, uint32_t window_start,
                            uint32_t weight, uint32_t starts_before, bool open_start);

// Whether the evidence passes the filters of `settings`.
bool evidence_passes(const RunSettings& settings, const SignalEvidence& evidence);
