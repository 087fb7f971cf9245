#include "platform/db/LockWaits.h"

namespace kx::db {

namespace {

thread_local std::optional<int32_t> tLimit;
thread_local std::optional<LockWaitLimit::Clock::time_point> tDeadline;  // none under a limit of 0
thread_local uint64_t tLocked = 0;

}  // namespace

LockWaitLimit::LockWaitLimit(int32_t seconds) : previous_(tLimit), previousDeadline_(tDeadline) {
    tLimit = seconds < 0 ? 0 : seconds;
    tDeadline.reset();
    if (*tLimit > 0) tDeadline = Clock::now() + std::chrono::seconds(*tLimit);
}

LockWaitLimit::~LockWaitLimit() {
    tLimit = previous_;
    tDeadline = previousDeadline_;
}

std::optional<int32_t> LockWaitLimit::current() noexcept {
    return tLimit;
}

std::optional<LockWaitLimit::Clock::time_point> LockWaitLimit::deadline() noexcept {
    return tDeadline;
}

bool LockWaitLimit::over() noexcept {
    return tDeadline && Clock::now() >= *tDeadline;
}

uint64_t lockedCommands() noexcept {
    return tLocked;
}

void countLockedCommand() noexcept {
    ++tLocked;
}

}  // namespace kx::db
