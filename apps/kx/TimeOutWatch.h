#pragma once
// TimeOutWatch: the libraries answer a query cut by its time limit as if it had found nothing (an
// empty result and no error; the reason goes only to kxdb.log). kx must not present such an answer
// as complete: it counts the commands of its thread that ran out of time around each library call
// and turns any into a failure with the time-out's number and a text saying what ran out of time.
//
// The same way it tells a database that another program held locked for the whole wait from other
// failures: the libraries wrap that error in their own ("the batch failed", a general failure), so
// a call that failed while a command of its thread met a locked database fails with the text the
// watch was given for that case.
#include <cstdint>
#include <string>
#include <utility>

#include "platform/ado/CommandTimeouts.h"
#include "platform/base/AutomationError.h"
#include "platform/db/LockWaits.h"

namespace kx::apps {

class TimeOutWatch {
  public:
    static constexpr int32_t kTimedOut = static_cast<int32_t>(0x80040E31u);
    // The number of a general failure, which a locked database has (as a server's deadlock victim).
    static constexpr int32_t kBusy = static_cast<int32_t>(0x80004005u);

    explicit TimeOutWatch(std::string whatWasLocked =
                              "The database is busy: another program holds it locked, and the wait for it ran out.")
        : before_(kx::ado::timedOutCommands()),
          lockedBefore_(kx::db::lockedCommands()),
          whatWasLocked_(std::move(whatWasLocked)) {}

    // fn(), then a failure when a command ran out of time meanwhile (also when fn raised, whose own
    // error may only be the consequence: an empty answer read as "no such user"); when fn raised
    // after a command met a locked database, the failure says the database is busy.
    template <class Fn>
    auto run(const std::string& whatRanOut, Fn&& fn) const {
        try {
            auto result = fn();
            check(whatRanOut);
            return result;
        } catch (const kx::automation::AutomationError&) {
            check(whatRanOut);
            if (kx::db::lockedCommands() != lockedBefore_)
                throw kx::automation::AutomationError(kBusy, "kx", whatWasLocked_);
            throw;
        }
    }

    void check(const std::string& whatRanOut) const {
        if (kx::ado::timedOutCommands() != before_) throw kx::automation::AutomationError(kTimedOut, "kx", whatRanOut);
    }

  private:
    uint64_t before_;
    uint64_t lockedBefore_;
    std::string whatWasLocked_;
};

}  // namespace kx::apps
