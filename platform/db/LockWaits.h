#pragma once
// Waiting for a database that another connection holds locked, as a program at the top of a thread
// sets and observes it for the connections that libraries open on its behalf.
//
// A library sets its connections' time-outs itself (a save's write transaction allows its commands
// minutes), and wraps the driver's error for a lock that outlasted the wait in one of its own (a
// save's "the batch failed", with the number of a general failure). A program that promises its
// user a wait of its own sets a LockWaitLimit around the call; one that must tell a busy database
// from other failures compares lockedCommands() before and after the call, as it does timed-out
// commands (platform/ado/CommandTimeouts.h).
#include <cstdint>
#include <optional>

namespace kx::db {

// While alive, every connection of the embedded driver that this thread opens, takes from the pool
// or gives a command time-out waits at most `seconds` for a lock held by another connection (0: as
// long as the lock is held), in place of the wait its time-outs would give it. Scopes nest; each
// restores the limit before it. Below 0 is taken as 0.
class LockWaitLimit {
  public:
    explicit LockWaitLimit(int32_t seconds);
    ~LockWaitLimit();
    LockWaitLimit(const LockWaitLimit&) = delete;
    LockWaitLimit& operator=(const LockWaitLimit&) = delete;

    // The limit in force on this thread; nothing outside every scope.
    static std::optional<int32_t> current() noexcept;

  private:
    std::optional<int32_t> previous_;
};

// The number of commands on this thread, from its start, that failed for a locked database.
uint64_t lockedCommands() noexcept;

// Counts one such command; the embedded driver calls it for every locked-database error it raises.
void countLockedCommand() noexcept;

}  // namespace kx::db
