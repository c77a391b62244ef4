// The state of one run, put together from the layers' own parts: the
// translation hands closed regions to the selection, which hands proteins to
// the record sink.
//
// A Run is large (the frames and the window scratch hold the longest region
// the command line scans), so it is never put on the stack: main owns one
// static instance and each worker of a threaded run allocates its own; only
// the pages a run touches take memory.
#pragma once

#include <cstdint>

#include "../output/record_format.h"
#include "../select/region_scanner.h"
#include "../translate/frame_buffers.h"

struct Run {
    Translation translation;
    Selection selection;
    RecordSink sink;
    RecordSink cds; // the coding sequences' sink with --cds (sink.cds then points to it)
    uint64_t long_regions; // stretches left out for outgrowing their frame (command line)
};

// Ties the parts of `run` together; its fields are otherwise left as they
// are.
inline void connect_run(Run& run)
{
    run.translation.selection = &run.selection;
    run.selection.sink = &run.sink;
}
