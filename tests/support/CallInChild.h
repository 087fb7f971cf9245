#pragma once
// A call that might wait for ever (an open of a FIFO nobody serves, for one), run so that a
// regression fails its test instead of holding the whole run up: the call runs in a child process
// (fork) that a watchdog ends when it has not returned in time. The child shares nothing with the
// test but files and the text it hands back, so the call's outcome is told as a text the test
// checks, and what it did to files is looked at afterwards.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace kx::test {

// Runs `call` in a child process and returns the text it returned; a call that raised gives
// "error N: description" for an automation error and "exception: what" for any other. Nothing when
// the call had not returned after `limit` (the child is then ended), or the child died otherwise.
std::optional<std::string> callInChild(const std::function<std::string()>& call,
                                       std::chrono::seconds limit = std::chrono::seconds(30));

// Runs `call` in a child as above and returns the automation error it raised as "error N: description",
// "returned" when it raised none, and nothing when it never returned.
std::optional<std::string> errorInChild(const std::function<void()>& call,
                                        std::chrono::seconds limit = std::chrono::seconds(30));

}  // namespace kx::test
