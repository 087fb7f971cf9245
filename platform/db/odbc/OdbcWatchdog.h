#pragma once
// Enforces a command time-out on drivers that do not honour SQL_ATTR_QUERY_TIMEOUT: a watcher
// thread calls SQLCancel on a statement whose time ran out. ODBC allows SQLCancel from another
// thread on a statement that is busy in a synchronous call; the busy call then fails (HY008 or
// the driver's own error), and the statement's owner reports the time-out instead.
//
// The thread starts with the first arm() and ends with the watchdog. Several statements may be
// armed at once (a reader and a write on the same connection).
#include <sql.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace kx::db::odbc {

class OdbcWatchdog {
  public:
    using Clock = std::chrono::steady_clock;

    OdbcWatchdog() = default;
    OdbcWatchdog(const OdbcWatchdog&) = delete;
    OdbcWatchdog& operator=(const OdbcWatchdog&) = delete;
    ~OdbcWatchdog();

    // Cancels `statement` once `seconds` have passed, unless it is disarmed first. Returns the
    // ticket for disarm().
    uint64_t arm(SQLHSTMT statement, int seconds);
    // True when the time ran out for this ticket. Returns only after a cancel in progress ended,
    // so the statement may be freed afterwards.
    bool disarm(uint64_t ticket);
    // True when the time of this ticket ran out (it stays armed-or-fired until disarmed).
    bool fired(uint64_t ticket) const;
    // Disarms every ticket (the connection closes and frees its statements).
    void disarmAll();

  private:
    struct Entry {
        uint64_t ticket;
        SQLHSTMT statement;
        Clock::time_point deadline;
        bool fired;
    };
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Entry> entries_;
    uint64_t nextTicket_ = 1;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace kx::db::odbc
