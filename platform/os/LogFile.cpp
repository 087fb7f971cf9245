#include "platform/os/LogFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os/HeldFiles.h"
#include "platform/os/OsError.h"
#include "platform/os/Path.h"
#include "platform/os/RegularFile.h"

namespace kx::os {

namespace {

void writeWith(std::string_view path, std::string_view text, int flags) {
    std::string native = resolvePath(path);
    FileClaim claim;
    claim.file(native);
    int fd = openRegularFile(native, O_WRONLY | O_CREAT | O_NOFOLLOW | flags, 0600);
    if (fd < 0) {
        // ELOOP is what O_NOFOLLOW reports for a link.
        raiseErrno(errno == ELOOP ? EACCES : errno, native, errno == ENOENT);
    }
    // One write call per entry, so lines of concurrent writers do not interleave within a line.
    size_t done = 0;
    while (done < text.size()) {
        ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            raiseErrno(err, native);
        }
        done += static_cast<size_t>(w);
    }
    ::close(fd);
}

}  // namespace

void appendLog(std::string_view path, std::string_view text) {
    writeWith(path, text, O_APPEND);
}

void appendLogLine(std::string_view path, std::string_view line) {
    std::string text(line);
    text += "\r\n";
    writeWith(path, text, O_APPEND);
}

void restartLog(std::string_view path, std::string_view text) {
    writeWith(path, text, O_TRUNC);
}

}  // namespace kx::os
