#include "platform/os/HeldFiles.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/AutomationError.h"

namespace kx::os {
namespace {

constexpr std::array<std::string_view, 3> kJournals = {"-wal", "-shm", "-journal"};

struct Holder {
    FileIdentity file;
    // The absolute names the engine may make the journals' names from: the name it was given and,
    // where that passes through links, the file's real name.
    std::vector<std::string> names;
    bool idle = false;
};

struct Registry {
    std::mutex lock;
    std::map<std::uint64_t, Holder> holders;
    std::uint64_t next = 1;
    HeldFiles::IdleCloser closer = nullptr;
};

// Never destroyed: connections kept idle are closed by the pool's own static destructor at exit,
// which may run after this file's statics are gone.
Registry& registry() {
    static Registry* const r = new Registry;
    return *r;
}

// One held file with every holder of it together.
struct Held {
    FileIdentity file;
    std::vector<std::string> names;
    bool inUse = false;
};

std::vector<Held> snapshot() {
    Registry& r = registry();
    std::vector<Held> out;
    std::lock_guard<std::mutex> g(r.lock);
    for (const auto& [id, h] : r.holders) {
        Held* same = nullptr;
        for (Held& o : out)
            if (o.file == h.file) same = &o;
        if (!same) same = &out.emplace_back(Held{h.file, {}, false});
        for (const std::string& n : h.names)
            if (std::find(same->names.begin(), same->names.end(), n) == same->names.end())
                same->names.push_back(n);
        same->inUse = same->inUse || !h.idle;
    }
    return out;
}

bool identityOf(const std::string& path, FileIdentity& out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    out = {st.st_dev, st.st_ino};
    return true;
}

// The folder and the name of a path ("." for a bare name).
std::pair<std::string, std::string> split(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

// The name `path` ends at once each symbolic link at its end is followed, also a link to a name
// where nothing is (yet).
std::string followLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0) break;
        target.resize(static_cast<size_t>(n));
        path = target[0] == '/' ? target : split(path).first + "/" + target;
    }
    return path;
}

// What a file function's target is: the file it names now, and the folder and name it ends at.
struct Target {
    bool exists = false;
    FileIdentity file;
    bool folderKnown = false;
    FileIdentity folder;
    std::string name;

    explicit Target(const std::string& path) {
        exists = identityOf(path, file);
        auto [in, last] = split(followLinks(path));
        folderKnown = identityOf(in, folder);
        name = std::move(last);
    }
};

// Whether the target is the held file or one of its journals: by identity where the target names a
// file, by folder and name where it names a journal not made yet.
bool leadsTo(const Target& t, const Held& held) {
    if (t.exists && t.file == held.file) return true;
    for (const std::string& base : held.names) {
        const auto [baseFolder, baseName] = split(base);
        FileIdentity folder;
        const bool sameFolder = t.folderKnown && identityOf(baseFolder, folder) && folder == t.folder;
        for (std::string_view suffix : kJournals) {
            FileIdentity journal;
            if (t.exists && identityOf(base + std::string(suffix), journal) && journal == t.file) return true;
            if (sameFolder && t.name.size() == baseName.size() + suffix.size() &&
                t.name.starts_with(baseName) && t.name.ends_with(suffix))
                return true;
        }
    }
    return false;
}

// Whether a held file lies in the folder (at any depth).
bool liesWithin(const FileIdentity& folder, const Held& held) {
    for (const std::string& base : held.names)
        for (std::string at = split(base).first;; at = split(at).first) {
            FileIdentity here;
            if (identityOf(at, here) && here == folder) return true;
            if (at == "/" || at == ".") break;
        }
    return false;
}

struct Found {
    std::vector<FileIdentity> files;
    bool inUse = false;
};

template <class Match>
Found findHeld(Match match) {
    Found found;
    for (const Held& h : snapshot())
        if (match(h)) {
            found.files.push_back(h.file);
            found.inUse = found.inUse || h.inUse;
        }
    return found;
}

// Has the idle holders of the files closed; false when nothing can close them.
bool closeIdle(const std::vector<FileIdentity>& files) {
    HeldFiles::IdleCloser closer = nullptr;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> g(r.lock);
        closer = r.closer;
    }
    if (!closer) return false;
    for (const FileIdentity& f : files) closer(f);
    return true;
}

bool registryEmpty() {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    return r.holders.empty();
}

[[noreturn]] void refuse(const std::string& path, const char* what) {
    throw automation::AutomationError(70, "",
                                      automation::AutomationError::runtimeText(70) + ": " + path + " " +
                                          what + " a database that is open in this program");
}

// Refuses when the match finds a held file, after closing its holders when all are idle (a holder
// taken into use meanwhile keeps its file held, and the second look refuses).
template <class Match>
void refuseWhenHeld(const std::string& path, const char* what, Match match) {
    Found found = findHeld(match);
    if (found.files.empty()) return;
    if (!found.inUse && closeIdle(found.files) && findHeld(match).files.empty()) return;
    refuse(path, what);
}

}  // namespace

HeldFile HeldFiles::hold(const std::string& path) {
    FileIdentity file;
    if (!identityOf(path, file)) return {};
    Holder h{file, {absolute(path)}, false};
    if (char real[PATH_MAX]; ::realpath(path.c_str(), real) && h.names.front() != real)
        h.names.emplace_back(real);
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    const std::uint64_t id = r.next++;
    r.holders.emplace(id, std::move(h));
    return {id, file};
}

void HeldFiles::release(const HeldFile& file) {
    if (file.holder == 0) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.holders.erase(file.holder);
}

void HeldFiles::setIdle(const HeldFile& file, bool idle) {
    if (file.holder == 0) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    if (auto it = r.holders.find(file.holder); it != r.holders.end()) it->second.idle = idle;
}

void HeldFiles::setIdleCloser(IdleCloser closer) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.closer = closer;
}

void HeldFiles::refuseHeld(const std::string& nativePath) {
    if (registryEmpty()) return;
    const Target t(nativePath);
    refuseWhenHeld(nativePath, "leads to", [&](const Held& h) { return leadsTo(t, h); });
}

void HeldFiles::refuseHeldWithin(const std::string& nativeFolder) {
    struct stat st {};
    if (::lstat(nativeFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    const FileIdentity folder{st.st_dev, st.st_ino};
    if (registryEmpty()) return;
    refuseWhenHeld(nativeFolder, "holds", [&](const Held& h) { return liesWithin(folder, h); });
}

}  // namespace kx::os
