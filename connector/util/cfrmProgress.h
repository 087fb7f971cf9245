#pragma once
// cfrmProgress: the progress window of cProgress, kept as form state (caption, information line, bar,
// counter, animation) and mirrored onto the window of the thread's UI once it is shown. Every
// setter reaches the window at once, which stands for the explicit repaint of the labels: a caller
// that does not pump messages between its steps still shows each new line.
//
// The form is used only by cProgress; it lives while its cProgress lives.
#include <memory>
#include <string>

#include "platform/ui/Ui.h"

namespace kx::connector {

class cfrmProgress {
  public:
    // Loads the form: Form_Load opens the standard working animation and plays it.
    cfrmProgress();
    ~cfrmProgress();
    cfrmProgress(const cfrmProgress&) = delete;
    cfrmProgress& operator=(const cfrmProgress&) = delete;

    // The bar's range is 0 to 100.
    static constexpr int kBarMax = 100;
    // The animation the form plays while it is up.
    static constexpr long kAnimation = 161;

    void setCaption(const std::string& caption);
    void setInfo(const std::string& info);        // lblInfo
    void setCounter(const std::string& counter);  // lblProgress
    void setCounterVisible(bool visible);
    void setBar(int value);  // prg, 0..100
    void setBarVisible(bool visible);
    // Shows the window modeless (optionally top-most) with what the form holds now.
    void show(bool topMost);

    const std::string& caption() const { return caption_; }
    const std::string& info() const { return info_; }
    const std::string& counter() const { return counter_; }
    bool counterVisible() const { return counterVisible_; }
    int bar() const { return bar_; }
    bool barVisible() const { return barVisible_; }
    bool shown() const { return window_ != nullptr; }
    bool animationPlaying() const { return animation_ == kAnimation && playing_; }

  private:
    void Form_Load();

    std::string caption_ = "Form1";
    std::string info_;
    std::string counter_;
    bool counterVisible_ = true;
    int bar_ = 0;
    bool barVisible_ = true;
    long animation_ = 0;
    bool playing_ = false;
    std::unique_ptr<kx::ui::ProgressWindow> window_;
};

}  // namespace kx::connector
