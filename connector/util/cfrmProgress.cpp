#include "connector/util/cfrmProgress.h"

#include "platform/errorkit/ErrorKit.h"

namespace kx::connector {

cfrmProgress::cfrmProgress() {
    Form_Load();
}

cfrmProgress::~cfrmProgress() = default;

void cfrmProgress::Form_Load() {
    // A window without its animation is still usable, so a failure here goes to the kit only.
    errorkit::Guard guard("Sub Form_Load", "cfrmProgress");
    if (!guard([&] { animation_ = kAnimation; })) return;
    guard([&] { playing_ = true; });
}

void cfrmProgress::setCaption(const std::string& caption) {
    caption_ = caption;
    if (window_) window_->setCaption(caption_);
}

void cfrmProgress::setInfo(const std::string& info) {
    info_ = info;
    if (window_) window_->setInfo(info_);
}

void cfrmProgress::setCounter(const std::string& counter) {
    counter_ = counter;
    if (window_) window_->setCounter(counter_);
}

void cfrmProgress::setCounterVisible(bool visible) {
    counterVisible_ = visible;
    if (window_) window_->setCounterVisible(visible);
}

void cfrmProgress::setBar(int value) {
    bar_ = value < 0 ? 0 : value > kBarMax ? kBarMax : value;
    if (window_) window_->setBar(bar_);
}

void cfrmProgress::setBarVisible(bool visible) {
    barVisible_ = visible;
    if (window_) window_->setBarVisible(visible);
}

void cfrmProgress::show(bool topMost) {
    if (!window_) {
        window_ = kx::ui::current().openProgress(caption_, topMost);
        window_->setInfo(info_);
        window_->setCounter(counter_);
        window_->setCounterVisible(counterVisible_);
        window_->setBarVisible(barVisible_);
        window_->setBar(bar_);
    } else {
        window_->setCaption(caption_);
    }
}

}  // namespace kx::connector
