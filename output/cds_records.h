// Coding sequences of the proteins written (--cds): each as FASTA, ">ID"
// with the identifier the text format gives it, then its bases from the
// first base of the start codon through the stop codon (or the last whole
// codon where it runs off its record), reverse complemented on the - strand,
// in lines of LINE_WIDTH.
//
// Proteins carry residues only, so the bases come from a history of the
// record being translated, filled as its bases are fed: it holds the longest
// region kept plus a step of bases fed at once, so every protein closed
// during a step still finds its bases there. Past a circular record's end
// the bases are read from its kept start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../core/settings.h"
#include "record_format.h"

constexpr size_t BASE_HISTORY_BASES = size_t{1} << 22; // a power of two
constexpr size_t BASE_HISTORY_STEP = size_t{1} << 20;  // bases fed between two looks at the history
static_assert(3 * (size_t{LONG_REGION_CAPACITY} + 2) + MAX_GAP + BASE_HISTORY_STEP <= BASE_HISTORY_BASES);

struct BaseHistory {
    uint8_t bases[BASE_HISTORY_BASES]; // the base code of record position p at p % BASE_HISTORY_BASES
    uint64_t first;                    // the first position kept of the record being read
    uint64_t last;                     // the last position kept, first - 1 when none
    // A circular record's start (position 1 on), set at its end.
    const uint8_t* ring_start;
    size_t ring_start_size;
};

// A record (or a thread's part of one) is read from `position` on.
void reset_base_history(BaseHistory& history, uint64_t position);

// Keeps `count` base codes of the record, the first at `position`.
void keep_bases(BaseHistory& history, uint64_t position, const uint8_t* bases, size_t count);

// Appends the FASTA record of `record`, the protein being written to `sink`
// (whose record it names and whose history holds its bases), to `cds`.
void write_cds_record(RecordSink& cds, const RecordSink& sink, const ProteinRecord& record);
