// The command line on several threads, with the same output as on one.
//
// Worker threads take turns at reading the FILEs, each cutting the next
// chunk of bases in input order, and translate their chunks, each with a Run
// of its own, into memory of their own. Whichever worker finishes the chunk
// next in input order writes it, and every finished chunk after it, records
// and messages alike; a chunk finished early waits in memory. Hand-offs
// between threads happen only where one has to wait for another.
//
// A chunk that begins inside a record carries the bases of the record just
// before it (its lookback). The worker translates them first and throws away
// what they close, which the chunk before has written: after them every frame
// is where one thread would have it at the chunk's first base. See
// find_lookback() for why that holds.
//
// Memory is fixed by the thread count N: 2N + 1 chunks in flight (one per
// worker, the one being filled, and one finished early per worker), each
// with 6 MiB of address space for WORK_CHUNK_BASES bases, a lookback of up to
// LOOKBACK_LIMIT and 1.375 MiB of output, aligned to huge pages, and 768 KiB of
// record starts and names; a Run per worker (12 MiB); and the lookback of
// the last cut (3 MiB) and 2 MiB of alignment: at most 12 MiB + N x 26 MiB,
// whatever the input. Only what is used is touched, but in huge pages where
// the system has them: a chunk's bases and output room share one 2 MiB page,
// resident whole once used, so two threads take 10 to 14 MiB. The kept
// start of a circular record (ring_start.h) comes on top, once per worker
// and once per chunk that ends a record begun in an earlier chunk: a few
// hundred bytes on real sequence, at most RING_START_LIMIT bytes each.
//
// A circular record's start reaches the chunk that ends it with that chunk:
// the reader keeps it while it reads the record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "run_state.h"
#include "progress.h"
#include "record_names.h"

// Bases of a chunk, not counting its lookback. Small enough that a chunk is
// still in the cache when its worker reads it: 4 Mi-base chunks cost a third
// more CPU time than these. Large enough that what each chunk costs besides
// its bases stays small: 256 Ki-base ones take 3% more CPU time.
constexpr size_t WORK_CHUNK_BASES = size_t{1} << 19;

// Output a chunk holds in memory: on a bacterial genome, 3.4 times what the
// default settings write for it, and still 1.4 times what -w 0 -l 1 writes.
// A worker whose chunk writes more waits until every chunk before it is
// written, then writes the rest straight out.
constexpr size_t CHUNK_OUTPUT_BYTES = size_t{1408} << 10;

// The longest lookback: enough for every frame to hold a whole region of the
// longest length kept, or to show that it has none (see find_lookback()),
// after a run of unknown bases too short to be seen whole as a gap.
constexpr uint64_t LOOKBACK_LIMIT = 3 * (uint64_t{LONG_REGION_CAPACITY} + 2) + MAX_GAP;

// Where a worker starts translating before a chunk that begins inside a
// record, and which frames it then leaves out up to their next stop.
struct Lookback {
    uint64_t start;         // record position of the first base to translate
    uint8_t skipped_frames; // bit f set: frame f (0-5) is left out up to its next stop
};

// `count` bases of one record, at positions first_position onwards, end just
// before a cut; they start at the record's first base, or at the lookback
// start found for the cut before.
//
// Each frame's state at the cut depends only on its last stop before it, or
// on the last gap (`gap` or more unknown bases; 0: none) before it, whichever
// is later. A frame with a stop within LOOKBACK_LIMIT bases of the cut is
// rebuilt exactly by translating from that stop on; every frame is, from the
// last `gap` unknown bases of a gap. A frame with neither has had over
// LONG_REGION_CAPACITY residues without a stop (the limit is 3 times the
// capacity plus 6 bases and MAX_GAP, which a run of unknown bases cut by the
// limit may take, and a reverse frame, which holds its last stop's mark,
// fills one residue sooner), so one thread has found its region too long and
// is leaving it out: the worker leaves it out too, silently. Near the start
// of a record, translating from its first base rebuilds every frame.
Lookback find_lookback(const CodonPair pairs[CODON_CODE_COUNT], const uint8_t* bases, size_t count,
                       uint64_t first_position, uint32_t gap = 0);

// Bases per chunk: WORK_CHUNK_BASES, or the hidden ORFWEIGH_CHUNK_BASES from the
// environment (1 or more), with which tests cross many chunk edges on small
// inputs.
size_t chunk_bases();

// Reads `files` in order with `threads` worker threads and writes their
// records to run.output in run.format; `run` lends its codon table and
// format to the workers and gets their counters and the first write error.
// Returns STATUS_NORMAL, or the status a single-thread run ends with for a
// FILE it cannot open or read (its message printed after everything before
// it). Returns -1, having read nothing, when the threads or their memory
// cannot be had.
int read_files_in_parallel(const RunSettings& settings, Run& run, RecordNames& names, char* const* files,
                           int file_count, int threads, Progress& progress);
