#include "support/PrivateFolders.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace kx::test {

namespace fs = std::filesystem;

namespace {

// Names the environment variable that tells a child process of a test program whose folders it
// runs in.
constexpr const char* kRootVariable = "KX_TEST_ROOT";

// Settings of a test run that are kept: how long and how wide the stress tests run, the short
// benchmark runs, keeping the folders for a look afterwards.
constexpr const char* kKeptSettings[] = {"KX_STRESS_SECONDS", "KX_STRESS_PROCESSES", "KX_BENCH_SHORT",
                                         "KX_KEEP_TEST_FOLDERS", kRootVariable};

// Folders of the user's desktop that would otherwise be taken from the environment in place of the
// private home.
constexpr const char* kUserDirs[] = {"XDG_DESKTOP_DIR",  "XDG_DOWNLOAD_DIR", "XDG_MUSIC_DIR",
                                     "XDG_PICTURES_DIR", "XDG_VIDEOS_DIR",   "XDG_TEMPLATES_DIR",
                                     "XDG_PUBLICSHARE_DIR"};

struct State {
    std::string root;
    pid_t maker = -1;  // the process that made the folder and removes it
};

State& state() {
    static State s;
    return s;
}

void set(const char* name, const fs::path& value) {
    ::setenv(name, value.c_str(), 1);
}

// Every KX_ variable but the kept ones: they would change what the libraries do.
void dropDeploymentSettings() {
    std::vector<std::string> names;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name.rfind("KX_", 0) != 0) continue;
        bool kept = false;
        for (const char* k : kKeptSettings) kept = kept || name == k;
        if (!kept) names.push_back(name);
    }
    for (const std::string& name : names) ::unsetenv(name.c_str());
    // The user's choice of printer must not reach a test either.
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
}

// Removes the private folder, unless this process did not make it (a forked child that leaves
// through exit) or it is to be kept.
void removePrivateFolders() {
    State& s = state();
    if (s.root.empty() || s.maker != ::getpid()) return;
    if (std::getenv("KX_KEEP_TEST_FOLDERS")) {
        std::fprintf(stderr, "test folders kept in %s\n", s.root.c_str());
        return;
    }
    std::error_code ec;
    // Give write permission back so read-only leftovers go too.
    for (auto it = fs::recursive_directory_iterator(s.root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(s.root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(s.root, ec);
}

}  // namespace

const std::string& privateRoot() {
    return state().root;
}

void usePrivateFolders() {
    State& s = state();
    if (!s.root.empty()) return;
    dropDeploymentSettings();
    if (const char* given = std::getenv(kRootVariable); given && fs::is_directory(given)) {
        s.root = given;  // a child of a test program: its parent's folders
        return;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = ((tmp && tmp[0] == '/') ? fs::path(tmp) : fs::path("/tmp")) / "kx tëst äöü-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create the test folder " + pattern);
    s.root = pattern;
    s.maker = ::getpid();
    // Others may pass through, as through the temporary folder it stands for: a test that gives up
    // its rights reads a database below it. What must stay private (the library's temporary folder
    // below TMPDIR) makes itself so.
    fs::permissions(s.root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    // At exit, after the objects the tests made (a class store, a driver's folder) are gone.
    std::atexit(removePrivateFolders);
    const fs::path root = s.root, home = root / "home";
    for (const fs::path& p : {home / ".config", home / ".local" / "share", home / ".cache", home / "Dokumente",
                              root / "tmp"})
        fs::create_directories(p);
    set(kRootVariable, root);
    set("HOME", home);
    set("XDG_CONFIG_HOME", home / ".config");
    set("XDG_DATA_HOME", home / ".local" / "share");
    set("XDG_CACHE_HOME", home / ".cache");
    set("XDG_STATE_HOME", home / ".local" / "state");
    set("XDG_DOCUMENTS_DIR", home / "Dokumente");
    for (const char* name : kUserDirs) ::unsetenv(name);
    set("TMPDIR", root / "tmp");
    set("KX_CLASS_STORE", root / "classes");
}

}  // namespace kx::test
