#pragma once
// The clock of the command time-out, and the end of the running command's time as the driver's
// functions see it.
#include <time.h>

#include <chrono>
#include <optional>

namespace kx::db::sqlite {

// The command time-out counts the engine's time in seconds, summed over the steps of a command. A
// coarse clock (ticks of a few milliseconds, read without asking the hardware) is exact enough for
// that: a step shorter than a tick counts a whole tick or nothing, as often as its length makes
// likely, so the sum comes out right on average. A precise reading costs several times as much,
// twice per step, which a batch of thousands of one-row statements would feel.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<Clock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept {
        timespec ts;
        ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
        return time_point(duration(static_cast<rep>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec));
    }
};

// While alive, the functions of the driver that run on this thread stop at `at` (no limit when
// unset): a single call of one of them can take longer than the engine's own progress check
// looks, so each long loop asks passed() as it goes and fails the call with the time-out. Scopes
// nest (a statement run inside a function's call keeps the outer command's end).
class CommandDeadline {
  public:
    explicit CommandDeadline(std::optional<Clock::time_point> at);
    ~CommandDeadline();
    CommandDeadline(const CommandDeadline&) = delete;
    CommandDeadline& operator=(const CommandDeadline&) = delete;

    static bool passed();

  private:
    std::optional<Clock::time_point> previous_;
};

}  // namespace kx::db::sqlite
