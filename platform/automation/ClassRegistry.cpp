#include "platform/automation/ClassRegistry.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "platform/automation/RunningObjectTable.h"
#include "platform/automation/ServerExports.h"
#include "platform/base/AutomationError.h"
#include "platform/os/RegularFile.h"
#include "platform/os/TemporaryFile.h"
#include "platform/text/Unicode.h"

namespace kx::automation {

namespace {

// --- the store file -----------------------------------------------------------------------------

std::mutex& storeMutex() {
    static std::mutex m;
    return m;
}
std::string& storeOverride() {
    static std::string path;
    return path;
}

std::string defaultStorePath() {
    if (const char* env = std::getenv("KX_CLASS_STORE"); env && *env) return env;
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.config";
    } else {
        // Never a shared folder such as /tmp: whoever could write the store there could make
        // this process load a library of their choice.
        struct passwd pw {};
        struct passwd* found = nullptr;
        char buf[4096];
        if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) != 0 || !found || !found->pw_dir)
            throw AutomationError(75, "ClassRegistry",
                                  "Path/File access error: no home folder for the class store");
        base = std::string(found->pw_dir) + "/.config";
    }
    return base + "/kexaro/classes";
}

void makeParentDirs(const std::string& file) {
    for (size_t pos = file.find('/', 1); pos != std::string::npos; pos = file.find('/', pos + 1)) {
        const std::string dir = file.substr(0, pos);
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
}

// The whole store; "" when it cannot be opened (a missing store holds no class). Anything but a
// regular file at the store's name is refused (75), never waited on.
std::string readStoreText(const std::string& path) {
    const int fd = os::openRegularFile(path, O_RDONLY);
    if (fd < 0) return {};
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

std::vector<ClassRegistration> readStore(const std::string& path) {
    std::vector<ClassRegistration> out;
    std::istringstream in(readStoreText(path));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos || tab == 0) continue;
        out.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return out;
}

// The store as last read, for look-ups by ProgID: read anew whenever the file is another (a write
// replaces it by renaming) or changed in size or time, so that a registration made meanwhile, by
// this process or another, is seen at once.
std::shared_ptr<const std::vector<ClassRegistration>> readStoreCached(const std::string& path) {
    struct Seen {
        std::string path;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        timespec modified{};
        std::shared_ptr<const std::vector<ClassRegistration>> regs;
    };
    static std::mutex lock;
    static Seen seen;
    struct stat now {};
    if (::stat(path.c_str(), &now) != 0) return std::make_shared<const std::vector<ClassRegistration>>();
    std::lock_guard guard(lock);
    if (!seen.regs || seen.path != path || seen.device != now.st_dev || seen.inode != now.st_ino ||
        seen.size != now.st_size || seen.modified.tv_sec != now.st_mtim.tv_sec ||
        seen.modified.tv_nsec != now.st_mtim.tv_nsec)
        seen = Seen{path, now.st_dev, now.st_ino, now.st_size, now.st_mtim,
                    std::make_shared<const std::vector<ClassRegistration>>(readStore(path))};
    return seen.regs;
}

// Holds the store's lock file for one read-modify-write.
class StoreLock {
  public:
    explicit StoreLock(const std::string& store) {
        makeParentDirs(store);
        fd_ = ::open((store + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
    }
    ~StoreLock() {
        if (fd_ >= 0) ::close(fd_);  // closing drops the lock
    }
    bool held() const { return locked_; }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

  private:
    int fd_ = -1;
    bool locked_ = false;
};

[[noreturn]] void cannotWriteStore(const std::string& path, const std::string& why) {
    throw AutomationError(75, "ClassRegistry", "Path/File access error: class store " + path + ": " + why);
}

// Removes what registrations of older versions left when they were killed: "<store>.tmp.<pid>".
// Those wrote only under the store's lock, which the caller holds, so none of them is still being
// written.
void removeOldTemporaryFiles(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp.";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> old;
    while (dirent* d = ::readdir(dir)) {
        const std::string_view name(d->d_name);
        if (name.size() > prefix.size() && name.starts_with(prefix) &&
            name.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos)
            old.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : old) {
        const std::string file = folder + "/" + name;
        struct stat st {};
        if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(file.c_str());
    }
}

void writeStore(const std::string& path, const std::vector<ClassRegistration>& regs, const StoreLock& lock) {
    std::ostringstream text;
    text << "# ProgID <TAB> library: classes creatable by ProgID\n";
    for (const auto& r : regs) text << r.progId << '\t' << r.libraryPath << '\n';
    if (lock.held()) removeOldTemporaryFiles(path);
    // A failure on the way leaves no temporary file behind (TemporaryFile removes it), and one a
    // killed registration left is removed by the next.
    os::TemporaryFile out;
    if (const int err = out.createBeside(path, 0600)) cannotWriteStore(path, std::strerror(err));
    const std::string bytes = text.str();
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(out.fd(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) cannotWriteStore(path, std::strerror(errno));
        done += static_cast<size_t>(n);
    }
    if (::fsync(out.fd()) != 0) cannotWriteStore(path, std::strerror(errno));
    if (const int err = out.commit()) cannotWriteStore(path, std::strerror(err));
}

// A store path that names a folder (a KX_CLASS_STORE set to one, for instance), a FIFO or a device
// is refused before anything is written, with the store named.
void checkStorePath(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        cannotWriteStore(path, "it is " + os::fileKindText(st.st_mode) + "; the class store is a regular file");
}

// --- loaded libraries --------------------------------------------------------------------------

struct Library {
    void* handle = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
};

struct Loader {
    std::mutex mutex;
    std::unordered_map<std::string, Library> libraries;         // by path
    std::unordered_map<std::string, ObjectPtr (*)()> builtins;  // by folded ProgID
};

Loader& loader() {
    static Loader* l = new Loader;  // never destroyed: libraries may be unloaded at exit in any order
    return *l;
}

// 429 naming the class and why it cannot be made.
[[noreturn]] void cannotCreate(std::string_view progId, const std::string& why) {
    throw AutomationError(429, std::string(progId),
                          AutomationError::runtimeText(429) + ": " + std::string(progId) + " (" + why + ")");
}

std::string lastDlError() {
    const char* e = ::dlerror();
    return e ? e : "";
}

}  // namespace

// --- store API ---------------------------------------------------------------------------------

std::string classStorePath() {
    std::lock_guard lock(storeMutex());
    return storeOverride().empty() ? defaultStorePath() : storeOverride();
}

void setClassStorePath(std::string path) {
    std::lock_guard lock(storeMutex());
    storeOverride() = std::move(path);
}

void storeRegistration(std::string_view progId, std::string_view libraryPath) {
    if (progId.empty() || progId.find_first_of("\t\n\r") != std::string_view::npos ||
        libraryPath.find_first_of("\t\n\r") != std::string_view::npos)
        throw AutomationError::runtime(5, "ClassRegistry");
    const std::string path = classStorePath();
    checkStorePath(path);
    StoreLock lock(path);
    auto regs = readStore(path);
    std::erase_if(regs, [&](const ClassRegistration& r) { return kx::text::equalsNoCase(r.progId, progId); });
    regs.push_back({std::string(progId), std::string(libraryPath)});
    writeStore(path, regs, lock);
}

void removeRegistration(std::string_view progId, std::string_view libraryPath) {
    const std::string path = classStorePath();
    checkStorePath(path);
    StoreLock lock(path);
    auto regs = readStore(path);
    const size_t before = regs.size();
    std::erase_if(regs, [&](const ClassRegistration& r) {
        return kx::text::equalsNoCase(r.progId, progId) &&
               (libraryPath.empty() || r.libraryPath == libraryPath);
    });
    if (regs.size() != before) writeStore(path, regs, lock);
}

std::optional<std::string> registeredLibrary(std::string_view progId) {
    const auto regs = readStoreCached(classStorePath());
    for (const auto& r : *regs)
        if (kx::text::equalsNoCase(r.progId, progId)) return r.libraryPath;
    return std::nullopt;
}

std::vector<ClassRegistration> registrations() {
    return readStore(classStorePath());
}

// --- the server side (behind KX_EXPORT_CLASSES) ------------------------------------------------

namespace server {

namespace {
// Why the last entry point called on this thread failed; registerServer names it (the entry points
// themselves answer only a code).
thread_local std::optional<AutomationError> lastFailure;

std::optional<std::string> libraryPathOf(const void* anchor) {
    Dl_info info{};
    if (::dladdr(anchor, &info) == 0 || !info.dli_fname) return std::nullopt;
    char resolved[PATH_MAX];
    if (::realpath(info.dli_fname, resolved)) return std::string(resolved);
    return std::string(info.dli_fname);
}
}  // namespace

int32_t registerClasses(std::span<const ClassFactory> classes, const void* anchor) noexcept {
    try {
        auto path = libraryPathOf(anchor);
        if (!path) return kRegistrationFailed;
        for (const auto& c : classes) storeRegistration(c.progId, *path);
        return kOk;
    } catch (const AutomationError& e) {
        lastFailure = e;
        return kRegistrationFailed;
    } catch (...) {
        return kRegistrationFailed;
    }
}

int32_t unregisterClasses(std::span<const ClassFactory> classes, const void* anchor) noexcept {
    try {
        auto path = libraryPathOf(anchor);
        if (!path) return kRegistrationFailed;
        for (const auto& c : classes) removeRegistration(c.progId, *path);
        return kOk;
    } catch (const AutomationError& e) {
        lastFailure = e;
        return kRegistrationFailed;
    } catch (...) {
        return kRegistrationFailed;
    }
}

int32_t getClassObject(std::span<const ClassFactory> classes, const char* progId,
                       const ClassFactory** factory) noexcept {
    if (!factory) return kClassNotAvailable;
    *factory = nullptr;
    if (!progId) return kClassNotAvailable;
    for (const auto& c : classes) {
        if (kx::text::equalsNoCase(c.progId, progId)) {
            *factory = &c;
            return kOk;
        }
    }
    return kClassNotAvailable;
}

}  // namespace server

// --- creation ----------------------------------------------------------------------------------

void registerBuiltinClass(std::string_view progId, ObjectPtr (*create)()) {
    Loader& l = loader();
    std::lock_guard lock(l.mutex);
    l.builtins[kx::text::fold(progId)] = create;
}

ObjectPtr createObject(std::string_view progId) {
    Loader& l = loader();
    ObjectPtr (*builtin)() = nullptr;
    {
        std::lock_guard lock(l.mutex);
        auto it = l.builtins.find(kx::text::fold(progId));
        if (it != l.builtins.end()) builtin = it->second;
    }
    if (builtin) return builtin();

    auto path = registeredLibrary(progId);
    if (!path) cannotCreate(progId, "not registered in the class store " + classStorePath());

    DllGetClassObjectFn getClassObject = nullptr;
    {
        std::lock_guard lock(l.mutex);
        auto it = l.libraries.find(*path);
        if (it == l.libraries.end()) {
            void* handle = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) cannotCreate(progId, lastDlError());
            Library lib;
            lib.handle = handle;
            lib.getClassObject = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
            lib.canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(handle, "DllCanUnloadNow"));
            if (!lib.getClassObject) {
                ::dlclose(handle);
                cannotCreate(progId, *path + " is no automation library");
            }
            it = l.libraries.emplace(*path, lib).first;
        }
        getClassObject = it->second.getClassObject;
    }
    // The factory and the object are made outside the lock: a constructor may create further
    // objects by ProgID.
    const ClassFactory* factory = nullptr;
    if (getClassObject(std::string(progId).c_str(), &factory) != kOk || !factory || !factory->create)
        cannotCreate(progId, *path + " does not know the class");
    return factory->create();
}

ObjectPtr getObject(std::string_view progId) {
    ObjectPtr obj = RunningObjectTable::find(progId);
    if (!obj) cannotCreate(progId, "no running program published it");
    return obj;
}

int freeUnusedLibraries() {
    Loader& l = loader();
    std::lock_guard lock(l.mutex);
    int unloaded = 0;
    for (auto it = l.libraries.begin(); it != l.libraries.end();) {
        const Library& lib = it->second;
        if (lib.canUnloadNow && lib.canUnloadNow() == kOk) {
            ::dlclose(lib.handle);
            it = l.libraries.erase(it);
            ++unloaded;
        } else {
            ++it;
        }
    }
    return unloaded;
}

bool isLibraryLoaded(const std::string& libraryPath) {
    Loader& l = loader();
    std::lock_guard lock(l.mutex);
    if (l.libraries.count(libraryPath)) return true;
    char resolved[PATH_MAX];
    return ::realpath(libraryPath.c_str(), resolved) && l.libraries.count(resolved);
}

namespace {
void callServerEntry(const std::string& libraryPath, const char* entry) {
    void* handle = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw AutomationError(48, libraryPath, AutomationError::runtimeText(48) + " (" + lastDlError() + ")");
    auto fn = reinterpret_cast<DllRegisterServerFn>(::dlsym(handle, entry));
    if (!fn) {
        ::dlclose(handle);
        throw AutomationError(453, libraryPath, AutomationError::runtimeText(453) + " (" + entry + ")");
    }
    server::lastFailure.reset();
    const int32_t rc = fn();
    ::dlclose(handle);  // the loader's own reference (if any) keeps it loaded
    if (rc == kOk) return;
    if (const auto why = std::exchange(server::lastFailure, std::nullopt))
        throw AutomationError(why->number(), libraryPath,
                              std::string(entry) + " failed: " + why->description());
    throw AutomationError(5, libraryPath, std::string(entry) + " failed");
}
}  // namespace

void registerServer(const std::string& libraryPath) {
    callServerEntry(libraryPath, "DllRegisterServer");
}
void unregisterServer(const std::string& libraryPath) {
    callServerEntry(libraryPath, "DllUnregisterServer");
}

// --- running-object table ----------------------------------------------------------------------

namespace {
struct Rot {
    std::mutex mutex;
    std::unordered_map<std::string, ObjectPtr> objects;  // by folded ProgID
};
Rot& rot() {
    static Rot* r = new Rot;  // published objects are not torn down at exit
    return *r;
}
}  // namespace

void RunningObjectTable::publish(std::string_view progId, ObjectPtr obj) {
    ObjectPtr old;
    {
        std::lock_guard lock(rot().mutex);
        ObjectPtr& slot = rot().objects[kx::text::fold(progId)];
        old = std::move(slot);
        slot = std::move(obj);
    }
    // old is released outside the lock: its destructor may use the table.
}

void RunningObjectTable::revoke(std::string_view progId) {
    ObjectPtr old;
    {
        std::lock_guard lock(rot().mutex);
        auto it = rot().objects.find(kx::text::fold(progId));
        if (it == rot().objects.end()) return;
        old = std::move(it->second);
        rot().objects.erase(it);
    }
}

ObjectPtr RunningObjectTable::find(std::string_view progId) {
    std::lock_guard lock(rot().mutex);
    auto it = rot().objects.find(kx::text::fold(progId));
    return it == rot().objects.end() ? nullptr : it->second;
}

}  // namespace kx::automation
