#pragma once
// TimeOutWatch: the libraries answer a query cut by its time limit as if it had found nothing (an
// empty result and no error; the reason goes only to kxdb.log). kx must not present such an answer
// as complete: it counts the commands of its thread that ran out of time around each library call
// and turns any into a failure with the time-out's number and a text saying what ran out of time.
#include <cstdint>
#include <string>
#include <utility>

#include "platform/ado/CommandTimeouts.h"
#include "platform/base/AutomationError.h"

namespace kx::apps {

class TimeOutWatch {
  public:
    static constexpr int32_t kTimedOut = static_cast<int32_t>(0x80040E31u);

    TimeOutWatch() : before_(kx::ado::timedOutCommands()) {}

    // fn(), then a failure when a command ran out of time meanwhile (also when fn raised, whose own
    // error may only be the consequence: an empty answer read as "no such user").
    template <class Fn>
    auto run(const std::string& whatRanOut, Fn&& fn) const {
        try {
            auto result = fn();
            check(whatRanOut);
            return result;
        } catch (const kx::automation::AutomationError&) {
            check(whatRanOut);
            throw;
        }
    }

    void check(const std::string& whatRanOut) const {
        if (kx::ado::timedOutCommands() != before_) throw kx::automation::AutomationError(kTimedOut, "kx", whatRanOut);
    }

  private:
    uint64_t before_;
};

}  // namespace kx::apps
