#include "support/CallInChild.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "platform/base/AutomationError.h"

namespace kx::test {

namespace {

void writeAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

std::optional<std::string> callInChild(const std::function<std::string()>& call, std::chrono::seconds limit) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    std::fflush(nullptr);  // buffered output would otherwise be written by the child as well
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(pipeFds[0]);
        // The watchdog: the default action of SIGALRM ends the process.
        ::signal(SIGALRM, SIG_DFL);
        ::alarm(static_cast<unsigned>(limit.count()));
        std::string text;
        try {
            text = call();
        } catch (const kx::automation::AutomationError& e) {
            text = "error " + std::to_string(e.number()) + ": " + e.description();
        } catch (const std::exception& e) {
            text = std::string("exception: ") + e.what();
        }
        writeAll(pipeFds[1], text);
        std::fflush(nullptr);
        ::_exit(0);  // no exit handlers: they belong to the parent
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

std::optional<std::string> errorInChild(const std::function<void()>& call, std::chrono::seconds limit) {
    return callInChild(
        [&] {
            call();
            return std::string("returned");
        },
        limit);
}

}  // namespace kx::test
