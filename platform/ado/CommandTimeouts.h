#pragma once
// The command time-out as a program at the top of a thread sets and observes it, for the
// connections that libraries open on its behalf and close again before they return.
//
// A library may answer a command cut by its time limit with an empty result and no error (the
// data layer's time-out fallback). A program that must not present such an answer as complete
// compares timedOutCommands() before and after the call: the count grows by every command of
// this thread that ran out of time, whoever opened its connection and whatever became of the error.
#include <cstdint>
#include <optional>

namespace kx::ado {

// While alive, connections created on this thread start with `seconds` as their CommandTimeout in
// place of the default 30 (0: no limit; below 0 raises adErrInvalidArgument). A connection whose
// owner sets CommandTimeout keeps the owner's value. Scopes nest; each restores the value before it.
class DefaultCommandTimeout {
  public:
    explicit DefaultCommandTimeout(int32_t seconds);
    ~DefaultCommandTimeout();
    DefaultCommandTimeout(const DefaultCommandTimeout&) = delete;
    DefaultCommandTimeout& operator=(const DefaultCommandTimeout&) = delete;

    // The CommandTimeout a connection created now starts with.
    static int32_t current() noexcept;

  private:
    std::optional<int32_t> previous_;
};

// The number of commands on this thread, from its start, that failed because their time limit
// was reached (error 0x80040E31).
uint64_t timedOutCommands() noexcept;

// Counts one such command; a connection's Errors collection calls it for every time-out it records.
void countTimedOutCommand() noexcept;

}  // namespace kx::ado
