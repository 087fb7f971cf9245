#pragma once
// PasswordPrompt: asks for a password at the terminal, as psql and ssh do: the prompt goes to
// stderr, the answer is read from stdin with echo off, and the terminal's settings are restored
// afterwards, also when the user breaks off with Ctrl-C. The prompt's line is always ended: by the
// Enter typed, or by kx at Ctrl-D and at a signal that ends or stops kx. After a stop (Ctrl-Z, then
// fg) echo goes off again and the prompt is asked anew.
#include <optional>
#include <string>

namespace kx::apps {

// The line typed after `prompt` (without its line break); nothing when stdin is not a terminal, so
// a program that runs kx unattended never waits for an answer, when echo cannot be turned off, or
// when the answer ended (Ctrl-D) before anything was typed.
std::optional<std::string> promptPassword(const std::string& prompt);

}  // namespace kx::apps
