#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

#include "../core/settings.h"
#include "unnamed_file.h"

namespace {

// Gives the stream a large buffer, so that a run writing many records makes
// few write calls.
void give_large_buffer(Output& output)
{
    constexpr size_t SIZE = size_t{1} << 18;
    output.buffer.reset(new (std::nothrow) char[SIZE]);
    if (output.buffer != nullptr) setvbuf(output.stream, output.buffer.get(), _IOFBF, SIZE);
}

// The temporary files' names (the output's and the coding sequences') for
// the signal handler, which may not touch a std::string.
char temporaries_for_signals[2][4096];

void remove_temporary_and_die(int signal_number)
{
    for (const char* temporary : temporaries_for_signals)
        if (temporary[0] != '\0') unlink(temporary);
    ::signal(signal_number, SIG_DFL);
    raise(signal_number);
}


// The stream that writes the open temporary file `fd`.
int finish_opening(bool behind, Output& output, int fd)
{
    // With one thread translating, written on a thread of its own where one
    // can be had. With several, the worker that writes the oldest chunk's
    // records hands them to the kernel itself, while the others translate:
    // a writing thread besides them would add a copy of every byte and one
    // thread more than the cores asked for.
    if (behind) {
        output.stream = open_write_behind(output.behind, fd, true);
        if (output.stream != nullptr) {
            output.fd = fd;
            return STATUS_NORMAL;
        }
    }
    output.stream = fdopen(fd, "w");
    if (output.stream == nullptr) {
        const int error = errno;
        close(fd);
        if (output.unnamed >= 0) close(output.unnamed);
        output.unnamed = -1;
        if (!output.temporary.empty()) unlink(output.temporary.c_str());
        return report_open_error(output.path, error);
    }
    give_large_buffer(output);
    return STATUS_NORMAL;
}

} // namespace

int report_open_error(const char* path, int error)
{
    fprintf(stderr, "orfweigh: %s: %s\n", path, strerror(error));
    return STATUS_BAD_ANSWER;
}

int open_output(const char* path, bool behind, int slot, Output& output)
{
    output.path = path;
    output.signal_slot = slot;
    if (output.path == nullptr) {
        output.stream = stdout;
        give_large_buffer(output);
        // Standard output outlives the run (it is flushed again at exit):
        // its buffer stays with it.
        output.buffer.release();
        return STATUS_NORMAL;
    }
    // An existing output keeps its place behind a symbolic link, and its mode.
    output.target = output.path;
    if (char* resolved = realpath(output.path, nullptr); resolved != nullptr) {
        output.target = resolved;
        free(resolved);
    }
    struct stat existing;
    const bool exists = stat(output.target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return report_open_error(output.path, EISDIR);
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device, FIFO or socket is no file to replace: /dev/null,
        // /dev/stdout or a process substitution get the records as they come.
        output.direct = true;
        output.stream = fopen(output.target.c_str(), "w");
        if (output.stream == nullptr) return report_open_error(output.path, errno);
        give_large_buffer(output);
        return STATUS_NORMAL;
    }
    // mkstemp and O_TMPFILE make the file private; it gets the old file's
    // mode, or the mode a new file would get.
    const mode_t mask = umask(0);
    umask(mask);
    const mode_t mode = exists ? existing.st_mode & 07777 : 0666 & ~mask;
    // The handler of the signals that end a run removes a temporary file's
    // name, when it has one.
    signal(SIGINT, remove_temporary_and_die);
    signal(SIGTERM, remove_temporary_and_die);
    signal(SIGHUP, remove_temporary_and_die);
    // A file without a name where the file system makes one: nothing is left
    // behind by a run that is killed, whatever the signal.
    if (int fd = open_unnamed_beside(output.target, mode); fd >= 0) {
        fchmod(fd, mode);
        output.unnamed = dup(fd);
        if (output.unnamed >= 0) return finish_opening(behind, output, fd);
        close(fd);
    }
    output.temporary = output.target + ".orfweigh-XXXXXX";
    // The signals that end a run wait while the file is made and its name
    // noted, so that their handler always knows what to remove.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal_number);
    sigprocmask(SIG_BLOCK, &ending, &before);
    const int fd = mkstemp(output.temporary.data());
    const int error = errno;
    char* const noted = temporaries_for_signals[slot];
    if (fd >= 0 && output.temporary.size() < sizeof temporaries_for_signals[slot])
        memcpy(noted, output.temporary.c_str(), output.temporary.size() + 1);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) return report_open_error(output.path, error);
    fchmod(fd, mode);
    return finish_opening(behind, output, fd);
}

int close_output(Output& output, RecordSink& sink, int status)
{
    const char* name = output.path != nullptr ? output.path : "standard output";
    write_records(sink);
    int error = sink.output_error;
    if (output.ordered != nullptr) {
        const int ordering = close_gff3_order(output.order, output.ordered);
        output.ordered = nullptr;
        if (error == 0) error = ordering;
    }
    if (fflush(output.stream) != 0 && error == 0) error = errno;
    if (output.fd >= 0) {
        if (const int behind = finish_write_behind(output.behind); behind != 0 && error == 0) error = behind;
        if (fsync(output.fd) != 0 && error == 0 && errno != EINVAL) error = errno;
        fclose(output.stream);
        if (close(output.fd) != 0 && error == 0) error = errno;
    } else if (output.path != nullptr) {
        if (!output.direct && fsync(fileno(output.stream)) != 0 && error == 0 && errno != EINVAL) error = errno;
        if (fclose(output.stream) != 0 && error == 0) error = errno;
    } else if (ferror(output.stream) && error == 0) {
        error = EIO;
    }
    if (error != 0 && status != STATUS_IO_ERROR) {
        fprintf(stderr, "orfweigh: %s: %s\n", name, strerror(error));
        status = STATUS_IO_ERROR;
    }
    return status;
}

int replace_output(Output& output, int status)
{
    if (output.path != nullptr && output.stream != nullptr && !output.direct) {
        const bool keep = status == STATUS_NORMAL || status == STATUS_OVERFLOW;
        if (output.unnamed >= 0) {
            // Unnamed, it vanishes with its last descriptor unless it is named.
            char* const noted = temporaries_for_signals[output.signal_slot];
            const int naming =
                keep ? name_unnamed(output.unnamed, output.target, noted, sizeof temporaries_for_signals[0]) : 0;
            if (naming != 0) {
                fprintf(stderr, "orfweigh: %s: %s\n", output.path, strerror(naming));
                status = STATUS_IO_ERROR;
            }
            close(output.unnamed);
        } else {
            if (keep && rename(output.temporary.c_str(), output.target.c_str()) != 0) {
                fprintf(stderr, "orfweigh: %s: %s\n", output.path, strerror(errno));
                status = STATUS_IO_ERROR;
            }
            if (status != STATUS_NORMAL && status != STATUS_OVERFLOW) unlink(output.temporary.c_str());
        }
        temporaries_for_signals[output.signal_slot][0] = '\0';
    }
    return status;
}

