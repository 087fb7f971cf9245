#include "platform/os/TextFileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/AutomationError.h"
#include "platform/os/HeldFiles.h"
#include "platform/os/RegularFile.h"

namespace kx::os {

using kx::automation::AutomationError;
using kx::text::Encoding;

namespace {

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now so that a failing close (a full disk on a network file system) is reported.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

[[noreturn]] void raiseForErrno(int err, bool reading, const std::filesystem::path& path) {
    int number = 75;  // path/file access error
    if (err == ENOENT)
        number = reading ? 53 : 76;
    else if (err == ENOSPC)
        number = 61;
    throw AutomationError(number, {}, AutomationError::runtimeText(number) + ": " + path.string());
}

void writeAll(const std::filesystem::path& path, std::string_view bytes, int flags) {
    FileClaim claim;
    claim.file(path.string());
    Fd fd(openRegularFile(path.string(), flags | O_WRONLY | O_CREAT, 0666));
    if (fd.get() < 0) raiseForErrno(errno, false, path);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            raiseForErrno(errno, false, path);
        }
        done += static_cast<size_t>(n);
    }
    if (!fd.close()) raiseForErrno(errno, false, path);
}

}  // namespace

std::string readFileBytes(const std::filesystem::path& path) {
    FileClaim claim;
    claim.file(path.string());
    Fd fd(openRegularFile(path.string(), O_RDONLY));
    if (fd.get() < 0) raiseForErrno(errno, true, path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) raiseForErrno(errno, true, path);
    std::string out;
    if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            raiseForErrno(errno, true, path);
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

void writeFileBytes(const std::filesystem::path& path, std::string_view bytes) {
    writeAll(path, bytes, O_TRUNC);
}

text::TextFile readTextFile(const std::filesystem::path& path) {
    return text::decodeText(readFileBytes(path));
}

void writeTextFile(const std::filesystem::path& path, std::string_view content, Encoding encoding) {
    writeAll(path, text::encodeText(content, encoding), O_TRUNC);
}

void appendTextFile(const std::filesystem::path& path, std::string_view content, Encoding encoding) {
    struct stat st {};
    const bool fresh = ::stat(path.c_str(), &st) != 0 || st.st_size == 0;
    // A byte order mark belongs at the start of a file only.
    if (encoding == Encoding::Utf8Bom && !fresh) encoding = Encoding::Utf8;
    writeAll(path, text::encodeText(content, encoding), O_APPEND);
}

}  // namespace kx::os
