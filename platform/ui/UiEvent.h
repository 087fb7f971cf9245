#pragma once
// A record of one thing a UI showed and how it was answered: written to the headless UI's sink and
// to the scripted UI's journal.
#include <functional>
#include <string>

namespace kx::ui {

struct UiEvent {
    enum class Kind { MessageBox, InputBox, Progress, Wait, FileDialog, FolderBrowser, Form, Text, Busy };
    Kind kind = Kind::MessageBox;
    std::string title;   // title or caption
    std::string text;    // message, prompt or form caption
    int style = 0;       // message boxes: the style value
    int answer = 0;      // message boxes: the answer; dialogs and forms: 1 confirmed, 2 cancelled
    std::string detail;  // what was entered or chosen, or what changed (see each implementation)
};

using UiSink = std::function<void(const UiEvent&)>;

// A short one-line description of an event for logs.
std::string describe(const UiEvent& event);

}  // namespace kx::ui
