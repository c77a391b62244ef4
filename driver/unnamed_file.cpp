#include "unnamed_file.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string folder_of(const std::string& target)
{
    const size_t slash = target.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : target.substr(0, slash);
}

// Copies the whole of `from` to `to`, from their starts.
int copy_contents(int from, int to)
{
    struct stat about;
    if (fstat(from, &about) != 0) return errno;
    off_t offset = 0;
    while (offset < about.st_size) {
        const ssize_t sent = sendfile(to, from, &offset, static_cast<size_t>(about.st_size - offset));
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return sent < 0 ? errno : EIO;
    }
    return fsync(to) == 0 || errno == EINVAL ? 0 : errno;
}

// A temporary name beside `target` that nothing holds yet: the unnamed file
// linked under it, or (where it cannot be linked) a new file with its bytes.
int make_named_copy(int fd, const std::string& target, std::string& name)
{
    char proc_path[64];
    snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        snprintf(suffix, sizeof suffix, ".orfweigh-%06lx", static_cast<unsigned long>(random()) & 0xFFFFFF);
        name = target + suffix;
        if (linkat(AT_FDCWD, proc_path, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
        if (errno == EEXIST) continue;
        break;
    }
    // No /proc to link through: the bytes go to a named temporary file.
    name = target + ".orfweigh-XXXXXX";
    const int copy = mkstemp(name.data());
    if (copy < 0) return errno;
    struct stat about;
    int error = fstat(fd, &about) == 0 ? 0 : errno;
    if (error == 0 && fchmod(copy, about.st_mode & 07777) != 0) error = errno;
    if (error == 0) error = copy_contents(fd, copy);
    if (close(copy) != 0 && error == 0) error = errno;
    if (error != 0) unlink(name.c_str());
    return error;
}

} // namespace

int open_unnamed_beside(const std::string& target, mode_t mode)
{
#ifdef O_TMPFILE
    return open(folder_of(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
#else
    (void)target;
    (void)mode;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

int name_unnamed(int fd, const std::string& target, char* noted_name, size_t noted_room)
{
    // The signals that end a run wait while a name exists that is not yet
    // the target's, so that their handler always knows what to remove.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal_number);
    sigprocmask(SIG_BLOCK, &ending, &before);
    std::string name;
    int error = make_named_copy(fd, target, name);
    if (error == 0 && name.size() < noted_room) memcpy(noted_name, name.c_str(), name.size() + 1);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (error != 0) return error;
    if (rename(name.c_str(), target.c_str()) != 0) {
        error = errno;
        unlink(name.c_str());
    }
    noted_name[0] = '\0';
    return error;
}
