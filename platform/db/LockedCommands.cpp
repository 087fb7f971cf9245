#include "platform/db/LockedCommands.h"

namespace kx::db {

namespace {

thread_local uint64_t tLocked = 0;

}  // namespace

uint64_t lockedCommands() noexcept {
    return tLocked;
}

void countLockedCommand() noexcept {
    ++tLocked;
}

}  // namespace kx::db
