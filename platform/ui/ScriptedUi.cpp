#include "platform/ui/ScriptedUi.h"

#include <stdexcept>

namespace kx::ui {

namespace {

class JournalProgress : public ProgressWindow {
  public:
    JournalProgress(ScriptedUi& ui, std::string caption) : ui_(ui), caption_(std::move(caption)) {
        note("open");
    }
    ~JournalProgress() override { note("close"); }
    void setCaption(const std::string& caption) override {
        caption_ = caption;
        note("caption=" + caption);
    }
    void setInfo(const std::string& info) override { note("info=" + info); }
    void setBarVisible(bool visible) override { note(std::string("barVisible=") + (visible ? "1" : "0")); }
    void setBar(int percent) override { note("bar=" + std::to_string(percent)); }
    void setCounterVisible(bool visible) override {
        note(std::string("counterVisible=") + (visible ? "1" : "0"));
    }
    void setCounter(const std::string& counter) override { note("counter=" + counter); }

  private:
    void note(std::string detail) {
        ui_.record({UiEvent::Kind::Progress, caption_, {}, 0, 0, std::move(detail)});
    }
    ScriptedUi& ui_;
    std::string caption_;
};

std::string fieldsOf(const Form& form) {
    std::string out;
    for (const auto& f : form.fields) {
        if (f.kind == FieldKind::Label) continue;
        out += "|" + f.name + "=" + (f.kind == FieldKind::Choice ? std::to_string(f.selected) : f.text);
    }
    return out;
}

}  // namespace

std::vector<UiEvent> ScriptedUi::events(UiEvent::Kind kind) const {
    std::vector<UiEvent> out;
    for (const auto& e : journal_)
        if (e.kind == kind) out.push_back(e);
    return out;
}

bool ScriptedUi::allAnswered() const {
    return messageAnswers_.empty() && inputAnswers_.empty() && fileAnswers_.empty() &&
           folderAnswers_.empty() && formAnswers_.empty() && waitClicks_.empty();
}

void ScriptedUi::unanswered(const char* what) {
    if (strict_) throw std::logic_error(std::string("no scripted answer for ") + what);
}

int ScriptedUi::messageBox(const MessageBox& box) {
    int answer = box.defaultAnswer();
    std::string detail;
    if (!messageAnswers_.empty()) {
        answer = messageAnswers_.front();
        messageAnswers_.pop_front();
    } else {
        unanswered("a message box");
        detail = "default";
    }
    record({UiEvent::Kind::MessageBox, box.title, box.text, box.style(), answer, detail});
    return answer;
}

std::optional<std::string> ScriptedUi::inputBox(const InputBox& box) {
    std::optional<std::string> result;
    if (!inputAnswers_.empty()) {
        result = inputAnswers_.front();
        inputAnswers_.pop_front();
    } else {
        unanswered("an input box");
    }
    record({UiEvent::Kind::InputBox, box.title, box.prompt, 0, result ? answer::OK : answer::Cancel,
            result.value_or("")});
    return result;
}

std::unique_ptr<ProgressWindow> ScriptedUi::openProgress(const std::string& caption, bool topMost) {
    return std::make_unique<JournalProgress>(*this, caption);
}

WaitResult ScriptedUi::showWait(const WaitDialog& dialog) {
    int clickAt = -1;
    if (!waitClicks_.empty()) {
        clickAt = waitClicks_.front();
        waitClicks_.pop_front();
    }
    WaitResult result = runWaitTicks(
        dialog, [&](int tick) { return tick == clickAt; }, nullptr);
    record({UiEvent::Kind::Wait, dialog.caption, dialog.message, 0, 0,
            std::to_string(result.ticks) + (result.clicked ? " clicked" : "")});
    return result;
}

FileDialogResult ScriptedUi::fileDialog(const FileDialogRequest& request) {
    FileDialogResult result;
    if (!fileAnswers_.empty()) {
        result.files = fileAnswers_.front();
        fileAnswers_.pop_front();
        result.cancelled = result.files.empty();
    } else {
        unanswered("a file dialog");
    }
    std::string detail;
    for (const auto& f : result.files) detail += (detail.empty() ? "" : "|") + f;
    record({UiEvent::Kind::FileDialog, request.title, request.fileName, 0,
            result.cancelled ? answer::Cancel : answer::OK, detail});
    return result;
}

std::optional<FolderChoice> ScriptedUi::browseFolder(const std::string& caption) {
    std::optional<FolderChoice> result;
    if (!folderAnswers_.empty()) {
        result = folderAnswers_.front();
        folderAnswers_.pop_front();
    } else {
        unanswered("a folder browser");
    }
    record({UiEvent::Kind::FolderBrowser,
            caption,
            {},
            0,
            result ? answer::OK : answer::Cancel,
            result ? result->path : std::string()});
    return result;
}

bool ScriptedUi::showForm(Form& form) {
    const std::vector<FormField> given = form.fields;  // a cancel leaves the caller's form as it came
    for (;;) {
        if (formAnswers_.empty()) {
            unanswered("a form");
            record({UiEvent::Kind::Form, form.caption, {}, 0, answer::Cancel, "cancel" + fieldsOf(form)});
            return false;
        }
        FormAnswer a = std::move(formAnswers_.front());
        formAnswers_.pop_front();
        for (const auto& [name, value] : a.texts)
            if (FormField* f = form.field(name)) f->text = value;
        for (const auto& [name, index] : a.selections)
            if (FormField* f = form.field(name)) f->selected = index;
        if (!a.ok) {
            record({UiEvent::Kind::Form, form.caption, {}, 0, answer::Cancel, "cancel" + fieldsOf(form)});
            form.fields = given;
            return false;
        }
        if (!form.onOk || form.onOk(form)) {
            record({UiEvent::Kind::Form, form.caption, {}, 0, answer::OK, "ok" + fieldsOf(form)});
            return true;
        }
        record({UiEvent::Kind::Form, form.caption, {}, 0, 0, "rejected" + fieldsOf(form)});
    }
}

void ScriptedUi::showText(const std::string& caption, const std::string& text) {
    record({UiEvent::Kind::Text, caption, text, 0, 0, {}});
}

void ScriptedUi::setBusy(bool busy) {
    busy_ = busy;
    record({UiEvent::Kind::Busy, {}, {}, 0, 0, busy ? "1" : "0"});
}

bool ScriptedUi::escPressed() {
    if (escPresses_ == 0) return Ui::escPressed();
    --escPresses_;
    return true;
}

}  // namespace kx::ui
