// One record of the command line, base run by base run: its six frames start
// afresh at its first base and after every assembly gap, and its end closes
// them all, or leads on into its start when the record is circular. The
// single-thread loop and every worker of a threaded run go through these
// same functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "run_state.h"
#include "ring_start.h"

// How a stretch left out ends: at a stop codon, or cut by the record's end
// or by an assembly gap.
enum StretchEnd { STRETCH_STOPPED, STRETCH_AT_RECORD_END, STRETCH_AT_GAP };

// A stretch without a stop that outgrew its frame and was left out: bases
// `first` to `last` of the record (first <= last on either strand; past a
// circular record's end, `last` goes on past its length).
struct LongStretch {
    const char* file;
    const char* name;
    int frame;      // 0-5
    uint64_t first; // 0 where the stretch began before the bases at hand (a thread's chunk)
    uint64_t last;
    StretchEnd end;
};

// RecordState::stretch_first of a frame whose stretch began before the bases
// at hand: a thread's chunk that continues a record.
constexpr uint64_t STRETCH_BEGAN_BEFORE = UINT64_MAX;

// Writes the one-line message for `stretch` to `stream`.
void print_long_stretch(FILE* stream, const LongStretch& stretch);

// The record being translated: the position of its last base so far and the
// codon code of the last three.
//
// A circular record reads on from its end into its start: the first region
// of each frame, from the start to the frame's first stop, is left out while
// the record is read, and at its end every region still open goes on over
// the kept start (`ring`) to its first stop, with positions past the end
// (write_protein() puts them back on the record). A region never covers a
// base twice: one that would, having met no stop, gives no protein. Unknown
// runs at the end and the start that make a gap together end the regions
// there instead, and the start's first regions open after them.
//
// With settings.gap set, a run of unknown bases is held back, as a count,
// until it is known to be short (its bases are then translated, reading X)
// or a gap: a gap closes every frame at the last base before it, as a
// record's end does, and the frames open afresh at the first base after it.
struct RecordState {
    const char* file = nullptr;
    // Where stretches left out are told once they end; null: silently, and
    // not counted.
    void (*report_stretch)(void* context, const LongStretch& stretch) = nullptr;
    void* report_context = nullptr;
    // First base of each frame's stretch being left out, 0 where none, or
    // STRETCH_BEGAN_BEFORE.
    uint64_t stretch_first[6] = {};
    uint64_t bases = 0;             // position of the last base translated, or passed over in a gap
    unsigned codon = 0;
    unsigned codon_bases = 0; // bases in `codon` so far, up to 2: the first two only start a codon
    uint32_t unknown_run = 0; // unknown bases after `bases`, held back: fewer than settings.gap
    bool in_gap = false;      // the last base passed over was in a gap
    bool open = false;
    bool circular = false;
    RingStart* ring = nullptr; // a circular record's start; must be set for one
};

// A record begins at base 1: every frame is emptied. `name` is the record's
// name as written, `id` its name in identifiers (record_names.h).
void start_record(Run& run, RecordState& record, const char* name, const char* id, bool circular = false);

// Translation picks up inside a record at base `position`, with empty frames
// (left out up to their first stop at base 1 of a circular record): a worker
// does so at the start of the bases it is given before its chunk.
void resume_record(Run& run, RecordState& record, const char* name, const char* id, uint64_t position,
                   bool circular = false);

// Translates the next `count` bases of the record (codes 0-4), closing what
// their stops and gaps close.
void translate_record_bases(const RunSettings& settings, Run& run, RecordState& record, const uint8_t* bases,
                            size_t count);

// The end of a record closes every frame, as the end of input does in the
// dialogue, but at true positions; a circular record's regions go on into
// its start, and the format is told it was circular.
void finish_record(const RunSettings& settings, Run& run, RecordState& record);
