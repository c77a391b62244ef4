// Memory on huge pages where the system has them: anonymous, zeroed pages
// from the system, aligned to a huge page, so that a first touch costs one
// fault for 2 MiB rather than one for every 4 KiB page. Less than a huge page
// is mapped on small pages, all at once.
#pragma once

#include <cstddef>

constexpr size_t HUGE_PAGE = size_t{2} << 20; // as on x86-64 and most arm64 systems

struct HugePages {
    void* mapping = nullptr; // what the system gave, a huge page longer than asked
    size_t mapping_size = 0;
    char* memory = nullptr;  // the memory asked for, aligned to HUGE_PAGE if at least that long
};

// Maps `size` bytes; false, with nothing mapped, when they cannot be had.
bool map_huge_pages(HugePages& pages, size_t size);

// Gives the memory back; nothing when none is mapped.
void unmap_huge_pages(HugePages& pages);
