#include "platform/errorkit/ErrorKit.h"

#include <atomic>
#include <new>

namespace kx::errorkit {

namespace {

constexpr size_t kKeptReports = 1000;

thread_local Policy* tlPolicy = nullptr;
std::atomic<Policy*> processPolicy{nullptr};

struct Record {
    std::mutex mutex;
    std::deque<ErrorReport> reports;
};

Record& record() {
    static Record r;
    return r;
}

DefaultPolicy& defaultPolicy() {
    static DefaultPolicy p;
    return p;
}

}  // namespace

int DefaultPolicy::answer(const ErrorReport& report) {
    auto& r = record();
    std::lock_guard lock(r.mutex);
    r.reports.push_back(report);
    r.reports.back().answer = answer::Leave;
    if (r.reports.size() > kKeptReports) r.reports.pop_front();
    return answer::Leave;
}

int ScriptedPolicy::answer(const ErrorReport& report) {
    int a = fallback_;
    if (!answers_.empty()) {
        a = answers_.front();
        answers_.pop_front();
    }
    reports_.push_back(report);
    reports_.back().answer = a;
    return a;
}

Policy& policy() {
    if (tlPolicy) return *tlPolicy;
    if (Policy* p = processPolicy.load()) return *p;
    return defaultPolicy();
}

void setProcessPolicy(Policy* p) {
    processPolicy.store(p);
}

ScopedPolicy::ScopedPolicy(Policy& p) : previous_(tlPolicy) {
    tlPolicy = &p;
}
ScopedPolicy::~ScopedPolicy() {
    tlPolicy = previous_;
}

int report(std::string_view label, std::string_view source, const automation::AutomationError& error,
           int attempt) {
    ErrorReport r;
    r.label = label;
    r.source = source;
    r.number = error.number();
    r.description = error.description();
    r.errorSource = error.source();
    r.attempt = attempt;
    try {
        return policy().answer(r);
    } catch (...) {
        // A failing policy must not turn a handled error into an unhandled one.
        return answer::Leave;
    }
}

std::vector<ErrorReport> recordedReports() {
    auto& r = record();
    std::lock_guard lock(r.mutex);
    return {r.reports.begin(), r.reports.end()};
}

void clearRecordedReports() {
    auto& r = record();
    std::lock_guard lock(r.mutex);
    r.reports.clear();
}

automation::AutomationError asAutomationError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const automation::AutomationError& e) {
        return e;
    } catch (const std::bad_alloc&) {
        return automation::AutomationError::runtime(7);
    } catch (const std::exception& e) {
        return automation::AutomationError(51, {}, e.what());
    } catch (...) {
        return automation::AutomationError(51, {}, "Internal error");
    }
}

bool Guard::operator()(const std::function<void()>& statement) {
    if (left_) return false;
    for (int attempt = 1;; ++attempt) {
        try {
            statement();
            return true;
        } catch (...) {
            automation::AutomationError error = asAutomationError(std::current_exception());
            int a = report(label_, source_, error, attempt);
            if (a == answer::Retry && attempt <= maxRetries_) continue;
            if (a == answer::ResumeNext) return true;
            left_ = true;
            error_ = std::move(error);
            return false;
        }
    }
}

}  // namespace kx::errorkit
