#include "platform/db/LockWaits.h"

namespace kx::db {

namespace {

thread_local std::optional<int32_t> tLimit;
thread_local uint64_t tLocked = 0;

}  // namespace

LockWaitLimit::LockWaitLimit(int32_t seconds) : previous_(tLimit) {
    tLimit = seconds < 0 ? 0 : seconds;
}

LockWaitLimit::~LockWaitLimit() {
    tLimit = previous_;
}

std::optional<int32_t> LockWaitLimit::current() noexcept {
    return tLimit;
}

uint64_t lockedCommands() noexcept {
    return tLocked;
}

void countLockedCommand() noexcept {
    ++tLocked;
}

}  // namespace kx::db
