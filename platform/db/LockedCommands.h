#pragma once
// Commands refused because another connection held the database locked for the whole of their
// wait. Callers up the stack may wrap the driver's error in one of their own (a save's "the batch
// failed" with the number of a general failure), so a program at the top of a thread that must
// tell a busy database from other failures compares lockedCommands() before and after its call,
// as it does timed-out commands (platform/ado/CommandTimeouts.h).
#include <cstdint>

namespace kx::db {

// The number of commands on this thread, from its start, that failed for a locked database.
uint64_t lockedCommands() noexcept;

// Counts one such command; the embedded driver calls it for every locked-database error it raises.
void countLockedCommand() noexcept;

}  // namespace kx::db
