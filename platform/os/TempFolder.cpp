#include "platform/os/TempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>

#include "platform/os/OsError.h"
#include "platform/os/Path.h"

namespace kx::os {

namespace {

struct TempState {
    std::mutex mutex;
    std::string overrideFolder;
    std::string fallback;  // a private folder made when the default name is taken by someone else
};

TempState& state() {
    static TempState s;
    return s;
}

// True when `path` is (now) a private folder of this user.
bool makePrivate(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

std::string withSlash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

}  // namespace

std::string tempFolder() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.overrideFolder.empty()) {
        if (!makePrivate(s.overrideFolder)) raiseFileError(76, s.overrideFolder);
        return withSlash(s.overrideFolder);
    }
    std::string folder = joinPath(tempFolderParent(), "kx-" + std::to_string(::geteuid()));
    if (makePrivate(folder)) return withSlash(folder);
    if (!s.fallback.empty() && makePrivate(s.fallback)) return withSlash(s.fallback);
    std::string templ = folder + "-XXXXXX";
    if (!::mkdtemp(templ.data())) raiseErrno(errno, folder);
    s.fallback = templ;
    return withSlash(s.fallback);
}

std::string tempFolderParent() {
    const char* env = std::getenv("TMPDIR");
    std::string base = (env && env[0] == '/') ? env : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

void setTempFolder(std::string folder) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    s.overrideFolder = std::move(folder);
}

std::string tempFileName(std::string_view extension) {
    static thread_local std::mt19937 rng{std::random_device{}()};
    std::string folder = tempFolder();
    std::string ext = extension.empty() ? std::string("TMP") : std::string(extension);
    // Four digits as the original names have; more only when the folder is crowded.
    for (int attempt = 0; attempt < 100000; ++attempt) {
        unsigned digits = attempt < 1000 ? 4 : 8;
        unsigned limit = digits == 4 ? 0x10000u : 0xFFFFFFFFu;
        char hex[16];
        std::snprintf(hex, sizeof hex, "%0*X", static_cast<int>(digits),
                      static_cast<unsigned>(rng() % limit));
        std::string path = folder + "~" + hex + "." + ext;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return path;
    }
    raiseFileError(75, folder);
}

}  // namespace kx::os
