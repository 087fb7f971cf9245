#pragma once
// Time and the ESC key, injectable so that waits and cancel checks can be driven by tests.
//
// The clock and the ESC-key source in force for a thread are the ones a ScopedClock /
// ScopedEscKeySource installed on it, else the process-wide ones (the system clock and a source
// that never reports ESC, unless the program installed others with setProcess...).
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>

namespace kx::os {

class Clock {
  public:
    virtual ~Clock() = default;
    // Now as an automation date in local time (whole seconds, like the BASIC Now).
    virtual double now() = 0;
    // A steady counter in microseconds for measuring intervals.
    virtual std::int64_t steadyMicroseconds() = 0;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
};

class SystemClock : public Clock {
  public:
    double now() override;
    std::int64_t steadyMicroseconds() override;
    void sleep(std::chrono::milliseconds duration) override;
};

// A clock that moves only when told: sleep returns at once and advances the time by the duration.
class ManualClock : public Clock {
  public:
    explicit ManualClock(double start = 45000.0) : now_(start) {}
    double now() override;
    std::int64_t steadyMicroseconds() override;
    void sleep(std::chrono::milliseconds duration) override;
    void advance(std::chrono::milliseconds duration);
    // Total time spent in sleep calls.
    std::chrono::milliseconds slept() const;

  private:
    mutable std::mutex mutex_;
    double now_;
    std::int64_t micros_ = 0;
    std::chrono::milliseconds slept_{0};
};

Clock& clock();
void setProcessClock(Clock* clock);  // nullptr: the system clock

class ScopedClock {
  public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

  private:
    Clock* previous_;
};

// Shortcuts for the thread's clock.
double now();
void sleepFor(std::chrono::milliseconds duration);

// The ESC key as the original asynchronous key-state call reports it: true when ESC is down now or
// was pressed since the last call; the call consumes that note.
class EscKeySource {
  public:
    virtual ~EscKeySource() = default;
    virtual bool escPressed() = 0;
};

class NoEscKey : public EscKeySource {
  public:
    bool escPressed() override { return false; }
};

// Presses queued by a test, each reported once.
class QueuedEscKeys : public EscKeySource {
  public:
    void press(int times = 1);
    bool escPressed() override;
    int pending() const;

  private:
    mutable std::mutex mutex_;
    int pending_ = 0;
};

EscKeySource& escKeySource();
void setProcessEscKeySource(EscKeySource* source);  // nullptr: no ESC key

class ScopedEscKeySource {
  public:
    explicit ScopedEscKeySource(EscKeySource& source);
    ~ScopedEscKeySource();
    ScopedEscKeySource(const ScopedEscKeySource&) = delete;
    ScopedEscKeySource& operator=(const ScopedEscKeySource&) = delete;

  private:
    EscKeySource* previous_;
};

bool escPressed();

}  // namespace kx::os
