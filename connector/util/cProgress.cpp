#include "connector/util/cProgress.h"

#include <cmath>

#include "platform/automation/Variant.h"
#include "platform/errorkit/ErrorKit.h"

namespace kx::connector {

using namespace kx::automation;

const ClassInfo& cProgress::classInfo() const {
    static const ClassInfo info("cProgress", {
                                                 method("Info", &cProgress::Info),
                                                 method("max", &cProgress::max),
                                                 method("Progress", &cProgress::Progress),
                                                 method("Show", &cProgress::Show, {false}),
                                             });
    return info;
}

namespace {
constexpr const char* kSource = "cProgress";

// The percentage of value within maximum, a half going up, limited to 0..100.
int32_t percentOf(double value, double maximum) {
    const double p = std::floor(value / maximum * 100.0 + 0.5);
    if (!(p > 0)) return 0;  // also NaN
    return p > 100 ? 100 : static_cast<int32_t>(p);
}
}  // namespace

cProgress::cProgress() {
    errorkit::Guard guard("Sub Class_Initialize", kSource);
    guard([&] { form_ = std::make_unique<cfrmProgress>(); });
}

cProgress::~cProgress() {
    errorkit::Guard guard("Sub Class_Terminate", kSource);
    guard([&] { form_.reset(); });
}

cfrmProgress& cProgress::loadedForm() {
    if (!form_) throw AutomationError::runtime(91, kSource);
    return *form_;
}

void cProgress::Info(const std::string& strInfo) {
    errorkit::Guard guard("Sub Info", kSource);
    guard([&] { loadedForm().setInfo(strInfo); });
}

void cProgress::max(double dblmax) {
    errorkit::Guard guard("Sub Max", kSource);
    if (!guard([&] {
            if (dblmax <= 0) {
                loadedForm().setBarVisible(false);
            } else {
                loadedForm().setBarVisible(true);
                loadedForm().setBar(0);
            }
        }))
        return;
    if (!guard([&] { loadedForm().setCounterVisible(dblmax > 0); })) return;
    guard([&] { max_ = dblmax; });
}

void cProgress::Progress(double dblValue) {
    if (max_ <= 0) return;
    errorkit::Guard guard("Sub Progress", kSource);
    int32_t percent = 0;
    if (!guard([&] { percent = percentOf(dblValue, max_); })) return;
    if (percent == lastPercent_) return;
    if (!guard(
            [&] { loadedForm().setCounter(Variant(dblValue).toString() + "/" + Variant(max_).toString()); }))
        return;
    if (!guard([&] { loadedForm().setBar(percent); })) return;
    guard([&] { lastPercent_ = percent; });
}

void cProgress::Show(const std::string& strCaption, bool& blnShowTopMost) {
    loadedForm().setCaption(strCaption);
    loadedForm().setInfo("");
    loadedForm().setCounter("");
    // The window is a convenience: a caller goes on without it.
    try {
        loadedForm().show(blnShowTopMost);
    } catch (...) {
    }
}

}  // namespace kx::connector
