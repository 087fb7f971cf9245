#pragma once
// Idle connections kept for the next open of the same database: a bounded set per key (the
// database a connection string names), the most recently returned first, each closed once it has
// been idle longer than the pool's idle time.
//
// The pool only keeps what it is given: whether a connection is clean enough to be given back, and
// whether an idle one may still be used, its driver decides (give / take's accept). A connection
// the pool lets go (over the bound, idle too long, refused by accept) is destroyed outside the
// pool's lock, on the thread that caused it or on the pool's own sweeping thread; T's destructor
// closes it and must be safe on any thread.
//
// Thread-safe. The sweeping thread starts with the first connection given back and stops when the
// pool is destroyed or stopSweeping is called (before a fork); tests drive the idle time through
// closeIdle(now) instead.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kx::db {

template <class T>
class IdlePool {
  public:
    using Clock = std::chrono::steady_clock;

    IdlePool(size_t maxPerKey, size_t maxTotal, Clock::duration idleTime)
        : maxPerKey_(maxPerKey), maxTotal_(maxTotal), idleTime_(idleTime) {}
    ~IdlePool() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (sweeper_.joinable()) sweeper_.join();
        std::map<std::string, std::deque<Entry>> dropped;
        {
            std::lock_guard<std::mutex> guard(lock_);
            dropped.swap(idle_);
            total_ = 0;
        }
    }
    IdlePool(const IdlePool&) = delete;
    IdlePool& operator=(const IdlePool&) = delete;

    // An idle connection of key, or nullptr. Connections accept refuses are closed. Among those it
    // takes, one that `prefer` likes comes first (the most recently returned of them), else, unless
    // preferredOnly, the most recently returned one.
    template <class Accept, class Prefer>
    std::shared_ptr<T> take(const std::string& key, Accept accept, Prefer prefer, bool preferredOnly = false) {
        std::vector<std::shared_ptr<T>> refused;
        std::shared_ptr<T> found;
        {
            std::lock_guard<std::mutex> guard(lock_);
            auto it = idle_.find(key);
            if (it == idle_.end()) return nullptr;
            std::deque<Entry>& list = it->second;
            for (size_t i = 0; i < list.size();) {
                if (!accept(*list[i].item)) {
                    refused.push_back(std::move(list[i].item));
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                    --total_;
                    continue;
                }
                ++i;
            }
            size_t pick = list.size();
            for (size_t i = 0; i < list.size() && pick == list.size(); ++i)
                if (prefer(*list[i].item)) pick = i;
            if (pick == list.size() && !list.empty() && !preferredOnly) pick = 0;
            if (pick < list.size()) {
                found = std::move(list[pick].item);
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(pick));
                --total_;
            }
            if (list.empty()) idle_.erase(it);
        }
        return found;  // `refused` is closed here, outside the lock
    }

    // Keeps a connection for the next take of key. Over the bounds the least recently returned
    // connection (of the key, else of any key) is closed.
    void give(const std::string& key, std::shared_ptr<T> item, Clock::time_point now = Clock::now()) {
        std::vector<std::shared_ptr<T>> dropped;
        bool wake = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (maxPerKey_ == 0 || maxTotal_ == 0 || stopping_) {
                dropped.push_back(std::move(item));
                return;
            }
            // The sweeper waits for the oldest connection's time; it needs waking only when it
            // waits for none (a connection given back later never expires first).
            wake = sweeperIdle_;
            std::deque<Entry>& list = idle_[key];
            list.push_front(Entry{std::move(item), now});
            ++total_;
            if (list.size() > maxPerKey_) {
                dropped.push_back(std::move(list.back().item));
                list.pop_back();
                --total_;
            }
            while (total_ > maxTotal_) dropOldest(dropped);
            if (!sweeper_.joinable()) sweeper_ = std::thread([this] { sweep(); });
        }
        if (wake) wake_.notify_all();
    }

    // Closes every connection idle since before now - idle time; returns how many.
    size_t closeIdle(Clock::time_point now) {
        std::vector<std::shared_ptr<T>> dropped;
        {
            std::lock_guard<std::mutex> guard(lock_);
            expire(now, dropped);
        }
        return dropped.size();
    }

    // Closes every idle connection that `which` picks; returns how many.
    template <class Which>
    size_t closeIf(Which which) {
        std::vector<std::shared_ptr<T>> dropped;
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (auto it = idle_.begin(); it != idle_.end();) {
                std::deque<Entry>& list = it->second;
                for (size_t i = 0; i < list.size();) {
                    if (which(*list[i].item)) {
                        dropped.push_back(std::move(list[i].item));
                        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                        --total_;
                    } else {
                        ++i;
                    }
                }
                it = list.empty() ? idle_.erase(it) : std::next(it);
            }
        }
        return dropped.size();  // closed here, outside the lock
    }

    // Closes every idle connection of key (all keys when empty).
    void clear(const std::string& key = {}) {
        std::map<std::string, std::deque<Entry>> dropped;
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = idle_.begin(); it != idle_.end();) {
            if (key.empty() || it->first == key) {
                total_ -= it->second.size();
                dropped[it->first].swap(it->second);
                it = idle_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Ends the sweeping thread and waits for it; the next give starts it again. Called before a
    // fork: a thread of the pool that holds a lock (of the allocator, say) when the process forks
    // would leave the child's copy of that lock held forever.
    void stopSweeping() {
        std::thread sweeper;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!sweeper_.joinable()) return;
            pausing_ = true;
            sweeper = std::move(sweeper_);
        }
        wake_.notify_all();
        sweeper.join();
        std::lock_guard<std::mutex> guard(lock_);
        pausing_ = false;
    }

    size_t idle(const std::string& key) const {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = idle_.find(key);
        return it == idle_.end() ? 0 : it->second.size();
    }
    size_t idle() const {
        std::lock_guard<std::mutex> guard(lock_);
        return total_;
    }

  private:
    struct Entry {
        std::shared_ptr<T> item;
        Clock::time_point since;
    };

    void dropOldest(std::vector<std::shared_ptr<T>>& dropped) {
        auto oldest = idle_.end();
        for (auto it = idle_.begin(); it != idle_.end(); ++it)
            if (!it->second.empty() && (oldest == idle_.end() || it->second.back().since < oldest->second.back().since))
                oldest = it;
        if (oldest == idle_.end()) return;
        dropped.push_back(std::move(oldest->second.back().item));
        oldest->second.pop_back();
        --total_;
        if (oldest->second.empty()) idle_.erase(oldest);
    }

    void expire(Clock::time_point now, std::vector<std::shared_ptr<T>>& dropped) {
        for (auto it = idle_.begin(); it != idle_.end();) {
            std::deque<Entry>& list = it->second;
            while (!list.empty() && now - list.back().since >= idleTime_) {
                dropped.push_back(std::move(list.back().item));
                list.pop_back();
                --total_;
            }
            it = list.empty() ? idle_.erase(it) : std::next(it);
        }
    }

    // The sweeping thread: wakes when the oldest idle connection's time is up.
    void sweep() {
        std::unique_lock<std::mutex> guard(lock_);
        while (!stopping_ && !pausing_) {
            Clock::time_point next = Clock::time_point::max();
            for (const auto& [key, list] : idle_)
                if (!list.empty() && list.back().since + idleTime_ < next) next = list.back().since + idleTime_;
            if (next == Clock::time_point::max()) {
                sweeperIdle_ = true;
                wake_.wait(guard);
                sweeperIdle_ = false;
            } else {
                wake_.wait_until(guard, next);
            }
            if (stopping_ || pausing_) break;
            std::vector<std::shared_ptr<T>> dropped;
            expire(Clock::now(), dropped);
            guard.unlock();
            dropped.clear();
            guard.lock();
        }
    }

    const size_t maxPerKey_, maxTotal_;
    const Clock::duration idleTime_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::map<std::string, std::deque<Entry>> idle_;
    size_t total_ = 0;
    bool stopping_ = false;
    bool pausing_ = false;  // stopSweeping waits for the sweeper to end
    bool sweeperIdle_ = false;  // the sweeper waits without a time (no connection was idle)
    std::thread sweeper_;
};

}  // namespace kx::db
