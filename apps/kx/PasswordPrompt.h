#pragma once
// PasswordPrompt: asks for a password at the terminal, as psql and ssh do: the prompt goes to
// stderr, the answer is read from stdin with echo off, and the terminal's settings are restored
// afterwards, also when the user breaks off with Ctrl-C.
#include <optional>
#include <string>

namespace kx::apps {

// The line typed after `prompt` (without its line break); nothing when stdin is not a terminal, so
// a program that runs kx unattended never waits for an answer, or when echo cannot be turned off.
std::optional<std::string> promptPassword(const std::string& prompt);

}  // namespace kx::apps
