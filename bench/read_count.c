/* The yardstick for orfweigh's speed: read a file in 64 KiB blocks and count
 * its A, C, G and T bytes (either case), the least work any tool must do to
 * look at every base once.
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
    uint64_t count[256] = {0};
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) > 0)
        for (ssize_t i = 0; i < got; ++i) ++count[block[i]];
    if (got < 0) {
        perror(argv[1]);
        return 1;
    }
    close(fd);
    printf("A %llu C %llu G %llu T %llu\n", (unsigned long long)(count['A'] + count['a']),
           (unsigned long long)(count['C'] + count['c']), (unsigned long long)(count['G'] + count['g']),
           (unsigned long long)(count['T'] + count['t']));
    return 0;
}
