#include "platform/os/Clock.h"

#include <atomic>
#include <ctime>
#include <thread>

#include "platform/base/DateSerial.h"
#include "platform/text/DateText.h"

namespace kx::os {

namespace {

thread_local Clock* tlClock = nullptr;
thread_local EscKeySource* tlEsc = nullptr;
std::atomic<Clock*> processClock{nullptr};
std::atomic<EscKeySource*> processEsc{nullptr};

SystemClock& systemClock() {
    static SystemClock c;
    return c;
}

NoEscKey& noEscKey() {
    static NoEscKey k;
    return k;
}

// Dates written without a year take the year of the thread's clock, so that a program (or test)
// that puts in a clock of its own reads "18.12." in that clock's year.
int yearOfClock() {
    return automation::splitDate(clock().now()).year;
}
[[maybe_unused]] const bool yearSourceNamed = (text::setCurrentYearSource(&yearOfClock), true);

}  // namespace

double SystemClock::now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return automation::combineDateTime(automation::dateSerial(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                                       automation::timeSerial(tm.tm_hour, tm.tm_min, tm.tm_sec));
}

std::int64_t SystemClock::steadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SystemClock::sleep(std::chrono::milliseconds duration) {
    if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

double ManualClock::now() {
    std::lock_guard lock(mutex_);
    return now_;
}

std::int64_t ManualClock::steadyMicroseconds() {
    std::lock_guard lock(mutex_);
    return micros_;
}

void ManualClock::sleep(std::chrono::milliseconds duration) {
    advance(duration);
    std::lock_guard lock(mutex_);
    slept_ += duration;
}

void ManualClock::advance(std::chrono::milliseconds duration) {
    std::lock_guard lock(mutex_);
    micros_ += duration.count() * 1000;
    now_ += static_cast<double>(duration.count()) / 86'400'000.0;
}

std::chrono::milliseconds ManualClock::slept() const {
    std::lock_guard lock(mutex_);
    return slept_;
}

Clock& clock() {
    if (tlClock) return *tlClock;
    if (Clock* c = processClock.load()) return *c;
    return systemClock();
}

void setProcessClock(Clock* clock) {
    processClock.store(clock);
}

ScopedClock::ScopedClock(Clock& clock) : previous_(tlClock) {
    tlClock = &clock;
}
ScopedClock::~ScopedClock() {
    tlClock = previous_;
}

double now() {
    return clock().now();
}
void sleepFor(std::chrono::milliseconds duration) {
    clock().sleep(duration);
}

void QueuedEscKeys::press(int times) {
    std::lock_guard lock(mutex_);
    pending_ += times;
}

bool QueuedEscKeys::escPressed() {
    std::lock_guard lock(mutex_);
    if (pending_ == 0) return false;
    --pending_;
    return true;
}

int QueuedEscKeys::pending() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

EscKeySource& escKeySource() {
    if (tlEsc) return *tlEsc;
    if (EscKeySource* s = processEsc.load()) return *s;
    return noEscKey();
}

void setProcessEscKeySource(EscKeySource* source) {
    processEsc.store(source);
}

ScopedEscKeySource::ScopedEscKeySource(EscKeySource& source) : previous_(tlEsc) {
    tlEsc = &source;
}
ScopedEscKeySource::~ScopedEscKeySource() {
    tlEsc = previous_;
}

bool escPressed() {
    return escKeySource().escPressed();
}

}  // namespace kx::os
