/*
 * Keeps the armed entries in a vector under one mutex. A single watcher thread, started by the
 * first arm(), sleeps until the earliest unfired deadline and then cancels each statement whose
 * deadline has passed, marking its entry as fired. An entry stays until disarm() or disarmAll()
 * removes it, so its fired state can still be read afterwards. Every change notifies the condition
 * variable so that the watcher works out its wait again.
 */
#include "platform/db/odbc/OdbcWatchdog.h"

#include <sqlext.h>

#include <algorithm>

namespace kx::db::odbc {

OdbcWatchdog::~OdbcWatchdog() {
    {
        std::lock_guard lock(mutex_);
        // stop_ is set under the mutex so that the watcher cannot miss the notify between checking
        // it and waiting.
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

uint64_t OdbcWatchdog::arm(SQLHSTMT statement, int seconds) {
    std::lock_guard lock(mutex_);
    const uint64_t ticket = nextTicket_++;
    entries_.push_back({ticket, statement, Clock::now() + std::chrono::seconds(seconds), false});
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_all();
    return ticket;
}

bool OdbcWatchdog::disarm(uint64_t ticket) {
    // The watcher holds the mutex while it cancels, so taking it here waits for that to end.
    std::lock_guard lock(mutex_);
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.ticket == ticket; });
    if (it == entries_.end()) return false;
    const bool fired = it->fired;
    entries_.erase(it);
    wake_.notify_all();
    return fired;
}

bool OdbcWatchdog::fired(uint64_t ticket) const {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
        if (e.ticket == ticket) return e.fired;
    return false;
}

void OdbcWatchdog::disarmAll() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    wake_.notify_all();
}

void OdbcWatchdog::run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        const Entry* next = nullptr;
        for (const Entry& e : entries_)
            if (!e.fired && (next == nullptr || e.deadline < next->deadline)) next = &e;
        if (next == nullptr) {
            wake_.wait(lock);
            continue;
        }
        const Clock::time_point deadline = next->deadline;
        if (Clock::now() < deadline) {
            // A wake-up before the deadline, for example after an arm or a disarm, leads back to a
            // fresh search for the earliest entry.
            wake_.wait_until(lock, deadline);
            continue;  // entries may have changed meanwhile: look again
        }
        for (Entry& e : entries_) {
            if (!e.fired && e.deadline <= Clock::now()) {
                e.fired = true;
                // The cancel runs while the mutex is held, which is why disarm() blocks until it
                // ends.
                SQLCancel(e.statement);
            }
        }
    }
}

}  // namespace kx::db::odbc
