#include "apps/kx/PasswordPrompt.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace kx::apps {

namespace {

// The terminal's settings before echo was turned off, for the signal handler to put back.
struct termios gSaved;
volatile sig_atomic_t gEchoOff = 0;
volatile sig_atomic_t gPrompted = 0;  // the prompt is on the screen, the cursor after it

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

extern "C" void restoreAndRaise(int signal) {
    if (gEchoOff) ::tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
    // The line of the prompt is ended, so that the shell's prompt or message starts on a line of its own.
    if (gPrompted && ::write(STDERR_FILENO, "\n", 1) < 0) {
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

std::optional<std::string> promptPassword(const std::string& prompt) {
    if (!::isatty(STDIN_FILENO)) return std::nullopt;

    struct sigaction handler {}, previous[sizeof kSignals / sizeof kSignals[0]];
    handler.sa_handler = restoreAndRaise;
    sigemptyset(&handler.sa_mask);
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) ::sigaction(kSignals[i], &handler, &previous[i]);
    if (::tcgetattr(STDIN_FILENO, &gSaved) == 0) {
        struct termios silent = gSaved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        silent.c_lflag |= ECHONL;
        gEchoOff = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent) == 0;
    }

    if (!gEchoOff) {
        // A terminal that keeps echoing would show the password: ask nothing.
        for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
        return std::nullopt;
    }
    // Asked only now that echo is off: an answer typed at once is neither shown nor discarded.
    // Marked before it is written: a Ctrl-C that comes as soon as the prompt shows still ends its line.
    gPrompted = 1;
    std::fprintf(stderr, "%s", prompt.c_str());
    std::fflush(stderr);
    std::string line;
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') line += static_cast<char>(c);
    // Ctrl-D ends the answer without a line break, which the terminal does not echo: kx writes it.
    if (c == EOF) std::fputc('\n', stderr);
    gPrompted = 0;

    ::tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
    gEchoOff = 0;
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
    // Ctrl-D at the start of the answer: the user gave no password (an empty one is --password '').
    if (c == EOF && line.empty()) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace kx::apps
