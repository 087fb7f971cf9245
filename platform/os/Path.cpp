#include "platform/os/Path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <vector>

#include "platform/os/OsError.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"

namespace kx::os {

namespace {

struct DriveMapping {
    std::string root;
    std::string remoteName;
};

struct Mappings {
    std::mutex mutex;
    std::map<char, DriveMapping> drives;        // key: upper-case letter
    std::map<std::string, std::string> shares;  // key: folded "server/share"
};

Mappings& mappings() {
    static Mappings m;
    return m;
}

bool isDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Splits at separators of either kind, dropping empty components.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && isSeparator(path[i])) ++i;
        size_t start = i;
        while (i < path.size() && !isSeparator(path[i])) ++i;
        if (i > start) parts.push_back(path.substr(start, i - start));
    }
    return parts;
}

std::string shareKey(std::string_view server, std::string_view share) {
    return text::fold(server) + "/" + text::fold(share);
}

// Appends `rest` to `root` with separators normalised to single slashes.
std::string appendNormalised(std::string root, std::string_view rest, bool keepTrailing) {
    for (std::string_view part : components(rest)) {
        if (!root.empty() && root.back() != '/') root += '/';
        root += part;
    }
    if (keepTrailing && !rest.empty() && isSeparator(rest.back()) && (root.empty() || root.back() != '/'))
        root += '/';
    return root;
}

bool existsNoFollow(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `name` without regard to case; the first in byte order when
// several do.
std::optional<std::string> findNoCase(const std::string& folder, std::string_view name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> best;
    while (dirent* e = ::readdir(dir)) {
        std::string_view entry(e->d_name);
        if (entry == "." || entry == "..") continue;
        if (text::equalsNoCase(entry, name) && (!best || entry < *best)) best = std::string(entry);
    }
    ::closedir(dir);
    return best;
}

}  // namespace

void setDriveRoot(char letter, std::string root, std::string remoteName) {
    auto& m = mappings();
    std::lock_guard lock(m.mutex);
    char key = upperAscii(letter);
    if (root.empty())
        m.drives.erase(key);
    else
        m.drives[key] = DriveMapping{std::move(root), std::move(remoteName)};
}

std::optional<std::string> driveRoot(char letter) {
    auto& m = mappings();
    std::lock_guard lock(m.mutex);
    auto it = m.drives.find(upperAscii(letter));
    if (it == m.drives.end()) return std::nullopt;
    return it->second.root;
}

void setShareRoot(std::string_view share, std::string root) {
    auto parts = components(share);
    if (parts.size() != 2) raiseFileError(52, share);
    auto& m = mappings();
    std::lock_guard lock(m.mutex);
    std::string key = shareKey(parts[0], parts[1]);
    if (root.empty())
        m.shares.erase(key);
    else
        m.shares[key] = std::move(root);
}

void clearPathMappings() {
    auto& m = mappings();
    std::lock_guard lock(m.mutex);
    m.drives.clear();
    m.shares.clear();
}

std::string toNative(std::string_view path) {
    // "X:" or "X:\..." or "X:rest": a drive letter.
    if (path.size() >= 2 && path[1] == ':' && isDriveLetter(path[0])) {
        auto root = driveRoot(path[0]);
        if (!root) raiseFileError(76, path);
        return appendNormalised(*root, path.substr(2), true);
    }
    // "\\server\share\rest": a network share (exactly two leading separators).
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]) &&
        (path.size() == 2 || !isSeparator(path[2]))) {
        auto parts = components(path);
        if (parts.size() < 2) raiseFileError(76, path);
        std::string root;
        {
            auto& m = mappings();
            std::lock_guard lock(m.mutex);
            auto it = m.shares.find(shareKey(parts[0], parts[1]));
            if (it == m.shares.end()) raiseFileError(76, path);
            root = it->second;
        }
        size_t skip = parts[1].data() + parts[1].size() - path.data();
        return appendNormalised(std::move(root), path.substr(skip), true);
    }
    std::string out = (!path.empty() && isSeparator(path[0])) ? "/" : "";
    return appendNormalised(std::move(out), path, true);
}

std::string resolvePath(std::string_view path) {
    // A native absolute path that names an existing entry exactly as written is that entry, even
    // when a name in it holds a backslash: on this system the backslash is an ordinary character of
    // a name, and the file dialogs hand such names on whole. A path that names nothing so is read
    // with both separators, as callers and stored data write paths.
    if (!path.empty() && path[0] == '/' && path.find('\\') != std::string_view::npos) {
        std::string literal(path);
        if (existsNoFollow(literal)) return literal;
    }
    std::string native = toNative(path);
    if (native.empty() || existsNoFollow(native)) return native;
    bool absolute = native[0] == '/';
    bool trailing = native.size() > 1 && native.back() == '/';
    auto parts = components(native);
    std::string current = absolute ? "/" : "";
    size_t i = 0;
    for (; i < parts.size(); ++i) {
        std::string candidate = joinPath(current, parts[i]);
        if (parts[i] == "." || parts[i] == ".." || existsNoFollow(candidate)) {
            current = std::move(candidate);
            continue;
        }
        auto match = findNoCase(current, parts[i]);
        if (!match) break;
        current = joinPath(current, *match);
    }
    for (; i < parts.size(); ++i) current = joinPath(current, parts[i]);
    if (trailing && current.back() != '/') current += '/';
    return current;
}

std::string resolveParent(std::string_view path) {
    const std::string native = toNative(path);
    const std::string_view name = fileNamePart(native);
    if (name.empty() || name == "." || name == "..") return resolvePath(native);
    const std::string_view folder = folderPart(native);
    if (folder.empty()) return native[0] == '/' ? "/" + std::string(name) : std::string(name);
    return joinPath(resolvePath(folder), name);
}

std::string resolveEntry(std::string_view folder, std::string_view name) {
    const std::string exact = joinPath(folder, name);
    if (existsNoFollow(exact)) return exact;
    const auto match = findNoCase(std::string(folder), name);
    return match ? joinPath(folder, *match) : exact;
}

std::string joinPath(std::string_view folder, std::string_view name) {
    while (!name.empty() && isSeparator(name.front())) name.remove_prefix(1);
    std::string out(folder);
    if (name.empty()) return out;
    if (out.empty()) return std::string(name);
    if (!isSeparator(out.back())) out += '/';
    out += name;
    return out;
}

std::string safeJoin(std::string_view base, std::string_view relative) {
    for (std::string_view part : components(relative)) {
        if (part == "..") raiseFileError(52, relative);
    }
    std::string out(base);
    for (std::string_view part : components(relative)) {
        if (out.empty() || !isSeparator(out.back())) out += '/';
        out += part;
    }
    if (!relative.empty() && isSeparator(relative.back()) && !out.empty() && !isSeparator(out.back()))
        out += '/';
    return out;
}

std::string_view fileNamePart(std::string_view path) {
    size_t pos = path.find_last_of("\\/");
    return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

std::string_view folderPart(std::string_view path) {
    size_t pos = path.find_last_of("\\/");
    return pos == std::string_view::npos ? std::string_view{} : path.substr(0, pos);
}

bool hasWildcards(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

bool isPortableFileName(std::string_view name) {
    if (name.empty()) return false;
    for (const char32_t c : text::toCodePoints(name)) {
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) return false;
        if (c < 0x80 && std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    }
    return true;
}

bool staysBelow(std::string_view term) {
    if (term.empty()) return true;
    if (isSeparator(term.front())) return false;
    if (term.size() >= 2 && term[1] == ':') return false;
    if (hasWildcards(term)) return false;
    size_t start = 0;
    while (start <= term.size()) {
        size_t end = start;
        while (end < term.size() && !isSeparator(term[end])) ++end;
        if (term.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

std::string uncPath(std::string_view path) {
    if (path.size() < 3 || path[1] != ':' || !isDriveLetter(path[0]) || path[2] != '\\')
        return std::string(path);
    if (path.find("\\\\") != std::string_view::npos) return std::string(path);
    std::string remote;
    {
        auto& m = mappings();
        std::lock_guard lock(m.mutex);
        auto it = m.drives.find(upperAscii(path[0]));
        if (it == m.drives.end() || it->second.remoteName.empty()) return std::string(path);
        remote = it->second.remoteName;
    }
    return remote + std::string(path.substr(2));
}

}  // namespace kx::os
