#include "platform/ado/CommandTimeouts.h"

#include "platform/ado/AdoConstants.h"
#include "platform/ado/AdoError.h"

namespace kx::ado {

namespace {

// ADO's default command time-out.
constexpr int32_t kStandardCommandTimeout = 30;

thread_local std::optional<int32_t> tDefault;
thread_local uint64_t tTimedOut = 0;

}  // namespace

DefaultCommandTimeout::DefaultCommandTimeout(int32_t seconds) : previous_(tDefault) {
    if (seconds < 0) raise(err::adErrInvalidArgument, "Connection");
    tDefault = seconds;
}

DefaultCommandTimeout::~DefaultCommandTimeout() {
    tDefault = previous_;
}

int32_t DefaultCommandTimeout::current() noexcept {
    return tDefault.value_or(kStandardCommandTimeout);
}

uint64_t timedOutCommands() noexcept {
    return tTimedOut;
}

void countTimedOutCommand() noexcept {
    ++tTimedOut;
}

}  // namespace kx::ado
