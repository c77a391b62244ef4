// The regions of a marked span that need work, found from its stop and start
// marks without translating it; shared by the span walk of a long run
// (region_tracker.cpp) and the batch of short records (batched_records.cpp).
#pragma once

#include <cstdint>

#include "fast_path.h"

// Queues the regions that may hold a protein, in base order, the forward
// frame first at the same base: those with an M that can begin one, and the
// first of each frame whatever its region (that region goes through the
// buffer). Returns the number queued.
uint32_t queue_regions(MarkedSpan& span, uint32_t count, uint32_t phase0, uint32_t enough, uint32_t next[6]);
