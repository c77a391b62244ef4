// The command line on several threads, with the same output as on one.
//
// Worker threads take turns at cutting the next chunk of the input
// (chunker.h), translate their chunks, each with a Run of its own, into
// memory of their own (chunk.h), and write them in input order
// (ordered_stage.h, ordered_writer.h). The members of a bgzip input are inflated by any
// worker that comes to the input while another cuts (read_ahead.h).
// Hand-offs between threads happen only where one has to wait for another.
//
// Memory is fixed by the thread count N: 2N + 1 chunks in flight (one per
// worker, the one being filled, and one finished early per worker), each
// with 6 MiB of address space for WORK_CHUNK_BASES bases, a lookback of up to
// LOOKBACK_LIMIT and 1.375 MiB of output, aligned to huge pages, and 768 KiB of
// record starts and names; a Run per worker (12 MiB) and its batch of short
// records (0.2 MiB); and the lookback of the last cut (3 MiB) and 2 MiB of
// alignment; for a bgzip input, 1 MiB of members in flight and an inflater
// per worker (96 KiB): at most 12 MiB + N x 26 MiB, whatever the input. Only what is used is touched, but in huge
// pages where the system has them (chunk_memory.h): a chunk's bases and
// output room share one 2 MiB page, resident whole once used, so two threads
// take 10 to 14 MiB. The kept start of a circular record (ring_start.h)
// comes on top, once per worker and once per chunk that ends a record begun
// in an earlier chunk: a few hundred bytes on real sequence, at most
// RING_START_LIMIT bytes each.
#pragma once

#include "../record/input_files.h"
#include "../record/run_state.h"

// Reads `input` with `threads` worker threads and writes its records to
// run.sink.output in run.sink.format; `run` lends its codon table and format
// to the workers and gets their counters and the first write error. Returns
// STATUS_NORMAL, or the status a single-thread run ends with for a FILE it
// cannot open or read (its message printed after everything before it).
// Returns -1, having read nothing, when the threads or their memory cannot
// be had.
int read_files_in_parallel(const RunSettings& settings, Run& run, InputFiles& input, int threads);
