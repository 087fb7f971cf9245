#include "platform/os/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/AutomationError.h"
#include "platform/os/HeldFiles.h"

namespace kx::os {

namespace {

// Closes `fd` and leaves errno as the failure that made the caller give it up.
int giveUp(int fd, int err) {
    ::close(fd);
    errno = err;
    return -1;
}

}  // namespace

int openRegularFile(const std::string& path, int flags, mode_t mode) {
    // A database file that the engine holds is not opened beside it (HeldFiles.h).
    HeldFiles::refuseHeld(path);
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        // A writer that does not wait is refused by a FIFO nobody reads (and by a device whose
        // hardware is missing) with ENXIO: the name is there, but it is no file to write.
        struct stat st {};
        if (err == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            raiseNotRegularFile(path, st.st_mode);
        errno = err;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) return giveUp(fd, errno);
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        raiseNotRegularFile(path, st.st_mode);
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return giveUp(fd, errno);
    return fd;
}

std::string fileKindText(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFREG:
            return "a regular file";
        case S_IFDIR:
            return "a folder";
        case S_IFIFO:
            return "a FIFO (named pipe)";
        case S_IFSOCK:
            return "a socket";
        case S_IFCHR:
        case S_IFBLK:
            return "a device";
        case S_IFLNK:
            return "a symbolic link";
        default:
            return "a special file";
    }
}

void raiseNotRegularFile(std::string_view path, mode_t mode) {
    throw automation::AutomationError(75, {},
                                      automation::AutomationError::runtimeText(75) + ": " + std::string(path) +
                                          " is " + fileKindText(mode) + ", not a regular file");
}

}  // namespace kx::os
