#pragma once
// Waiting for a database that another connection holds locked, as a program at the top of a thread
// sets and observes it for the connections that libraries open on its behalf.
//
// A library sets its connections' time-outs itself (a save's write transaction allows its commands
// minutes), tries a query again after a locked database, and wraps the driver's error for a lock
// that outlasted the wait in one of its own (a save's "the batch failed", with the number of a
// general failure). A program that promises its user a wait of its own sets a LockWaitLimit around
// the call; one that must tell a busy database from other failures compares lockedCommands()
// before and after the call, as it does timed-out commands (platform/ado/CommandTimeouts.h).
#include <chrono>
#include <cstdint>
#include <optional>

namespace kx::db {

// While alive, the limit is one deadline for every wait for a lock held by another connection that
// a connection of the embedded driver makes on this thread, `seconds` from the scope's start:
// however many waits the call makes (opening the database, reading its schema, reading, writing)
// and however often a library tries again, none goes on past that deadline, in place of the wait
// the connection's own time-outs would give it. 0: as long as the lock is held. Scopes nest; an
// inner scope sets a deadline of its own, and each restores the one before it. Below 0 is taken
// as 0.
class LockWaitLimit {
  public:
    using Clock = std::chrono::steady_clock;

    explicit LockWaitLimit(int32_t seconds);
    ~LockWaitLimit();
    LockWaitLimit(const LockWaitLimit&) = delete;
    LockWaitLimit& operator=(const LockWaitLimit&) = delete;

    // The limit in force on this thread, in seconds; nothing outside every scope.
    static std::optional<int32_t> current() noexcept;
    // The deadline in force on this thread; nothing outside every scope and under a limit of 0.
    static std::optional<Clock::time_point> deadline() noexcept;
    // Whether the deadline in force has passed: a lock still held is not waited for again.
    static bool over() noexcept;

  private:
    std::optional<int32_t> previous_;
    std::optional<Clock::time_point> previousDeadline_;
};

// The number of commands on this thread, from its start, that failed for a locked database.
uint64_t lockedCommands() noexcept;

// Counts one such command; the embedded driver calls it for every locked-database error it raises.
void countLockedCommand() noexcept;

}  // namespace kx::db
