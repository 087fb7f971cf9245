#include "platform/os/HeldFiles.h"

#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/base/AutomationError.h"

namespace kx::os {
namespace {

constexpr std::array<std::string_view, 3> kJournals = {"-wal", "-shm", "-journal"};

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

// An engine handle's hold: the files it opened (the identities its file had when noted and once
// opened) and the absolute names the engine makes the journals' names from: the name it was given
// and, where that passes through links, the file's real name.
struct Holder {
    std::vector<FileIdentity> files;
    std::vector<std::string> names;
    bool idle = false;

    explicit Holder(const std::string& path) {
        names.push_back(absolute(path));
        if (char real[PATH_MAX]; ::realpath(path.c_str(), real) && names.front() != real)
            names.emplace_back(real);
        look(path);
    }
    // Adds the identity of the file `path` names now.
    FileIdentity look(const std::string& path) {
        FileIdentity now;
        if (identityOf(path, now) && std::find(files.begin(), files.end(), now) == files.end())
            files.push_back(now);
        return now;
    }
};

// What a file function's target is: the file it names, and the folder and name it ends at; or, for
// a folder worked on as a whole, that folder.
struct Target {
    bool isFolder = false;
    bool exists = false;
    FileIdentity file;
    bool folderKnown = false;
    FileIdentity folder;
    std::string name;

    static Target forFile(const std::string& path) {
        Target t;
        t.exists = identityOf(path, t.file);
        auto [in, last] = split(followLinks(path));
        t.folderKnown = identityOf(in, t.folder);
        t.name = std::move(last);
        return t;
    }
    static Target forFolder(const FileIdentity& folder) {
        Target t;
        t.isFolder = true;
        t.folder = folder;
        return t;
    }
};

// Whether a file target is the held file or one of its journals: by identity where the target
// names a file, by folder and name where it names the engine's name for one (made or not).
bool leadsTo(const Target& t, const Holder& held) {
    if (t.exists && std::find(held.files.begin(), held.files.end(), t.file) != held.files.end()) return true;
    for (const std::string& base : held.names) {
        const auto [baseFolder, baseName] = split(base);
        FileIdentity folder;
        const bool sameFolder = t.folderKnown && identityOf(baseFolder, folder) && folder == t.folder;
        if (sameFolder && t.name == baseName) return true;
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
bool liesWithin(const FileIdentity& folder, const Holder& held) {
    for (const std::string& base : held.names)
        for (std::string at = split(base).first;; at = split(at).first) {
            FileIdentity here;
            if (identityOf(at, here) && here == folder) return true;
            if (at == "/" || at == ".") break;
        }
    return false;
}

bool touches(const Target& t, const Holder& held) {
    return t.isFolder ? liesWithin(t.folder, held) : leadsTo(t, held);
}

// The files a file function works on at present.
struct Claim {
    bool keptOpen = false;
    std::vector<Target> targets;
};

struct Registry {
    std::mutex lock;
    std::condition_variable claimEnded;  // an open of the engine waits for it
    std::map<std::uint64_t, Holder> holders;
    std::map<std::uint64_t, Claim> claims;
    std::uint64_t next = 1;
    HeldFiles::IdleCloser closer = nullptr;
};

Registry* current = nullptr;

// Never destroyed: connections kept idle are closed by the pool's own static destructor at exit,
// which may run after this file's statics are gone.
//
// A process that forks holds the lock over the fork, so that the child does not inherit it taken
// by a thread it does not have. The child goes on with a registry of its own: the claims of those
// threads are not its own, and neither is the parent's waiting on them.
Registry& registry() {
    static const bool made = [] {
        current = new Registry;
        ::pthread_atfork([] { current->lock.lock(); }, [] { current->lock.unlock(); },
                         [] {
                             Registry* const parent = current;
                             auto* child = new Registry;
                             child->holders = parent->holders;
                             child->next = parent->next;
                             child->closer = parent->closer;
                             current = child;  // the parent's copy stays as it is, locked
                         });
        return true;
    }();
    (void)made;
    return *current;
}

enum class Blocked { No, ForACall, KeptOpen };

// Whether a claim of a file function concerns the held file.
Blocked claimsOn(const Registry& r, const Holder& held) {
    Blocked out = Blocked::No;
    for (const auto& [id, claim] : r.claims)
        for (const Target& t : claim.targets)
            if (touches(t, held)) {
                if (claim.keptOpen) return Blocked::KeptOpen;
                out = Blocked::ForACall;
            }
    return out;
}

[[noreturn]] void refuse(const std::string& path, const char* what) {
    throw automation::AutomationError(70, "",
                                      automation::AutomationError::runtimeText(70) + ": " + path + " " +
                                          what + " a database that is open in this program");
}

// Adds `target` to the claim `id` and looks at the holders it touches: when all of them are idle,
// has them closed (once) and looks again. Refused while a holder is in use, or when one is left
// after closing (it was taken into use meanwhile); the target is then no longer claimed.
void claimTarget(std::uint64_t id, bool keptOpen, Target target, const std::string& path, const char* what) {
    Registry& r = registry();
    std::unique_lock<std::mutex> g(r.lock);
    Claim& claim = r.claims[id];
    claim.keptOpen = keptOpen;
    claim.targets.push_back(std::move(target));
    bool closed = false;
    for (;;) {
        const Target& t = r.claims[id].targets.back();
        std::vector<FileIdentity> idle;
        bool inUse = false;
        for (const auto& [hid, h] : r.holders)
            if (touches(t, h)) {
                inUse = inUse || !h.idle;
                idle.insert(idle.end(), h.files.begin(), h.files.end());
            }
        if (idle.empty() && !inUse) return;
        if (!inUse && !closed && r.closer) {
            const HeldFiles::IdleCloser closer = r.closer;
            g.unlock();
            for (const FileIdentity& f : idle) closer(f);
            g.lock();
            closed = true;
            continue;
        }
        r.claims[id].targets.pop_back();
        r.claimEnded.notify_all();
        g.unlock();
        refuse(path, what);
    }
}

bool registryEmpty() {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    return r.holders.empty();
}

std::uint64_t newId() {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    return r.next++;
}

}  // namespace

HeldFile HeldFiles::hold(const std::string& path) {
    Holder h(path);
    Registry& r = registry();
    std::unique_lock<std::mutex> g(r.lock);
    for (;;) {
        const Blocked blocked = claimsOn(r, h);
        if (blocked == Blocked::No) break;
        if (blocked == Blocked::KeptOpen) {
            g.unlock();
            throw automation::AutomationError(70, "",
                                              automation::AutomationError::runtimeText(70) + ": " + path +
                                                  " is open as a file in this program");
        }
        r.claimEnded.wait(g);
        h.look(path);  // a file function may have replaced the file meanwhile
    }
    FileIdentity now;
    identityOf(path, now);
    const std::uint64_t id = r.next++;
    r.holders.emplace(id, std::move(h));
    return {id, now};
}

void HeldFiles::settle(HeldFile& file, const std::string& path) {
    if (file.holder == 0) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    if (auto it = r.holders.find(file.holder); it != r.holders.end()) file.identity = it->second.look(path);
}

void HeldFiles::release(const HeldFile& file) {
    if (file.holder == 0) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.holders.erase(file.holder);
}

void HeldFiles::setIdle(const HeldFile& file) {
    if (file.holder == 0) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    if (auto it = r.holders.find(file.holder); it != r.holders.end()) it->second.idle = true;
}

bool HeldFiles::takeIntoUse(const HeldFile& file) {
    if (file.holder == 0) return true;
    Registry& r = registry();
    std::unique_lock<std::mutex> g(r.lock);
    for (;;) {
        auto it = r.holders.find(file.holder);
        if (it == r.holders.end()) return false;
        const Blocked blocked = claimsOn(r, it->second);
        if (blocked == Blocked::KeptOpen) return false;
        if (blocked == Blocked::No) {
            it->second.idle = false;
            return true;
        }
        r.claimEnded.wait(g);
    }
}

void HeldFiles::setIdleCloser(IdleCloser closer) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.closer = closer;
}

void HeldFiles::refuseHeld(const std::string& nativePath) {
    if (registryEmpty()) return;
    FileClaim claim;
    claim.file(nativePath);
}

void HeldFiles::refuseHeldWithin(const std::string& nativeFolder) {
    if (registryEmpty()) return;
    FileClaim claim;
    claim.folder(nativeFolder);
}

FileClaim::FileClaim(FileClaim&& other) noexcept : id_(std::exchange(other.id_, 0)), span_(other.span_) {}

FileClaim& FileClaim::operator=(FileClaim&& other) noexcept {
    if (this != &other) {
        release();
        id_ = std::exchange(other.id_, 0);
        span_ = other.span_;
    }
    return *this;
}

void FileClaim::file(const std::string& nativePath) {
    if (id_ == 0) id_ = newId();
    claimTarget(id_, span_ == Span::KeptOpen, Target::forFile(nativePath), nativePath, "leads to");
}

void FileClaim::folder(const std::string& nativeFolder) {
    struct stat st {};
    if (::lstat(nativeFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if (id_ == 0) id_ = newId();
    claimTarget(id_, span_ == Span::KeptOpen, Target::forFolder({st.st_dev, st.st_ino}), nativeFolder,
                "holds");
}

void FileClaim::release() noexcept {
    if (id_ == 0) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.claims.erase(std::exchange(id_, 0));
    r.claimEnded.notify_all();
}

}  // namespace kx::os
