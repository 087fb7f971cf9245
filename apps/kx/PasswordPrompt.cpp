#include "apps/kx/PasswordPrompt.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kx::apps {

namespace {

// The terminal's settings before echo was turned off, for the signal handler to put back, and the
// ones with echo off, for it to turn off again when kx goes on after a stop.
struct termios gSaved;
struct termios gSilent;
volatile sig_atomic_t gEchoOff = 0;
volatile sig_atomic_t gPrompted = 0;  // the prompt is on the screen, the cursor after it
// The prompt, for the handler to ask again after a stop (cut short if it is longer).
char gPrompt[256];
size_t gPromptLength = 0;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

void writeAll(const char* text, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

extern "C" void restoreAndRaise(int signal);

void install(int signal) {
    struct sigaction handler {};
    handler.sa_handler = restoreAndRaise;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;  // the read of the answer goes on after a stop
    ::sigaction(signal, &handler, nullptr);
}

extern "C" void restoreAndRaise(int signal) {
    const int savedErrno = errno;
    if (gEchoOff) ::tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
    // The line of the prompt is ended, so that the shell's prompt or message starts on a line of its own.
    if (gPrompted) writeAll("\n", 1);
    ::signal(signal, SIG_DFL);
    if (signal != SIGTSTP) {
        ::raise(signal);  // delivered, with its default action, once the handler returns
        errno = savedErrno;
        return;
    }
    // Ctrl-Z: kx stops here, with the terminal as it was; when it is continued (fg), echo goes off
    // again and the prompt is asked anew, so that what is typed next is still not shown.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP);
    install(SIGTSTP);
    if (gEchoOff) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSilent);
    if (gPrompted) writeAll(gPrompt, gPromptLength);
    errno = savedErrno;
}

}  // namespace

PasswordAnswer promptPassword(const std::string& prompt) {
    using Kind = PasswordAnswer::Kind;
    if (!::isatty(STDIN_FILENO)) return {Kind::NoTerminal, {}};

    gPromptLength = std::min(prompt.size(), sizeof gPrompt);
    std::memcpy(gPrompt, prompt.data(), gPromptLength);
    struct sigaction previous[sizeof kSignals / sizeof kSignals[0]];
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        ::sigaction(kSignals[i], nullptr, &previous[i]);
        install(kSignals[i]);
    }
    if (::tcgetattr(STDIN_FILENO, &gSaved) == 0) {
        gSilent = gSaved;
        gSilent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        gSilent.c_lflag |= ECHONL;
        gEchoOff = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSilent) == 0;
    }

    if (!gEchoOff) {
        // A terminal that keeps echoing would show the password: ask nothing.
        for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
        return {Kind::EchoStaysOn, {}};
    }
    // Asked only now that echo is off: an answer typed at once is neither shown nor discarded.
    // Marked before it is written: a Ctrl-C that comes as soon as the prompt shows still ends its line.
    gPrompted = 1;
    std::fprintf(stderr, "%s", prompt.c_str());
    std::fflush(stderr);
    std::string line;
    int c;
    for (;;) {
        c = std::fgetc(stdin);
        if (c == EOF && std::ferror(stdin) && errno == EINTR) {
            std::clearerr(stdin);  // a signal that did not end kx: the answer goes on
            continue;
        }
        if (c == EOF || c == '\n') break;
        line += static_cast<char>(c);
    }
    // Ctrl-D ends the answer without a line break, which the terminal does not echo: kx writes it.
    if (c == EOF) std::fputc('\n', stderr);
    gPrompted = 0;

    ::tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
    gEchoOff = 0;
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
    // Ctrl-D at the start of the answer: the user gave no password (an empty one is --password '').
    if (c == EOF && line.empty()) return {Kind::EndedEmpty, {}};
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return {Kind::Typed, line};
}

}  // namespace kx::apps
