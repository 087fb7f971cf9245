#include "support/Processes.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace kx::test {

std::vector<int> runInProcesses(int count, const std::function<int(int)>& work) {
    std::fflush(nullptr);  // buffered output would otherwise be written once per child as well
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            int rc = 99;
            try {
                rc = work(i);
            } catch (...) {
            }
            std::fflush(nullptr);
            ::_exit(rc);  // no exit handlers: they belong to the parent
        }
        children.push_back(pid);
    }
    std::vector<int> codes;
    for (pid_t pid : children) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    return codes;
}

bool killedWhileWriting(std::size_t bytes, const std::function<void()>& write) {
    const std::vector<int> codes = runInProcesses(1, [&](int) {
        // A write past the limit raises SIGXFSZ; its handler ends the process as kill -9 would,
        // with no clean-up of any kind.
        std::signal(SIGXFSZ, [](int) { ::kill(::getpid(), SIGKILL); });
        const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 98;
        write();
        return 0;
    });
    return codes.front() == 128 + SIGKILL;
}

namespace {

long positiveSetting(const char* name) {
    const char* s = std::getenv(name);
    const long value = s ? std::strtol(s, nullptr, 10) : 0;
    return value > 0 ? value : 0;
}

}  // namespace

std::chrono::milliseconds stressDuration(std::chrono::milliseconds normal) {
    const long seconds = positiveSetting("KX_STRESS_SECONDS");
    return seconds ? std::chrono::seconds(seconds) : normal;
}

int stressProcesses(int normal) {
    const long n = positiveSetting("KX_STRESS_PROCESSES");
    return n ? static_cast<int>(std::min(n, 64L)) : normal;
}

}  // namespace kx::test
