/*
 * Resolves which UI serves each call and translates BASIC message-box style values. current()
 * looks first at the thread's UI set by a ScopedUi, then at the process-wide UI under its mutex,
 * and falls back to one shared headless UI. setProcessUi keeps every replaced UI in `retired`, so
 * references handed out earlier stay valid. runWaitTicks drives the wait dialog one clock second
 * at a time through the caller's callbacks.
 */
#include "platform/ui/Ui.h"

#include <mutex>

#include "platform/os/Clock.h"
#include "platform/ui/HeadlessUi.h"

namespace kx::ui {

namespace {

// Read and written only by its own thread, so current() checks it without the lock.
thread_local Ui* tlUi = nullptr;

struct ProcessUi {
    std::mutex mutex;
    std::shared_ptr<Ui> ui;
    // Every UI once installed stays alive, so a reference handed out by current() never dangles
    // when another thread installs a new one.
    std::vector<std::shared_ptr<Ui>> retired;
};

ProcessUi& processUi() {
    static ProcessUi p;
    return p;
}

}  // namespace

MessageBox MessageBox::fromStyle(std::string text, int style, std::string title) {
    MessageBox box;
    box.text = std::move(text);
    box.title = std::move(title);
    // Style 289 = 256 + 32 + 1 gives OKCancel, the Question icon and defaultButton 1; button
    // values 6 and 7 become OK.
    int buttons = style & 0x7;
    box.buttons = buttons <= 5 ? static_cast<Buttons>(buttons) : Buttons::OK;
    int icon = style & 0x70;
    box.icon = (icon == 16 || icon == 32 || icon == 48 || icon == 64) ? static_cast<Icon>(icon) : Icon::None;
    // Yields 0..3, where 3 names no button; defaultAnswer() then uses the first button.
    box.defaultButton = (style & 0x300) >> 8;
    return box;
}

int MessageBox::style() const {
    return static_cast<int>(buttons) + static_cast<int>(icon) + (defaultButton << 8);
}

std::vector<int> MessageBox::answers() const {
    using namespace answer;
    switch (buttons) {
        case Buttons::OK:
            return {OK};
        case Buttons::OKCancel:
            return {OK, Cancel};
        case Buttons::AbortRetryIgnore:
            return {Abort, Retry, Ignore};
        case Buttons::YesNoCancel:
            return {Yes, No, Cancel};
        case Buttons::YesNo:
            return {Yes, No};
        case Buttons::RetryCancel:
            return {Retry, Cancel};
    }
    return {OK};
}

int MessageBox::defaultAnswer() const {
    std::vector<int> a = answers();
    // YesNo with defaultButton 2 has only two answers, so it yields Yes.
    return (defaultButton >= 0 && defaultButton < static_cast<int>(a.size())) ? a[defaultButton] : a.front();
}

// The first field with the name wins when names repeat.
FormField* Form::field(std::string_view name) {
    for (auto& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

const FormField* Form::field(std::string_view name) const {
    for (const auto& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

bool Ui::escPressed() {
    return os::escPressed();
}

Ui& current() {
    if (tlUi) return *tlUi;
    {
        auto& p = processUi();
        std::lock_guard lock(p.mutex);
        if (p.ui) return *p.ui;
    }
    static HeadlessUi headless;
    return headless;
}

void setProcessUi(std::shared_ptr<Ui> ui) {
    auto& p = processUi();
    std::lock_guard lock(p.mutex);
    // Kept alive so another thread's reference from current() never dangles.
    if (p.ui) p.retired.push_back(p.ui);
    p.ui = std::move(ui);
}

// Nested scopes must end in reverse order on the same thread, or an older UI is restored.
ScopedUi::ScopedUi(Ui& ui) : previous_(tlUi) {
    tlUi = &ui;
}
ScopedUi::~ScopedUi() {
    tlUi = previous_;
}

int msgBox(std::string text, int style, std::string title) {
    return current().messageBox(MessageBox::fromStyle(std::move(text), style, std::move(title)));
}

WaitResult runWaitTicks(const WaitDialog& dialog, const std::function<bool(int)>& clicked,
                        const std::function<void(int)>& onTick) {
    WaitResult result;
    // With ticks 3 and no click, it sleeps three times and calls onTick(1), (2), (3); a click at
    // tick 0 returns ticks 0 and clicked true.
    for (int tick = 0; tick < dialog.ticks; ++tick) {
        if (clicked && clicked(tick)) {
            result.clicked = true;
            return result;
        }
        os::sleepFor(std::chrono::seconds(1));
        result.ticks = tick + 1;
        if (onTick) onTick(result.ticks);
    }
    return result;
}

}  // namespace kx::ui
