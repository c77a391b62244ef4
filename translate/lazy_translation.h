// Translation on demand: residues of a marked span (translate/codon_marks.h)
// are translated only where something reads them.
//
// Invariant: a region that closes inside a span and began inside it is
// scanned from its first start codon that leaves min_length residues, and
// only the residues from there to its end are translated; scan_region() sees
// them at the same places, relative to the region's end, as if the whole
// region had been translated, so it selects the same M and writes the same
// record. Frame buffers only ever receive the residues the per-residue loop
// would have stored there.
#pragma once

#include <cstdint>

#include "frame_buffers.h"

// Translates the codons of frame `frame` at span indices from, from + 3, ...
// below `to` into the frame's buffer, as the per-residue loop stores them.
void add_codons_to_frame(Translation& translation, int frame, uint32_t from, uint32_t to);

// Scans a forward region whose residues are the codons at span indices from,
// from + 3, ..., stop - 3 and whose stop codon ends at index `stop`, the base
// at `stop_position`; the stop before it in its frame opened it. No excluded
// letters may be set.
void scan_forward_stretch(const RunSettings& settings, Translation& translation, int frame, uint32_t from, uint32_t stop,
                          uint64_t stop_position);

// Scans a reverse region whose residues are the codons at span indices from,
// ..., stop - 3 (the codon before `from` in its frame being a stop, which
// gives the region its end mark) and which the stop at index `stop`, the base
// at `stop_position`, closes. No excluded letters may be set.
void scan_reverse_stretch(const RunSettings& settings, Translation& translation, int frame, uint32_t from, uint32_t stop,
                          uint64_t stop_position);

// Scans the region of either strand as above whose frame's buffer holds
// none of its residues and which may have begun before `from`: at the
// sequence's start (a forward region `opened_at_boundary`, a reverse one
// without `has_mark`) or at a stop before the span.
void scan_first_stretch(const RunSettings& settings, Translation& translation, int frame, uint32_t from, uint32_t stop,
                        uint64_t stop_position, bool opened_at_boundary, bool has_mark);

// Scans the region of `frame` whose residues are the codons at span indices
// from, from + 3, ... below `end`, as close_region() scans a region that an
// end closes at `position`: `opened_at_boundary` for a forward frame,
// `has_mark` (the stop mark before it) for a reverse one. No excluded
// letters may be set.
void scan_open_stretch(const RunSettings& settings, Translation& translation, int frame, uint32_t from, uint32_t end,
                       uint64_t position, bool opened_at_boundary, bool has_mark);
