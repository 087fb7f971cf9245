#pragma once
// frmWait: the modal wait dialog of the data layer. It shows a message and a bar that fills by one
// each second; after 60 seconds, or at once when the user clicks the bar, it hides itself and the
// modal show returns. A new instance is made for every display, so the bar always starts at 0.
//
// The seconds are counted on the thread's clock (platform/os/Clock.h) by the thread's UI: headless,
// the dialog waits without a window; under a test's manual clock it returns without real waiting.
#include <string>

namespace kx::connector {

class frmWait {
  public:
    frmWait() = default;
    frmWait(const frmWait&) = delete;
    frmWait& operator=(const frmWait&) = delete;

    static constexpr int kBarMax = 60;  // seconds until the dialog closes itself

    // The caption of lblMessage.
    void setMessage(const std::string& message) { message_ = message; }
    const std::string& message() const { return message_; }
    // The form's caption: one blank.
    const std::string& caption() const { return caption_; }

    // Shows the dialog modally; returns when it has hidden itself.
    void showModal();

    int progressValue() const { return value_; }
    bool timerEnabled() const { return timerEnabled_; }
    bool visible() const { return visible_; }

  private:
    void Timer1_Timer();
    void ProgressBar_Click();

    std::string caption_ = " ";
    std::string message_;
    int value_ = 0;
    bool timerEnabled_ = true;
    bool visible_ = false;
};

}  // namespace kx::connector
