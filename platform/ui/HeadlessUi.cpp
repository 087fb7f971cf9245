#include "platform/ui/HeadlessUi.h"

#include "platform/os/Clock.h"
#include "platform/os/LogFile.h"
#include "platform/os/TempFolder.h"
#include "platform/text/VisibleText.h"

namespace kx::ui {

namespace {

class SilentProgress : public ProgressWindow {
  public:
    void setCaption(const std::string&) override {}
    void setInfo(const std::string&) override {}
    void setBarVisible(bool) override {}
    void setBar(int) override {}
    void setCounterVisible(bool) override {}
    void setCounter(const std::string&) override {}
};

const char* kindName(UiEvent::Kind kind) {
    switch (kind) {
        case UiEvent::Kind::MessageBox:
            return "MsgBox";
        case UiEvent::Kind::InputBox:
            return "InputBox";
        case UiEvent::Kind::Progress:
            return "Progress";
        case UiEvent::Kind::Wait:
            return "Wait";
        case UiEvent::Kind::FileDialog:
            return "FileDialog";
        case UiEvent::Kind::FolderBrowser:
            return "BrowseFolder";
        case UiEvent::Kind::Form:
            return "Form";
        case UiEvent::Kind::Text:
            return "Text";
        case UiEvent::Kind::Busy:
            return "Busy";
    }
    return "?";
}

}  // namespace

std::string describe(const UiEvent& e) {
    std::string line = kindName(e.kind);
    if (e.kind == UiEvent::Kind::MessageBox) line += "(" + std::to_string(e.style) + ")";
    line += " [" + e.title + "] " + e.text;
    if (e.answer != 0) line += " -> " + std::to_string(e.answer);
    if (!e.detail.empty()) line += " : " + e.detail;
    return line;
}

HeadlessUi::HeadlessUi() : sink_(logFileSink()) {}
HeadlessUi::HeadlessUi(UiSink sink) : sink_(std::move(sink)) {}

UiSink HeadlessUi::logFileSink() {
    return [](const UiEvent& e) {
        try {
            // One line per event, and nothing in it that acts on the terminal it is read on (cat,
            // less -r): a line break in a message becomes a blank, every other control character
            // of a name or text from disk is written as in $'...' (an ESC as \e, U+009B as \u009B).
            std::string line = describe(e);
            for (char& c : line)
                if (c == '\r' || c == '\n') c = ' ';
            os::appendLogLine(os::tempFolder() + "kxui.log", text::visibleControls(line));
        } catch (...) {
            // A log that cannot be written must not disturb the caller.
        }
    };
}

void HeadlessUi::record(UiEvent event) {
    if (!reason_.empty()) event.detail += (event.detail.empty() ? "" : "; ") + ("nicht gezeigt: " + reason_);
    if (sink_) sink_(event);
}

int HeadlessUi::messageBox(const MessageBox& box) {
    int answer = box.defaultAnswer();
    record({UiEvent::Kind::MessageBox, box.title, box.text, box.style(), answer, {}});
    return answer;
}

std::optional<std::string> HeadlessUi::inputBox(const InputBox& box) {
    record({UiEvent::Kind::InputBox, box.title, box.prompt, 0, answer::Cancel, {}});
    return std::nullopt;
}

std::unique_ptr<ProgressWindow> HeadlessUi::openProgress(const std::string&, bool) {
    return std::make_unique<SilentProgress>();
}

WaitResult HeadlessUi::showWait(const WaitDialog& dialog) {
    record({UiEvent::Kind::Wait, dialog.caption, dialog.message, 0, 0, {}});
    return runWaitTicks(dialog, nullptr, nullptr);
}

FileDialogResult HeadlessUi::fileDialog(const FileDialogRequest& request) {
    record({UiEvent::Kind::FileDialog, request.title, request.fileName, 0, answer::Cancel, {}});
    return {};
}

std::optional<FolderChoice> HeadlessUi::browseFolder(const std::string& caption) {
    record({UiEvent::Kind::FolderBrowser, caption, {}, 0, answer::Cancel, {}});
    return std::nullopt;
}

bool HeadlessUi::showForm(Form& form) {
    record({UiEvent::Kind::Form, form.caption, {}, 0, answer::Cancel, {}});
    return false;
}

void HeadlessUi::showText(const std::string& caption, const std::string& text) {
    record({UiEvent::Kind::Text, caption, text, 0, 0, {}});
}

void HeadlessUi::setBusy(bool) {}

}  // namespace kx::ui
