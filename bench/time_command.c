/* Runs a command with its standard input and output redirected and prints
 * "SECONDS CPU_SECONDS PEAK_KIB": the wall time from just before fork to the
 * command's exit, its user plus system time and its peak resident memory.
 * The benchmarks time each run with it rather than with a shell and
 * /usr/bin/time, whose own start-up (some 9 ms here) would count as the
 * command's and flatten every ratio.
 *
 *   time_command INPUT OUTPUT COMMAND [ARGUMENT...]
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double seconds(struct timespec t) { return (double)t.tv_sec + (double)t.tv_nsec / 1e9; }

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: time_command INPUT OUTPUT COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const int input = open(argv[1], O_RDONLY);
    const int output = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || output < 0) {
        perror("time_command");
        return 2;
    }
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child == 0) {
        dup2(input, 0);
        dup2(output, 1);
        execvp(argv[3], argv + 3);
        perror(argv[3]);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (child < 0 || wait4(child, &status, 0, &usage) < 0) {
        perror("time_command");
        return 2;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double cpu = (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec / 1e6 +
                       (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec / 1e6;
    printf("%.6f %.6f %ld\n", seconds(end) - seconds(start), cpu, usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
