/*
 * Carries out every FolderHandle operation through the held folder descriptor with the *at calls
 * (fstatat, openat, mkdirat, renameat, unlinkat), so each step names one entry of that folder and
 * no full path is resolved again. requireEntryName checks names first, and lookup finds them: the
 * exact name first, then one equal without regard to case. Operations that open, create, replace,
 * rename or remove a file take a FileClaim first, so a file held by the database engine is closed,
 * or the operation refused, before the file is touched. A link or an entry of the wrong kind
 * raises RefusedEntry; other failures raise run-time errors.
 */
#include "platform/os/FolderHandle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/os/FileSystem.h"
#include "platform/os/HeldFiles.h"
#include "platform/os/OsError.h"
#include "platform/os/Path.h"
#include "platform/os/RefusedEntry.h"
#include "platform/os/TemporaryFile.h"
#include "platform/text/Unicode.h"

namespace kx::os {

namespace {

// A file is read-only when none of these bits is set, as FileSystem.h defines it.
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// One entry's name: never empty, ".", ".." or anything with a "/" (a backslash is an ordinary
// character).
void requireEntryName(std::string_view name) {
    // Raises 52 for any name that is not one single component, so no step can leave the held
    // folder or reach further than one level.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        raiseFileError(52, name);
}

FolderHandle::Entry::Kind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return FolderHandle::Entry::Kind::File;
    if (S_ISDIR(mode)) return FolderHandle::Entry::Kind::Folder;
    if (S_ISLNK(mode)) return FolderHandle::Entry::Kind::Link;
    return FolderHandle::Entry::Kind::Other;
}

FolderHandle::Entry makeEntry(std::string name, const struct stat& st) {
    FolderHandle::Entry e;
    e.name = std::move(name);
    e.kind = kindOf(st.st_mode);
    // Only regular files can be read-only here. Masking with 07777 drops the type bits: st_mode
    // 0100444 gives File, readOnly true and mode 0444.
    e.readOnly = e.kind == FolderHandle::Entry::Kind::File && (st.st_mode & kWriteBits) == 0;
    e.mode = st.st_mode & 07777;
    return e;
}

// The names of a folder held by `fd`, "." and ".." left out.
std::vector<std::string> namesIn(int fd, const std::string& path) {
    // fdopendir takes ownership of the descriptor it gets and closedir closes it, so a duplicate
    // is listed and fd_ stays open. The duplicate shares fd_'s offset, so rewinddir is needed to
    // undo an earlier listing that ended at the end.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) raiseErrno(errno, path);
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        // errno is saved because close may change it.
        const int err = errno;
        ::close(copy);
        raiseErrno(err, path);
    }
    ::rewinddir(dir);
    std::vector<std::string> names;
    while (dirent* d = ::readdir(dir)) {
        std::string name(d->d_name);
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
    return names;
}

// The components of a relative path, either separator; "." dropped, ".." refused.
std::vector<std::string> componentsOf(std::string_view relative) {
    // For "a\.\b//c" the result is {"a", "b", "c"}. For "a/../b" the call raises 52.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < relative.size()) {
        while (i < relative.size() && isSeparator(relative[i])) ++i;
        const size_t start = i;
        while (i < relative.size() && !isSeparator(relative[i])) ++i;
        // An empty run occurs only after trailing separators, when i has reached the end.
        if (i == start) continue;
        std::string part(relative.substr(start, i - start));
        if (part == "..") raiseFileError(52, relative);
        if (part != ".") parts.push_back(std::move(part));
    }
    return parts;
}

// A rename onto `target` failed with `err`: a folder in the way is 75.
[[noreturn]] void raiseRenameError(int err, const std::string& target) {
    // Renaming onto a folder fails with EISDIR, and renaming onto a non-empty folder fails with
    // ENOTEMPTY or EEXIST. All three map to 75.
    if (err == EISDIR || err == ENOTEMPTY || err == EEXIST) raiseFileError(75, target);
    raiseErrno(err, target);
}

}  // namespace

FolderHandle::FolderHandle(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}


FolderHandle FolderHandle::open(std::string_view path) {
    std::string native = resolvePath(path);
    // An empty resolved path opens the current folder.
    if (native.empty()) native = ".";
    const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A refused permission gives 70. Any other failure, such as a missing entry or a file at the
    // name, gives 76.
    if (fd < 0) raiseFileError(errno == EACCES || errno == EPERM ? 70 : 76, native);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    return FolderHandle(fd, std::move(native));
}

FolderHandle FolderHandle::openBelow(std::string_view base, std::string_view relative, bool create,
                                     unsigned mode) {
    FolderHandle folder = open(base);
    // Each component is opened with Links::Refuse, so a link anywhere below base raises
    // RefusedEntry. Each assignment closes the handle of the level before it.
    for (const std::string& part : componentsOf(relative))
        folder = folder.subfolder(part, Links::Refuse, create, mode);
    return folder;
}

void FolderHandle::checkBelow(std::string_view base, std::string_view relative) {
    // Components are split before base is checked, so ".." raises 52 even when base is missing.
    const std::vector<std::string> parts = componentsOf(relative);
    if (!folderExists(base)) return;  // nothing below it exists either
    FolderHandle folder = open(base);
    for (const std::string& part : parts) {
        const std::optional<Entry> e = folder.entry(part);
        if (!e) return;
        if (e->kind == Entry::Kind::Link)
            throw RefusedEntry(folder.pathOf(e->name), RefusedEntry::Kind::Link);
        if (e->kind != Entry::Kind::Folder)
            throw RefusedEntry(folder.pathOf(e->name), RefusedEntry::Kind::NotFolder);
        // The entry was just seen to be a folder, but it could be swapped for a link before the
        // open. Refuse still rejects it then.
        folder = folder.subfolder(e->name, Links::Refuse);
    }
}

std::string FolderHandle::pathOf(std::string_view name) const {
    return joinPath(path_, name);
}

std::optional<std::string> FolderHandle::lookup(std::string_view name) const {
    requireEntryName(name);
    const std::string exact(name);
    struct stat st {};
    // An existing exact name wins without listing the folder.
    if (::fstatat(fd_.get(), exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return exact;
    std::optional<std::string> best;
    for (std::string& candidate : namesIn(fd_.get(), path_)) {
        // When several names differ only in case, the byte-wise smallest wins, so the result does
        // not depend on readdir order. Looking up "readme" among "Readme" and "README" gives
        // "README", because 'E' sorts before 'e'.
        if (text::equalsNoCase(candidate, name) && (!best || candidate < *best)) best = std::move(candidate);
    }
    return best;
}

std::vector<FolderHandle::Entry> FolderHandle::entries(Links links) const {
    std::vector<Entry> out;
    for (std::string& name : namesIn(fd_.get(), path_)) {
        struct stat st {};
        // An entry that vanished between readdir and fstatat is skipped.
        if (::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        // With Follow, st is overwritten with the target's data, so kind and mode describe what
        // the link points to.
        if (S_ISLNK(st.st_mode) && links == Links::Follow && ::fstatat(fd_.get(), name.c_str(), &st, 0) != 0)
            continue;  // dangling
        out.push_back(makeEntry(std::move(name), st));
    }
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        const int c = text::compareNoCase(a.name, b.name);
        // Ties are broken by byte order so that the order is total: "A" sorts before "a".
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return out;
}

std::optional<FolderHandle::Entry> FolderHandle::entry(std::string_view name, bool anyCase) const {
    requireEntryName(name);
    const std::optional<std::string> found =
        anyCase ? lookup(name) : std::optional<std::string>(std::string(name));
    if (!found) return std::nullopt;
    struct stat st {};
    if (::fstatat(fd_.get(), found->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return makeEntry(*found, st);
}

FolderHandle FolderHandle::subfolder(std::string_view name, Links links, bool create, unsigned mode) const {
    std::optional<std::string> found = lookup(name);
    if (!found && create) {
        const std::string exact(name);
        // EEXIST is tolerated, because whatever stands at the name is checked by the open below.
        if (::mkdirat(fd_.get(), exact.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            raiseErrno(errno, pathOf(exact));
        found = exact;
    }
    if (!found) raiseFileError(76, pathOf(name));
    const std::string path = pathOf(*found);
    // O_NOFOLLOW turns a link at the name into an open failure, and O_DIRECTORY does the same for
    // any non-folder.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::openat(fd_.get(), found->c_str(), flags);
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        // After a failed open, lstat tells a refused link or a non-folder apart from other errors.
        // A followed link to a non-folder falls through to raiseErrno.
        if (::fstatat(fd_.get(), found->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode) && links == Links::Refuse)
                throw RefusedEntry(path, RefusedEntry::Kind::Link);
            if (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))
                throw RefusedEntry(path, RefusedEntry::Kind::NotFolder);
        }
        raiseErrno(err, path, err == ENOENT);
    }
    return FolderHandle(fd, path);
}

OpenFile FolderHandle::openFile(std::string_view name, Links links) const {
    const std::optional<std::string> found = lookup(name);
    if (!found) raiseFileError(53, pathOf(name));
    const std::string path = pathOf(*found);
    // A KeptOpen claim moves into the OpenFile and lasts while the file stays open. Meanwhile
    // HeldFiles::hold refuses the file instead of waiting.
    FileClaim claim(FileClaim::Span::KeptOpen);
    claim.file(path);
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer. It is cleared once the entry
    // is known to be a regular file.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
    int fd = -1;
    do {
        fd = ::openat(fd_.get(), found->c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        // ELOOP counts as a refused link only when lstat confirms a link at the name.
        if (err == ELOOP && ::fstatat(fd_.get(), found->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            throw RefusedEntry(path, RefusedEntry::Kind::Link);
        raiseErrno(err, path);
    }
    // The OpenFile owns the descriptor before fstat, so a throw below still closes it.
    OpenFile file(fd, path, std::move(claim));
    struct stat st {};
    if (::fstat(fd, &st) != 0) raiseErrno(errno, path);
    if (!S_ISREG(st.st_mode)) throw RefusedEntry(path, RefusedEntry::Kind::NotFile);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return file;
}

OpenFile FolderHandle::createFile(std::string_view name, unsigned mode) const {
    requireEntryName(name);
    const std::string exact(name);
    // A file made at a database's name or a journal's is not made beside the engine.
    FileClaim claim(FileClaim::Span::KeptOpen);
    claim.file(pathOf(exact));
    int fd = -1;
    do {
        // O_CREAT with O_EXCL fails on any existing entry, a dangling link included, so nothing is
        // ever created through a link.
        fd = ::openat(fd_.get(), exact.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) raiseErrno(errno, pathOf(exact));
    return OpenFile(fd, pathOf(exact), std::move(claim));
}

void FolderHandle::writeReplacing(std::string_view name, unsigned mode,
                                  const std::function<void(OpenFile&)>& fill) const {
    requireEntryName(name);
    const std::string target(name);
    // A claim with the default span holds only until this call returns.
    FileClaim claim;
    claim.file(pathOf(target));
    struct stat st {};
    // The name is checked with the link not followed, so a link to a folder is replaced as a link
    // and is not refused.
    if (::fstatat(fd_.get(), target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        raiseFileError(75, pathOf(target));
    // Written as the owner's alone until it is complete; it gets its mode when it takes the name. A
    // failure on the way leaves no temporary file behind (TemporaryFile removes it).
    TemporaryFile temporary;
    if (const int err = temporary.create(fd_.get(), target, 0600)) raiseErrno(err, pathOf(target));
    // The OpenFile gets its own duplicate, so closing it does not close the descriptor of the
    // TemporaryFile.
    const int copy = ::fcntl(temporary.fd(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) raiseErrno(errno, pathOf(target));
    OpenFile file(copy, pathOf(temporary.name()));
    // If fill throws, commit never runs and the TemporaryFile removes the partial file. The mode
    // is set and the data synced before the rename, so the name only ever shows complete content.
    fill(file);
    file.setMode(mode);
    file.sync();
    file.close();
    if (const int err = temporary.commit()) raiseRenameError(err, pathOf(target));
}

void FolderHandle::rename(std::string_view from, std::string_view to) const {
    requireEntryName(from);
    requireEntryName(to);
    const std::string source(from), target(to);
    // Both names are claimed, because the source disappears and the target is replaced.
    FileClaim claim;
    claim.file(pathOf(source));
    claim.file(pathOf(target));
    // Both names are taken exactly, without a lookup by case, and the rename stays within this
    // folder.
    if (::renameat(fd_.get(), source.c_str(), fd_.get(), target.c_str()) != 0)
        raiseRenameError(errno, pathOf(target));
}

void FolderHandle::removeFile(std::string_view name) const {
    const std::optional<std::string> found = lookup(name);
    if (!found) raiseFileError(53, pathOf(name));
    FileClaim claim;
    claim.file(pathOf(*found));
    // Flag 0 refuses folders. The EISDIR that results is mapped to 75.
    if (::unlinkat(fd_.get(), found->c_str(), 0) != 0) {
        const int err = errno;
        if (err == EISDIR) raiseFileError(75, pathOf(*found));
        raiseErrno(err, pathOf(*found));
    }
}

void FolderHandle::removeFolder(std::string_view name) const {
    const std::optional<std::string> found = lookup(name);
    if (!found) raiseFileError(76, pathOf(name));
    if (::unlinkat(fd_.get(), found->c_str(), AT_REMOVEDIR) != 0) {
        const int err = errno;
        // ENOTDIR means a non-folder stands at the name, which also gives 75.
        if (err == ENOTEMPTY || err == EEXIST || err == ENOTDIR) raiseFileError(75, pathOf(*found));
        raiseErrno(err, pathOf(*found));
    }
}

void FolderHandle::removeTree(std::string_view name) const {
    // entry() does not follow links, so a link to a folder has kind Link and goes to removeFile.
    // Nothing below it is ever descended into.
    const std::optional<Entry> e = entry(name);
    if (!e) raiseFileError(53, pathOf(name));
    if (e->kind != Entry::Kind::Folder) {
        removeFile(e->name);
        return;
    }
    const FolderHandle folder = subfolder(e->name, Links::Refuse);
    // Children are removed depth-first before their folder. Links and other kinds such as pipes go
    // to removeFile.
    for (const Entry& inner : folder.entries(Links::Refuse)) {
        if (inner.kind == Entry::Kind::Folder)
            folder.removeTree(inner.name);
        else
            folder.removeFile(inner.name);
    }
    removeFolder(e->name);
}

}  // namespace kx::os
