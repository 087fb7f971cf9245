#include "platform/os/HeldFiles.h"

#include <sys/stat.h>

#include <array>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/os/OsError.h"

namespace kx::os {
namespace {

struct Registry {
    std::mutex lock;
    std::map<std::pair<dev_t, ino_t>, int> held;  // file -> how many engine handles hold it
};

// Never destroyed: connections kept idle are closed by the pool's own static destructor at exit,
// which may run after this file's statics are gone.
Registry& registry() {
    static Registry* const r = new Registry;
    return *r;
}

bool heldIdentity(const struct stat& st) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    return r.held.count({st.st_dev, st.st_ino}) != 0;
}

}  // namespace

FileIdentity HeldFiles::hold(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    ++r.held[{st.st_dev, st.st_ino}];
    return {st.st_dev, st.st_ino};
}

void HeldFiles::release(const FileIdentity& file) {
    if (!file.valid()) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.held.find({file.device, file.inode});
    if (it != r.held.end() && --it->second <= 0) r.held.erase(it);
}

bool HeldFiles::isHeld(const std::string& nativePath) {
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> g(r.lock);
        if (r.held.empty()) return false;
    }
    struct stat st {};
    if (::stat(nativePath.c_str(), &st) == 0 && heldIdentity(st)) return true;
    static constexpr std::array<std::string_view, 3> kJournals = {"-wal", "-shm", "-journal"};
    for (std::string_view suffix : kJournals)
        if (nativePath.size() > suffix.size() && nativePath.ends_with(suffix)) {
            const std::string database = nativePath.substr(0, nativePath.size() - suffix.size());
            if (::stat(database.c_str(), &st) == 0 && heldIdentity(st)) return true;
        }
    return false;
}

void HeldFiles::refuseHeld(const std::string& nativePath) {
    if (isHeld(nativePath)) raiseFileError(70, nativePath);
}

}  // namespace kx::os
