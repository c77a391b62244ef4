/*
 * Keeps a one-line progress report on standard error. start_progress must run first: it notes a
 * monotonic start time and whether to draw at all. update_progress redraws the line at most every
 * quarter second, and clear_progress erases it.
 */
#include "progress.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace {

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

} // namespace

double progress_seconds(const Progress& progress) { return now() - progress.started; }

void start_progress(Progress& progress, bool quiet)
{
    // Draws only when not quiet and standard error is a terminal.
    progress.shown = !quiet && isatty(STDERR_FILENO) == 1;
    progress.started = progress.drawn = now();
}

void update_progress(Progress& progress, uint64_t bases, uint64_t proteins, uint64_t consumed)
{
    if (!progress.shown) return;
    const double t = now();
    // Throttles redraws: a call 0.1 s after the last draw returns at once.
    if (t - progress.drawn < 0.25) return;
    progress.drawn = t;
    const double elapsed = t - progress.started;
    // Millions of bases a second: 50,000,000 bases in 2 s gives 25. A zero elapsed time gives 0.
    const double rate = elapsed > 0 ? static_cast<double>(bases) / elapsed / 1e6 : 0;
    if (progress.file_size > 0)
        fprintf(stderr, "\r\033[K%" PRIu64 " %s read, %" PRIu64 " proteins written, %.0f MB/s, %.0f%% of the file",
                bases, progress.unit, proteins, rate, 100.0 * static_cast<double>(consumed) / static_cast<double>(progress.file_size));
    else
        fprintf(stderr, "\r\033[K%" PRIu64 " %s read, %" PRIu64 " proteins written, %.0f MB/s", bases, progress.unit, proteins,
                rate);
    fflush(stderr);
}

void clear_progress(Progress& progress)
{
    // Carriage return, then erase to the line's end.
    if (progress.shown) fputs("\r\033[K", stderr);
}
