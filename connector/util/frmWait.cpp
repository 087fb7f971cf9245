#include "connector/util/frmWait.h"

#include "platform/errorkit/ErrorKit.h"
#include "platform/ui/Ui.h"

namespace kx::connector {

void frmWait::showModal() {
    visible_ = true;
    kx::ui::WaitDialog dialog;
    dialog.message = message_;
    dialog.caption = caption_;
    dialog.ticks = timerEnabled_ ? kBarMax - value_ : 0;
    // The UI counts the seconds and notes a click; the form's handlers then take the dialog to the
    // state in which it hid itself.
    const kx::ui::WaitResult result = kx::ui::current().showWait(dialog);
    for (int i = 0; i < result.ticks && visible_; ++i) Timer1_Timer();
    if (result.clicked || visible_) ProgressBar_Click();
}

void frmWait::Timer1_Timer() {
    errorkit::Guard guard("Sub Timer1_Timer", "frmWait");
    if (!guard([&] { ++value_; })) return;
    if (value_ == kBarMax) {
        if (!guard([&] { timerEnabled_ = false; })) return;
        guard([&] { visible_ = false; });
    }
}

void frmWait::ProgressBar_Click() {
    errorkit::Guard guard("Sub ProgressBar_Click", "frmWait");
    if (!guard([&] { timerEnabled_ = false; })) return;
    guard([&] { visible_ = false; });
}

}  // namespace kx::connector
