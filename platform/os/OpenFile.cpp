#include "platform/os/OpenFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/os/FileSystem.h"
#include "platform/os/HeldFiles.h"
#include "platform/os/OsError.h"
#include "platform/os/Path.h"
#include "platform/os/RefusedEntry.h"
#include "platform/os/SimulatedFullDisk.h"

namespace kx::os {

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

}  // namespace

OpenFile::OpenFile(int fd, std::string path, FileClaim claim)
    : claim_(std::move(claim)), fd_(fd), path_(std::move(path)) {}


OpenFile OpenFile::readRegular(std::string_view path) {
    std::string native = resolvePath(path);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    FileClaim claim(FileClaim::Span::KeptOpen);
    claim.file(native);
    int fd = -1;
    do {
        fd = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        if (err == ELOOP && ::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            throw RefusedEntry(native, RefusedEntry::Kind::Link);
        raiseErrno(err, native, err == ENOENT && !folderExists(folderPart(native)));
    }
    OpenFile file(fd, native, std::move(claim));
    struct stat st {};
    if (::fstat(fd, &st) != 0) raiseErrno(errno, native);
    if (!S_ISREG(st.st_mode)) throw RefusedEntry(native, RefusedEntry::Kind::NotFile);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return file;
}

std::int64_t OpenFile::length() const {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) raiseErrno(errno, path_);
    return st.st_size;
}

double OpenFile::modified() const {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) raiseErrno(errno, path_);
    return automationDateOf(st.st_mtim.tv_sec);
}

unsigned OpenFile::mode() const {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) raiseErrno(errno, path_);
    return st.st_mode & 07777;
}

void OpenFile::setMode(unsigned mode) {
    if (::fchmod(fd_.get(), static_cast<mode_t>(mode & 07777)) != 0) raiseErrno(errno, path_);
}

bool OpenFile::readOnly() const {
    return (mode() & kWriteBits) == 0;
}

void OpenFile::setReadOnly(bool readOnly) {
    const unsigned current = mode();
    setMode(readOnly ? (current & ~static_cast<unsigned>(kWriteBits)) : (current | S_IWUSR));
}

void OpenFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t allowed = SimulatedFullDisk::take(bytes.size());
        if (allowed == 0) raiseErrno(ENOSPC, path_);
        const ssize_t n = ::write(fd_.get(), bytes.data(), allowed);
        if (n < 0) {
            if (errno == EINTR) continue;
            raiseErrno(errno, path_);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string OpenFile::read(std::size_t count) {
    std::string out(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd_.get(), out.data() + got, count - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            raiseErrno(errno, path_);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
}

void OpenFile::rewind() {
    if (::lseek(fd_.get(), 0, SEEK_SET) < 0) raiseErrno(errno, path_);
}

void OpenFile::sync() {
    if (::fsync(fd_.get()) != 0) raiseErrno(errno, path_);
}

void OpenFile::close() {
    const int fd = fd_.release();
    const int failed = fd >= 0 && ::close(fd) != 0 && errno != EINTR ? errno : 0;
    claim_.release();
    if (failed) raiseErrno(failed, path_);
}

}  // namespace kx::os
