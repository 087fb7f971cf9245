#include "platform/os/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>

#include "platform/base/DateSerial.h"
#include "platform/os/FolderHandle.h"
#include "platform/os/HeldFiles.h"
#include "platform/os/OsError.h"
#include "platform/os/Path.h"
#include "platform/os/RegularFile.h"
#include "platform/os/RenameNoReplace.h"
#include "platform/os/TemporaryFile.h"
#include "platform/text/Unicode.h"

namespace kx::os {

namespace {

constexpr const char* kHiddenAttr = "user.kx.hidden";

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool statPath(const std::string& p, struct stat& st) {
    return ::stat(p.c_str(), &st) == 0;
}

bool isReadOnlyMode(mode_t mode) {
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool hasHiddenFlag(const std::string& p) {
    char value = 0;
    return ::getxattr(p.c_str(), kHiddenAttr, &value, 1) > 0 && value == '1';
}

bool isHidden(const std::string& name, const std::string& path) {
    return (!name.empty() && name[0] == '.') || hasHiddenFlag(path);
}

bool parentExists(const std::string& native) {
    std::string_view parent = folderPart(native);
    if (parent.empty()) return true;
    struct stat st {};
    return statPath(std::string(parent), st) && S_ISDIR(st.st_mode);
}

[[noreturn]] void raiseFor(int err, const std::string& native) {
    raiseErrno(err, native, err == ENOENT && !parentExists(native));
}

// Decodes UTF-8 into code points; invalid bytes stand for themselves so matching never fails hard.
std::u32string codePoints(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + len > s.size()) len = 1;
        char32_t cp = len == 1 ? c : (c & (0x7F >> len));
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

bool matchCodePoints(const std::u32string& p, const std::u32string& n) {
    // Iterative matcher with single-star backtracking: linear in practice, no recursion depth issue.
    size_t pi = 0, ni = 0, starP = std::u32string::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == U'?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == U'*') {
            starP = pi++;
            starN = ni;
        } else if (starP != std::u32string::npos) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == U'*') ++pi;
    return pi == p.size();
}

DirEntry makeEntry(const std::string& folder, const std::string& name, const struct stat& st) {
    DirEntry e;
    e.name = name;
    e.path = joinPath(folder, name);
    e.directory = S_ISDIR(st.st_mode);
    e.hidden = isHidden(name, e.path);
    e.readOnly = !e.directory && isReadOnlyMode(st.st_mode);
    return e;
}

bool wanted(const DirEntry& e, const FindOptions& o) {
    if (e.hidden && !o.hidden) return false;
    return e.directory ? o.folders : o.files;
}

void sortEntries(std::vector<DirEntry>& entries) {
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
        int c = text::compareNoCase(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
}

std::vector<DirEntry> scanFolder(const std::string& folder, const FindOptions& options,
                                 std::string_view pattern) {
    std::vector<DirEntry> out;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return out;
    while (dirent* d = ::readdir(dir)) {
        std::string name(d->d_name);
        if (name == "." || name == "..") continue;
        if (!pattern.empty() && !wildcardMatch(pattern, name)) continue;
        struct stat st {};
        if (!statPath(joinPath(folder, name), st)) continue;  // dangling link
        DirEntry e = makeEntry(folder, name, st);
        if (wanted(e, options)) out.push_back(std::move(e));
    }
    ::closedir(dir);
    sortEntries(out);
    return out;
}

// Resolves `path` to an existing entry; raises 53/76 when there is none.
std::string existing(std::string_view path, struct stat& st) {
    std::string native = resolvePath(path);
    if (!statPath(native, st)) raiseFor(errno, native);
    return native;
}

void checkWritable(const std::string& native, const struct stat& st) {
    if (isReadOnlyMode(st.st_mode)) raiseFileError(70, native);
}

void copyContent(int in, int out, const std::string& dst) {
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            raiseFor(errno, dst);
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer + done, n - done);
            if (w < 0) {
                if (errno == EINTR) continue;
                raiseFor(errno, dst);
            }
            done += w;
        }
    }
}

// Copies one regular file to `dst` (a native path) through a temporary file beside it. Without
// `followLink` the source must be the file itself (a copy of a tree never reads through a link).
// `leftovers`: see TemporaryFile.
void copyOne(const std::string& src, const std::string& dst, bool overwrite, bool followLink = true,
             Leftovers leftovers = Leftovers::Remove) {
    FileClaim claim;
    claim.file(src);
    claim.file(dst);
    // Anything but a regular file (a folder, a FIFO, a device) is refused, never waited on.
    Fd in(openRegularFile(src, O_RDONLY | (followLink ? 0 : O_NOFOLLOW)));
    if (in.fd < 0) raiseFor(errno, src);
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) raiseFor(errno, src);

    struct stat target {};
    if (statPath(dst, target)) {
        if (target.st_dev == st.st_dev && target.st_ino == st.st_ino) raiseFileError(70, dst);
        if (!overwrite) raiseFileError(58, dst);
        if (S_ISDIR(target.st_mode)) raiseFileError(75, dst);
        checkWritable(dst, target);
    }
    // A failure on the way leaves no temporary file behind (TemporaryFile removes it).
    TemporaryFile out;
    if (const int err = out.createBeside(dst, 0600, leftovers)) raiseFor(err, dst);
    copyContent(in.fd, out.fd(), dst);
    ::fchmod(out.fd(), st.st_mode & 07777);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.fd(), times);
    if (::fsync(out.fd()) != 0) raiseFor(errno, dst);
    if (const int err = out.commit(overwrite)) raiseFor(err, dst);
}

// The files a possibly wildcarded source names, with the folder that receives them for a wildcard.
std::vector<std::string> sourcesOf(std::string_view source) {
    if (!hasWildcards(fileNamePart(source))) {
        struct stat st {};
        std::string native = existing(source, st);
        if (S_ISDIR(st.st_mode)) raiseFileError(53, native);
        return {native};
    }
    std::vector<std::string> out;
    for (auto& e : findFiles(source, FindOptions{.files = true, .folders = false, .hidden = true}))
        out.push_back(e.path);
    if (out.empty()) raiseFileError(53, source);
    return out;
}

std::string targetFor(const std::string& src, std::string_view destination, bool intoFolder) {
    if (!intoFolder) {
        std::string dst = resolvePath(destination);
        struct stat st {};
        if (statPath(dst, st) && S_ISDIR(st.st_mode)) raiseFileError(75, dst);
        return dst;
    }
    std::string folder = resolvePath(destination);
    struct stat st {};
    if (!statPath(folder, st) || !S_ISDIR(st.st_mode)) raiseFileError(76, folder);
    // An entry of the same name in another spelling is the same file on the original platform.
    return resolvePath(joinPath(folder, fileNamePart(src)));
}

void moveOne(const std::string& src, const std::string& requested, const std::string& resolved) {
    struct stat s {
    }, t{};
    if (::lstat(src.c_str(), &s) != 0) raiseFor(errno, src);
    FileClaim claim;
    claim.file(src);
    claim.file(resolved);
    std::string dst = resolved;
    if (::lstat(resolved.c_str(), &t) == 0) {
        if (t.st_dev != s.st_dev || t.st_ino != s.st_ino) raiseFileError(58, resolved);
        // The destination is the source in another spelling: rename to the spelling asked for.
        dst = joinPath(folderPart(resolved), fileNamePart(requested));
        if (dst == src) return;
        claim.file(dst);
        if (::rename(src.c_str(), dst.c_str()) != 0) raiseFor(errno, dst);
        return;
    }
    int rc = renameNoReplace(AT_FDCWD, src, dst);
    if (rc == 0) return;
    if (rc != EXDEV) raiseFor(rc, dst);
    if (S_ISDIR(s.st_mode)) {
        copyFolder(src, dst, false);
        deleteFolder(src, true);
    } else {
        copyOne(src, dst, false);
        if (::unlink(src.c_str()) != 0) raiseFor(errno, src);
    }
}

// An entry of a folder as it is, links not followed.
struct TreeEntry {
    std::string name;
    std::string path;
    struct stat st {};
};

std::vector<TreeEntry> entriesOf(const std::string& folder) {
    std::vector<TreeEntry> out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) raiseFor(errno, folder);
    while (dirent* d = ::readdir(dir)) {
        std::string name(d->d_name);
        if (name == "." || name == "..") continue;
        TreeEntry e;
        e.path = joinPath(folder, name);
        e.name = std::move(name);
        if (::lstat(e.path.c_str(), &e.st) != 0) continue;  // gone meanwhile
        out.push_back(std::move(e));
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end(), [](const TreeEntry& a, const TreeEntry& b) {
        int c = text::compareNoCase(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return out;
}

bool copiedByTree(const struct stat& st) {
    return S_ISDIR(st.st_mode) || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

struct TreeTally {
    std::int64_t entries = 0;
    std::int64_t bytes = 0;
};

[[noreturn]] void refuseTree(const std::string& reason) {
    throw automation::AutomationError(75, "", "Path/File access error: the folder tree " + reason);
}

// Walks the tree as copyTree will copy it and refuses it when it goes beyond a limit.
void measureTree(const std::string& folder, std::size_t targetLength, int depth,
                 const CopyFolderLimits& limits, TreeTally& tally) {
    if (depth > limits.depth)
        refuseTree("is deeper than " + std::to_string(limits.depth) + " levels at " + folder);
    for (const TreeEntry& e : entriesOf(folder)) {
        if (!copiedByTree(e.st)) continue;
        const std::size_t target = targetLength + 1 + e.name.size();
        if (e.path.size() > limits.pathLength || target > limits.pathLength)
            refuseTree("holds a path longer than " + std::to_string(limits.pathLength) + " bytes at " +
                       e.path);
        if (++tally.entries > limits.entries)
            refuseTree("holds more than " + std::to_string(limits.entries) + " entries");
        if (S_ISREG(e.st.st_mode) && (tally.bytes += e.st.st_size) > limits.bytes)
            refuseTree("holds more than " + std::to_string(limits.bytes) + " bytes");
        if (S_ISDIR(e.st.st_mode)) measureTree(e.path, target, depth + 1, limits, tally);
    }
}

// Copies the link itself: a new link with the same target.
void copyLink(const std::string& src, const std::string& dst, bool overwrite) {
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(src.c_str(), target.data(), target.size());
    if (n < 0) raiseFor(errno, src);
    target.resize(static_cast<size_t>(n));
    // The name the link takes may be a database's or a journal's: it is replaced like a file.
    FileClaim claim;
    claim.file(dst);
    struct stat t {};
    if (::lstat(dst.c_str(), &t) == 0) {
        if (!overwrite) raiseFileError(58, dst);
        if (S_ISDIR(t.st_mode)) raiseFileError(75, dst);
        if (S_ISREG(t.st_mode)) checkWritable(dst, t);
        if (::unlink(dst.c_str()) != 0) raiseFor(errno, dst);
    }
    if (::symlink(target.c_str(), dst.c_str()) != 0) raiseFor(errno, dst);
}

// `root`: the destination named by the caller, which may be reached through a link; a folder
// inside it is never a link (that would write outside the destination).
void copyTree(const std::string& src, const std::string& dst, mode_t mode, bool overwrite,
              bool root = false) {
    // The files are copied with Leftovers::Absent: a folder that was there is read once for what
    // killed writers left in it (not once for every file copied), and one made just now holds none.
    // A folder made at a database's name or a journal's would stand in the engine's way.
    FileClaim claim;
    claim.file(dst);
    struct stat dstat {};
    if ((root ? ::stat(dst.c_str(), &dstat) : ::lstat(dst.c_str(), &dstat)) == 0) {
        if (!S_ISDIR(dstat.st_mode)) raiseFileError(58, dst);
        removeLeftoversIn(dst);
    } else if (::mkdir(dst.c_str(), mode & 07777) != 0) {
        raiseFor(errno, dst);
    }
    for (const TreeEntry& e : entriesOf(src)) {
        if (!copiedByTree(e.st)) continue;
        // An entry of the same name in another spelling is the same entry on the original platform.
        // The name is one entry: a backslash in it never makes it a path.
        std::string target = resolveEntry(dst, e.name);
        if (S_ISDIR(e.st.st_mode))
            copyTree(e.path, target, e.st.st_mode, overwrite);
        else if (S_ISLNK(e.st.st_mode))
            copyLink(e.path, target, overwrite);
        else
            copyOne(e.path, target, overwrite, false, Leftovers::Absent);
    }
}

// True when a read-only file lies anywhere in the tree; links are not followed.
bool anyReadOnly(const FolderHandle& folder) {
    for (const FolderHandle::Entry& e : folder.entries(FolderHandle::Links::Refuse)) {
        if (e.kind == FolderHandle::Entry::Kind::Folder
                ? anyReadOnly(folder.subfolder(e.name, FolderHandle::Links::Refuse))
                : e.readOnly)
            return true;
    }
    return false;
}

}  // namespace

bool wildcardMatch(std::string_view pattern, std::string_view name) {
    std::u32string p = codePoints(text::fold(pattern));
    std::u32string n = codePoints(text::fold(name));
    if (matchCodePoints(p, n)) return true;
    bool nameHasDot = n.find(U'.') != std::u32string::npos;
    if (p.size() >= 2 && p[p.size() - 2] == U'.' && p.back() == U'*')
        return matchCodePoints(p.substr(0, p.size() - 2), n);
    if (!p.empty() && p.back() == U'.' && !nameHasDot) return matchCodePoints(p.substr(0, p.size() - 1), n);
    return false;
}

bool fileExists(std::string_view path) {
    if (path.empty()) return false;
    try {
        struct stat st {};
        return statPath(resolvePath(path), st) && !S_ISDIR(st.st_mode);
    } catch (const automation::AutomationError&) {
        return false;
    }
}

bool folderExists(std::string_view path) {
    if (path.empty()) return false;
    try {
        struct stat st {};
        return statPath(resolvePath(path), st) && S_ISDIR(st.st_mode);
    } catch (const automation::AutomationError&) {
        return false;
    }
}

std::vector<DirEntry> findFiles(std::string_view pattern, FindOptions options) {
    std::string_view name = fileNamePart(pattern);
    std::string_view folderText = folderPart(pattern);
    std::string folder;
    if (folderText.empty() && !pattern.empty() && isSeparator(pattern[0]))
        folder = "/";
    else
        folder = folderText.empty() ? std::string() : resolvePath(folderText);
    // A drive alone ("X:name") has no separator: let toNative map it.
    if (folderText.empty() && pattern.size() >= 2 && pattern[1] == ':') {
        folder = resolvePath(pattern.substr(0, 2));
        name = pattern.substr(2);
    }
    if (name.empty()) return {};
    if (hasWildcards(name)) return scanFolder(folder, options, name);
    std::string native = resolvePath(joinPath(folder, name));
    struct stat st {};
    if (!statPath(native, st)) return {};
    DirEntry e = makeEntry(std::string(folderPart(native)), std::string(fileNamePart(native)), st);
    if (!wanted(e, options)) return {};
    return {e};
}

std::vector<DirEntry> listFolder(std::string_view folder, FindOptions options) {
    struct stat st {};
    std::string native = resolvePath(folder);
    if (!statPath(native, st) || !S_ISDIR(st.st_mode)) raiseFileError(76, native);
    return scanFolder(native, options, {});
}

FileAttributes attributes(std::string_view path) {
    struct stat st {};
    std::string native = existing(path, st);
    FileAttributes a;
    a.directory = S_ISDIR(st.st_mode);
    a.readOnly = !a.directory && isReadOnlyMode(st.st_mode);
    a.hidden = isHidden(std::string(fileNamePart(native)), native);
    return a;
}

void setReadOnly(std::string_view path, bool readOnly) {
    struct stat st {};
    std::string native = existing(path, st);
    mode_t mode = st.st_mode & 07777;
    mode = readOnly ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    if (::chmod(native.c_str(), mode) != 0) raiseFor(errno, native);
}

void setHidden(std::string_view path, bool hidden) {
    struct stat st {};
    std::string native = existing(path, st);
    if (hidden) {
        if (::setxattr(native.c_str(), kHiddenAttr, "1", 1, 0) != 0) raiseFileError(70, native);
    } else if (::removexattr(native.c_str(), kHiddenAttr) != 0 && errno != ENODATA && errno != ENOTSUP) {
        raiseFor(errno, native);
    }
}

void clearAttributes(std::string_view path) {
    setReadOnly(path, false);
    setHidden(path, false);
}

std::int64_t fileLength(std::string_view path) {
    struct stat st {};
    std::string native = existing(path, st);
    if (S_ISDIR(st.st_mode)) raiseFileError(53, native);
    return st.st_size;
}

double fileDate(std::string_view path) {
    struct stat st {};
    existing(path, st);
    return automationDateOf(st.st_mtim.tv_sec);
}

double automationDateOf(std::int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return automation::combineDateTime(automation::dateSerial(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                                       automation::timeSerial(tm.tm_hour, tm.tm_min, tm.tm_sec));
}

void setFileDate(std::string_view path, double automationDate) {
    struct stat st {};
    std::string native = existing(path, st);
    automation::DateParts d = automation::splitDate(automationDate);
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = d.hour;
    tm.tm_min = d.minute;
    tm.tm_sec = d.second;
    tm.tm_isdst = -1;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = std::mktime(&tm);
    times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, native.c_str(), times, 0) != 0) raiseFor(errno, native);
}

void copyFile(std::string_view source, std::string_view destination, bool overwrite) {
    bool wildcard = hasWildcards(fileNamePart(source));
    bool intoFolder = wildcard || (!destination.empty() && isSeparator(destination.back()));
    for (const std::string& src : sourcesOf(source))
        copyOne(src, targetFor(src, destination, intoFolder), overwrite);
}

void moveFile(std::string_view source, std::string_view destination) {
    bool wildcard = hasWildcards(fileNamePart(source));
    bool intoFolder = wildcard || (!destination.empty() && isSeparator(destination.back()));
    for (const std::string& src : sourcesOf(source)) {
        std::string requested =
            intoFolder ? joinPath(resolvePath(destination), fileNamePart(src)) : std::string(destination);
        moveOne(src, requested, targetFor(src, destination, intoFolder));
    }
}

void replaceFile(std::string_view source, std::string_view destination) {
    struct stat s {};
    const std::string src = existing(source, s);
    if (S_ISDIR(s.st_mode)) raiseFileError(53, src);
    const std::string dst = resolvePath(destination);
    FileClaim claim;
    claim.file(src);
    claim.file(dst);
    struct stat t {};
    if (statPath(dst, t)) {
        if (t.st_dev == s.st_dev && t.st_ino == s.st_ino) return;  // the source itself
        if (S_ISDIR(t.st_mode)) raiseFileError(75, dst);
        checkWritable(dst, t);
    }
    if (::rename(src.c_str(), dst.c_str()) == 0) return;
    if (errno != EXDEV) raiseFor(errno, dst);
    copyOne(src, dst, true);
    if (::unlink(src.c_str()) != 0) raiseFor(errno, src);
}

void deleteFile(std::string_view path, bool force) {
    std::vector<std::string> targets = sourcesOf(path);
    FileClaim claim;
    for (const std::string& t : targets) claim.file(t);
    if (!force) {
        for (const std::string& t : targets) {
            struct stat st {};
            if (statPath(t, st)) checkWritable(t, st);
        }
    }
    for (const std::string& t : targets) {
        if (::unlink(t.c_str()) != 0) raiseFor(errno, t);
    }
}

void createFolder(std::string_view path) {
    std::string native = resolvePath(path);
    if (::mkdir(native.c_str(), 0777) != 0) raiseFor(errno, native);
}

void createFolders(std::string_view path, unsigned mode) {
    std::string native = resolvePath(path);
    std::string current = (!native.empty() && native[0] == '/') ? "/" : "";
    size_t i = 0;
    while (i < native.size()) {
        while (i < native.size() && native[i] == '/') ++i;
        size_t start = i;
        while (i < native.size() && native[i] != '/') ++i;
        if (i == start) break;
        current = joinPath(current, native.substr(start, i - start));
        struct stat st {};
        if (statPath(current, st)) {
            if (!S_ISDIR(st.st_mode)) raiseFileError(75, current);
            continue;
        }
        if (::mkdir(current.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            raiseFor(errno, current);
    }
}

void copyFolder(std::string_view source, std::string_view destination, bool overwrite,
                const CopyFolderLimits& limits) {
    struct stat st {};
    std::string src = existing(source, st);
    if (!S_ISDIR(st.st_mode)) raiseFileError(76, src);
    std::string dst = resolvePath(destination);
    // With every link resolved, a destination inside the source would receive its own copy again
    // and again.
    std::error_code ec;
    const std::filesystem::path realSource = std::filesystem::canonical(src, ec);
    if (ec) raiseFileError(75, src);
    const std::filesystem::path realTarget = std::filesystem::weakly_canonical(dst, ec);
    if (ec) raiseFileError(75, dst);
    const std::string from = realSource.string();
    const std::string to = realTarget.string();
    if (to == from || (to.size() > from.size() && to.compare(0, from.size(), from) == 0 &&
                       (from == "/" || to[from.size()] == '/')))
        throw automation::AutomationError(75, "",
                                          "Path/File access error: the folder " + to +
                                              " lies inside the folder " + from + " that is copied into it");
    TreeTally tally;
    measureTree(src, dst.size(), 0, limits, tally);
    copyTree(src, dst, st.st_mode, overwrite, true);
}

void moveFolder(std::string_view source, std::string_view destination) {
    struct stat st {};
    std::string src = existing(source, st);
    if (!S_ISDIR(st.st_mode)) raiseFileError(76, src);
    // The engine goes on naming its journals by the path it opened the database by.
    FileClaim claim;
    claim.folder(src);
    moveOne(src, std::string(destination), resolvePath(destination));
}

void deleteFolder(std::string_view path, bool force) {
    std::string native = resolvePath(path);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0) raiseFor(errno, native);
    FileClaim claim;
    if (S_ISLNK(st.st_mode)) {
        // A link to a folder is deleted as a link: what it points to stays as it is.
        struct stat target {};
        if (!statPath(native, target) || !S_ISDIR(target.st_mode)) raiseFileError(76, native);
        claim.file(native);
        if (::unlink(native.c_str()) != 0) raiseFor(errno, native);
        return;
    }
    if (!S_ISDIR(st.st_mode)) raiseFileError(76, native);
    const std::string_view name = fileNamePart(native);
    if (name.empty() || name == "." || name == "..") raiseFileError(75, native);
    claim.folder(native);
    const FolderHandle parent = FolderHandle::open(
        native[0] == '/' && folderPart(native).empty() ? std::string_view("/") : folderPart(native));
    // Every step below goes through the folder held open, so a folder swapped for a link meanwhile
    // is removed as a link and never emptied through it.
    if (!force && anyReadOnly(parent.subfolder(name, FolderHandle::Links::Refuse)))
        raiseFileError(70, native);
    parent.removeTree(name);
}

namespace {

// The rest of an open file, from where its descriptor stands.
std::string readAll(int fd, const std::string& native) {
    std::string out;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            raiseFor(errno, native);
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

}  // namespace

std::string readFile(std::string_view path) {
    std::string native = resolvePath(path);
    FileClaim claim;
    claim.file(native);
    Fd in(openRegularFile(native, O_RDONLY));
    if (in.fd < 0) raiseFor(errno, native);
    return readAll(in.fd, native);
}

namespace {

// Writes `bytes` to a temporary file beside `native`, forces it to the disk and gives it the name:
// replacing what is there, or, without `replace`, only where nothing is. 0, or the errno of the
// failure (EEXIST: a file took the name meanwhile). A failure on the way leaves no temporary file
// behind (TemporaryFile removes it). `keepMode`: the mode of the file replaced, if any.
int writeWhole(const std::string& native, std::string_view bytes, unsigned mode, bool replace,
               const struct stat* keepMode = nullptr) {
    TemporaryFile out;
    if (const int err = out.createBeside(native, mode)) return err;
    for (size_t done = 0; done < bytes.size();) {
        ssize_t w = ::write(out.fd(), bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<size_t>(w);
    }
    if (keepMode) ::fchmod(out.fd(), keepMode->st_mode & 07777);
    if (::fsync(out.fd()) != 0) return errno;
    return out.commit(replace);
}

// Where the symbolic link `native` points when nothing is there yet; nothing for any other name.
std::optional<std::string> danglingLinkTarget(const std::string& native) {
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || statPath(native, st))
        return std::nullopt;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(native.c_str(), target.data(), target.size());
    if (n <= 0) return std::nullopt;
    target.resize(static_cast<size_t>(n));
    if (target[0] == '/') return target;
    const std::string_view folder = folderPart(native);
    return folder.empty() ? target : joinPath(folder, target);
}

}  // namespace

void writeFile(std::string_view path, std::string_view bytes, unsigned mode) {
    std::string native = resolvePath(path);
    // Write through a symbolic link to the file it names, so the link survives.
    char real[PATH_MAX];
    if (::realpath(native.c_str(), real)) native = real;
    FileClaim claim;
    claim.file(native);
    struct stat st {};
    bool exists = statPath(native, st);
    if (exists) {
        // Only a regular file is replaced: a FIFO or a device at the name is no file of this kind.
        if (!S_ISREG(st.st_mode)) raiseNotRegularFile(native, st.st_mode);
        checkWritable(native, st);
    }
    if (const int err = writeWhole(native, bytes, mode, true, exists ? &st : nullptr)) raiseFor(err, native);
}

void updateFile(std::string_view path, bool create, const std::function<bool(std::string&)>& change,
                unsigned mode) {
    std::string native = resolvePath(path);
    char real[PATH_MAX];
    if (::realpath(native.c_str(), real)) native = real;
    FileClaim claim;
    claim.file(native);
    int fd = -1;
    for (int hops = 0;;) {
        fd = openRegularFile(native, O_RDWR, static_cast<mode_t>(mode));
        if (fd < 0) {
            if (errno != ENOENT) raiseFor(errno, native);
            if (!create) return;
            // A link to where nothing is yet: the file is made where it points, as an open would.
            if (std::optional<std::string> target = danglingLinkTarget(native); target && ++hops < 40) {
                native = *target;
                claim.file(native);
                continue;
            }
            // A new file takes its name only with its whole content, so that no reader (and no
            // writer killed on the way) ever leaves it empty or half written. Of writers that make
            // it at once, one names it; the others find it made and change it under its lock.
            std::string bytes;
            if (!change(bytes)) return;
            const int err = writeWhole(native, bytes, mode, false);
            if (err == 0) return;
            if (err != EEXIST) raiseFor(err, native);
            continue;
        }
        if (::flock(fd, LOCK_EX) != 0) {
            int err = errno;
            ::close(fd);
            raiseFor(err, native);
        }
        // Another updater may have replaced the file while this one waited for the lock.
        struct stat locked {
        }, current{};
        if (::fstat(fd, &locked) == 0 && ::stat(native.c_str(), &current) == 0 &&
            locked.st_ino == current.st_ino && locked.st_dev == current.st_dev)
            break;
        ::close(fd);
    }
    Fd lock(fd);
    std::string bytes = readAll(lock.fd, native);
    if (change(bytes)) writeFile(native, bytes, mode);
}

bool canOpenForAppend(std::string_view path) {
    try {
        std::string native = resolvePath(path);
        struct stat st {};
        if (!statPath(native, st) || !S_ISREG(st.st_mode) || isReadOnlyMode(st.st_mode)) return false;
        FileClaim claim;
        claim.file(native);
        Fd fd(openRegularFile(native, O_WRONLY | O_APPEND));
        return fd.fd >= 0;
    } catch (const automation::AutomationError&) {
        return false;
    }
}

void setCurrentFolder(std::string_view path) {
    std::string native = resolvePath(path);
    struct stat st {};
    if (!statPath(native, st) || !S_ISDIR(st.st_mode)) raiseFileError(76, native);
    if (::chdir(native.c_str()) != 0) raiseFor(errno, native);
}

}  // namespace kx::os
