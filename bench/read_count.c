/* The yardstick for orfweigh's speed: read a file in 64 KiB blocks and add up
 * a 256-entry table over every byte (1 for A, C, G and T in either case), the
 * least work any tool must do to look at every base once. A plain sum keeps
 * no chain of stores, so it is as fast as such a loop gets here.
 *
 *   cc -O2 -o read_count bench/read_count.c && ./read_count genome.txt
 */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        perror(argv[1]);
        return 1;
    }
    static unsigned char block[1 << 16];
    static uint8_t is_base[256];
    is_base['A'] = is_base['C'] = is_base['G'] = is_base['T'] = 1;
    is_base['a'] = is_base['c'] = is_base['g'] = is_base['t'] = 1;
    uint64_t bases = 0;
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) > 0)
        for (ssize_t i = 0; i < got; ++i) bases += is_base[block[i]];
    if (got < 0) {
        perror(argv[1]);
        return 1;
    }
    close(fd);
    printf("%llu bases\n", (unsigned long long)bases);
    return 0;
}
