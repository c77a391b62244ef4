/* What a first touch of memory costs on this machine: maps 16 MiB three
 * times, touches it a page at a time, once with 4 KiB pages and once asking
 * for huge pages. On the virtual machines measured, 4 KiB pages cost some
 * 10 us each, which is why the thread pipeline asks for huge pages.
 *
 *   cc -O2 -o first_touch bench/first_touch.c && ./first_touch
 */
#include <stdint.h>
#include <stdio.h>
#include <sys/mman.h>
#include <time.h>

static double milliseconds(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

static int touch(size_t size, int huge)
{
    const size_t huge_page = (size_t)2 << 20;
    char* mapped = mmap(NULL, size + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return -1;
    char* memory = (char*)(((uintptr_t)mapped + huge_page - 1) / huge_page * huge_page);
#ifdef MADV_HUGEPAGE
    if (huge) madvise(memory, size, MADV_HUGEPAGE);
#endif
    const double start = milliseconds();
    for (size_t i = 0; i < size; i += 4096) memory[i] = 1;
    const double took = milliseconds() - start;
    printf("%s pages: %.2f ms, %.2f us per 4 KiB\n", huge ? "huge" : "4 KiB", took, took * 1000 / (size / 4096));
    munmap(mapped, size + huge_page);
    return 0;
}

int main(void)
{
    const size_t size = (size_t)16 << 20;
    for (int round = 0; round < 3; ++round)
        if (touch(size, 0) != 0 || touch(size, 1) != 0) {
            perror("mmap");
            return 1;
        }
    return 0;
}
