#include "platform/os/TemporaryFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/os/RandomSuffix.h"
#include "platform/os/RenameNoReplace.h"

namespace kx::os {

namespace {

constexpr std::string_view kPrefix = ".kx-tmp-";
constexpr size_t kTagLength = 8;
constexpr size_t kSuffixLength = 12;  // randomSuffix()

bool isLowerHex(std::string_view s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return !s.empty();
}

// The part of a temporary name drawn from its target's name (FNV-1a). Two targets that share it
// only widen the set of leftovers looked at; the lock decides what goes.
std::string tagOf(std::string_view target) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : target) {
        h ^= c;
        h *= 16777619u;
    }
    char text[kTagLength + 1];
    std::snprintf(text, sizeof text, "%08x", h);
    return text;
}

std::string prefixFor(std::string_view target) {
    return std::string(kPrefix) + tagOf(target) + "-";
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the entry `name` of the folder is still the file open as `fd`.
bool stillNamed(int folderFd, const std::string& name, int fd) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameFile(held, named);
}

// The entry names of the folder; none when it cannot be read (a folder the user may write to but
// not list keeps its leftovers).
std::vector<std::string> namesIn(int folderFd) {
    std::vector<std::string> names;
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (dirent* d = ::readdir(dir)) names.emplace_back(d->d_name);
    ::closedir(dir);
    return names;
}

// True for a temporary name of the form this version writes.
bool isCurrentName(std::string_view name) {
    if (!name.starts_with(kPrefix)) return false;
    const std::string_view rest = name.substr(kPrefix.size());
    return rest.size() == kTagLength + 1 + kSuffixLength && rest[kTagLength] == '-' &&
           isLowerHex(rest.substr(0, kTagLength)) && isLowerHex(rest.substr(kTagLength + 1));
}

// Removes the temporary files with `prefix` (one target's, or kPrefix: every target's) whose lock
// can be taken: their writers are gone. The lock is taken on the file found, and the file is
// removed only while its name still names it (a writer may have given it its target's name and
// let go meanwhile).
void removeLeftovers(int folderFd, std::string_view prefix) {
    for (const std::string& name : namesIn(folderFd)) {
        if (!name.starts_with(prefix) || !isCurrentName(name)) continue;
        int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == EACCES)
            fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        const UniqueFd held(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) continue;  // a writer still fills it
        if (stillNamed(folderFd, name, fd)) ::unlinkat(folderFd, name.c_str(), 0);
    }
}

}  // namespace

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
    if (this != &other) {
        discard();
        folder_ = std::move(other.folder_);
        file_ = std::move(other.file_);
        name_ = std::move(other.name_);
        target_ = std::move(other.target_);
        committed_ = other.committed_;
    }
    return *this;
}

TemporaryFile::~TemporaryFile() {
    discard();
}

void TemporaryFile::discard() noexcept {
    // Removed while still locked: no cleaner ever sees it without its writer.
    if (file_.get() >= 0 && !committed_) ::unlinkat(folder_.get(), name_.c_str(), 0);
    file_.reset();
    folder_.reset();
}

int TemporaryFile::create(int folderFd, std::string_view target, unsigned mode, Leftovers leftovers) {
    discard();
    const int folder = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (folder < 0) return errno;
    folder_ = UniqueFd(folder);
    target_ = std::string(target);
    committed_ = false;
    const std::string prefix = prefixFor(target);
    if (leftovers == Leftovers::Remove) removeLeftovers(folder, prefix);
    // Between the creation and the lock a cleaner may take the new file for a leftover; a file that
    // is then no longer under its name is given up and another one made.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + randomSuffix();
        int fd = -1;
        do {
            fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(mode));
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        UniqueFd file(fd);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // A file system without locks: written as before, and never removed by a cleaner.
            if (errno != EWOULDBLOCK && errno != EINTR) {
                file_ = std::move(file);
                name_ = std::move(name);
                return 0;
            }
            continue;  // a cleaner holds it and removes it
        }
        if (!stillNamed(folder, name, fd)) continue;
        file_ = std::move(file);
        name_ = std::move(name);
        return 0;
    }
    return EEXIST;
}

int TemporaryFile::createBeside(const std::string& targetPath, unsigned mode, Leftovers leftovers) {
    const size_t slash = targetPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : targetPath.substr(0, slash);
    const std::string target = slash == std::string::npos ? targetPath : targetPath.substr(slash + 1);
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const UniqueFd held(fd);
    return create(fd, target, mode, leftovers);
}

int TemporaryFile::commit(bool replace) {
    if (file_.get() < 0) return EBADF;
    int err = 0;
    if (replace) {
        if (::renameat(folder_.get(), name_.c_str(), folder_.get(), target_.c_str()) != 0) err = errno;
    } else {
        err = renameNoReplace(folder_.get(), name_, target_);
    }
    if (err == 0) committed_ = true;
    return err;
}

bool isTemporaryName(std::string_view name) {
    if (name.starts_with(kPrefix)) return isCurrentName(name);
    // Older versions: ".kx-part-", ".kx-write-" or ".kx-copy-" and the random suffix.
    for (std::string_view old : {".kx-part-", ".kx-write-", ".kx-copy-"})
        if (name.starts_with(old))
            return name.size() == old.size() + kSuffixLength && isLowerHex(name.substr(old.size()));
    return false;
}

void removeLeftoversIn(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    const UniqueFd held(fd);
    removeLeftovers(fd, kPrefix);
}

}  // namespace kx::os
