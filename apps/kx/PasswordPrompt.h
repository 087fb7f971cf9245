#pragma once
// PasswordPrompt: asks for a password at the terminal, as psql and ssh do: the prompt goes to
// stderr, the answer is read from stdin with echo off, and the terminal's settings are restored
// afterwards, also when the user breaks off with Ctrl-C. The prompt's line is always ended: by the
// Enter typed, or by kx at Ctrl-D and at a signal that ends or stops kx. After a stop (Ctrl-Z, then
// fg) echo goes off again and the prompt is asked anew.
#include <string>

namespace kx::apps {

// What came of asking for a password: the one typed, or why there is none.
struct PasswordAnswer {
    enum class Kind {
        Typed,        // `password` holds the line typed after the prompt (without its line break)
        NoTerminal,   // stdin is not a terminal: nothing is asked, so a program that runs kx
                      // unattended never waits for an answer
        EchoStaysOn,  // the terminal's echo could not be turned off: nothing is asked, since the
                      // answer would be shown
        EndedEmpty,   // the answer ended (Ctrl-D) before anything was typed
    };
    Kind kind = Kind::Typed;
    std::string password;
};

PasswordAnswer promptPassword(const std::string& prompt);

}  // namespace kx::apps
