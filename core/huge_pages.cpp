#include "huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

bool map_huge_pages(HugePages& pages, size_t size)
{
    if (size < HUGE_PAGE) {
        // Too small for a huge page: small pages, all mapped at once rather
        // than one fault each at first touch.
        void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (mapped == MAP_FAILED) return false;
        pages.mapping = pages.memory = static_cast<char*>(mapped);
        pages.mapping_size = size;
        return true;
    }
    const size_t mapping_size = size + HUGE_PAGE;
    void* mapped = mmap(nullptr, mapping_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return false;
    pages.mapping = mapped;
    pages.mapping_size = mapping_size;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(mapped) + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    pages.memory = reinterpret_cast<char*>(start);
#ifdef MADV_HUGEPAGE
    madvise(pages.memory, size, MADV_HUGEPAGE); // only advice: without it, 4 KiB pages
#endif
    return true;
}

void unmap_huge_pages(HugePages& pages)
{
    if (pages.mapping != nullptr) munmap(pages.mapping, pages.mapping_size);
    pages = HugePages{};
}
