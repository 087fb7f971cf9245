#include "platform/os/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/base/AutomationError.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OsError.h"
#include "platform/os/Path.h"

extern char** environ;

namespace kx::os {

namespace {

int decodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

struct ShellSettings {
    std::mutex mutex;
    std::string open;
    std::string print;
};

ShellSettings& shellSettings() {
    static ShellSettings s;
    return s;
}

bool isExecutableFile(const std::string& native) {
    struct stat st {};
    return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.c_str(), X_OK) == 0;
}

int shellCodeFor(const automation::AutomationError& e) {
    switch (e.number()) {
        case 53:
            return shell::kFileNotFound;
        case 76:
            return shell::kPathNotFound;
        case 70:
            return shell::kAccessDenied;
        default:
            return shell::kNoAssociation;
    }
}

}  // namespace

Process::Process(Process&& other) noexcept : pid_(other.pid_), exitCode_(other.exitCode_) {
    other.pid_ = -1;
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        release();
        pid_ = other.pid_;
        exitCode_ = other.exitCode_;
        other.pid_ = -1;
    }
    return *this;
}

Process::~Process() {
    release();
}

void Process::release() {
    if (pid_ > 0 && !exitCode_) {
        int pid = pid_;
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    pid_ = -1;
}

int Process::wait() {
    if (exitCode_) return *exitCode_;
    if (pid_ <= 0) throw automation::AutomationError::runtime(5);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) throw automation::AutomationError::runtime(5);
    }
    exitCode_ = decodeStatus(status);
    return *exitCode_;
}

std::optional<int> Process::tryWait() {
    if (exitCode_ || pid_ <= 0) return exitCode_;
    int status = 0;
    int rc = ::waitpid(pid_, &status, WNOHANG);
    if (rc == pid_) exitCode_ = decodeStatus(status);
    return exitCode_;
}

Process startProcess(const std::vector<std::string>& argv, const StartOptions& options) {
    if (argv.empty() || argv[0].empty()) throw automation::AutomationError::runtime(5);
    std::string program = argv[0];
    bool search = program.find_first_of("\\/") == std::string::npos;
    if (!search) {
        program = resolvePath(program);
        struct stat st {};
        if (::stat(program.c_str(), &st) != 0) raiseErrno(errno, program);
        if (!S_ISREG(st.st_mode)) raiseFileError(70, program);
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    args.push_back(program.data());
    for (size_t i = 1; i < argv.size(); ++i) args.push_back(const_cast<char*>(argv[i].c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    std::string folder = options.workingFolder.empty() ? std::string() : resolvePath(options.workingFolder);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (options.detached) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // The child starts with no blocked signals and the default action for SIGPIPE, whatever the
    // calling process set up for itself.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int rc = search ? ::posix_spawnp(&pid, program.c_str(), &actions, &attr, args.data(), environ)
                    : ::posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) raiseErrno(rc == ENOEXEC ? EACCES : rc, program);
    return Process(pid);
}

int runAndWait(const std::vector<std::string>& argv, const StartOptions& options) {
    return startProcess(argv, options).wait();
}

std::vector<std::string> splitCommandLine(std::string_view line) {
    std::vector<std::string> out;
    size_t i = 0;
    const size_t n = line.size();
    while (true) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            char c = line[i];
            if (c == '\\') {
                size_t slashes = 0;
                while (i < n && line[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && line[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && (c == ' ' || c == '\t')) break;
            arg += c;
            ++i;
        }
        out.push_back(std::move(arg));
    }
    return out;
}

void setShellProgram(ShellVerb verb, std::string commandLine) {
    auto& s = shellSettings();
    std::lock_guard lock(s.mutex);
    (verb == ShellVerb::Print ? s.print : s.open) = std::move(commandLine);
}

std::vector<std::string> shellProgram(ShellVerb verb) {
    std::string setting;
    {
        auto& s = shellSettings();
        std::lock_guard lock(s.mutex);
        setting = verb == ShellVerb::Print ? s.print : s.open;
    }
    if (setting.empty()) {
        const char* env = std::getenv(verb == ShellVerb::Print ? "KX_PRINT_PROGRAM" : "KX_OPEN_PROGRAM");
        setting = (env && *env) ? env : (verb == ShellVerb::Print ? "lp" : "xdg-open");
    }
    return splitCommandLine(setting);
}

bool isShellAddress(std::string_view text) {
    // Each scheme with the separator of its own form.
    static constexpr std::string_view kSchemes[] = {"http://", "https://", "file://", "mailto:"};
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return false;
    for (std::string_view scheme : kSchemes) {
        if (text.size() <= scheme.size()) continue;
        bool same = true;
        for (size_t i = 0; i < scheme.size() && same; ++i) {
            const char c = text[i];
            same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == scheme[i];
        }
        if (same) return true;
    }
    return false;
}

namespace {

// Programs that end their options at "--" (the opener xdg-open does not: it would take "--" for
// the document).
bool takesEndOfOptions(const std::string& program) {
    const std::string_view name = fileNamePart(program);
    return name == "lp";
}

// A relative file name that could be read as an option, or searched in PATH, is made explicit.
std::string asArgument(std::string target, bool always) {
    if (target.empty() || target[0] == '/') return target;
    if (always || target[0] == '-') return "./" + target;
    return target;
}

}  // namespace

ShellCommand shellCommand(ShellVerb verb, std::string_view file, std::string_view parameters) {
    ShellCommand command;
    if (file.empty()) {
        command.code = shell::kFileNotFound;
        return command;
    }
    std::string target(file);
    const bool url = isShellAddress(file);
    if (!url) {
        try {
            target = resolvePath(file);
        } catch (const automation::AutomationError& e) {
            command.code = shellCodeFor(e);
            return command;
        }
        struct stat st {};
        if (::stat(target.c_str(), &st) != 0) {
            command.code = folderExists(folderPart(target)) || folderPart(target).empty()
                               ? shell::kFileNotFound
                               : shell::kPathNotFound;
            return command;
        }
    }
    command.runsFile = verb == ShellVerb::Default && !url && isExecutableFile(target);
    if (command.runsFile) {
        command.argv.push_back(asArgument(target, target.find('/') == std::string::npos));
        for (auto& p : splitCommandLine(parameters)) command.argv.push_back(std::move(p));
        return command;
    }
    command.argv = shellProgram(verb == ShellVerb::Print ? ShellVerb::Print : ShellVerb::Open);
    if (command.argv.empty()) {
        command.code = shell::kNoAssociation;
        return command;
    }
    if (takesEndOfOptions(command.argv[0])) command.argv.push_back("--");
    command.argv.push_back(url ? target : asArgument(target, false));
    command.detached = verb == ShellVerb::Print;
    return command;
}

ShellResult shellExecute(ShellVerb verb, std::string_view file, std::string_view parameters) {
    ShellResult result;
    ShellCommand command = shellCommand(verb, file, parameters);
    if (command.code <= 32) {
        result.code = command.code;
        return result;
    }
    try {
        StartOptions options;
        options.detached = command.detached;
        result.process = startProcess(command.argv, options);
        result.code = shell::kStarted;
    } catch (const automation::AutomationError& e) {
        // A missing opener or print program means nothing is set up to handle the document.
        result.code = command.runsFile ? shellCodeFor(e) : shell::kNoAssociation;
    }
    return result;
}

}  // namespace kx::os
