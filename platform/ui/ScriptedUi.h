#pragma once
// The UI of tests: answers are queued beforehand and everything shown is written to a journal.
// Each kind of question takes the next answer queued for its kind; with none queued it behaves like
// the headless UI (default button, cancel), and the journal shows that it did. In strict mode an
// unanswered question raises std::logic_error instead, so a test notices a dialog it did not expect.
//
// Journal details: input boxes the text returned; file dialogs the chosen paths joined by "|";
// folder browsers the path; forms "ok", "rejected" (OK refused by the form's check) or "cancel",
// followed by the fields as name=value (choice lists: the selected index) joined by "|"; progress
// windows one event per call: "open", "caption=", "info=", "bar=", "barVisible=", "counter=",
// "counterVisible=", "close"; busy "1" or "0"; wait dialogs the number of seconds and "clicked" when
// the bar was clicked.
#include <deque>
#include <map>

#include "platform/ui/Ui.h"
#include "platform/ui/UiEvent.h"

namespace kx::ui {

struct FormAnswer {
    std::map<std::string, std::string> texts;  // field name -> text typed
    std::map<std::string, int> selections;     // field name -> entry chosen
    bool ok = true;                            // OK (true) or Cancel (false)
};

class ScriptedUi : public Ui {
  public:
    explicit ScriptedUi(bool strict = false) : strict_(strict) {}

    void answerMessageBox(int answer) { messageAnswers_.push_back(answer); }
    void answerInput(std::optional<std::string> text) { inputAnswers_.push_back(std::move(text)); }
    void answerFiles(std::vector<std::string> files) { fileAnswers_.push_back(std::move(files)); }
    void cancelFileDialog() { fileAnswers_.push_back({}); }
    void answerFolder(std::optional<FolderChoice> choice) { folderAnswers_.push_back(std::move(choice)); }
    void answerForm(FormAnswer answer) { formAnswers_.push_back(std::move(answer)); }
    // The next wait dialog is clicked after `ticks` seconds (0: at once).
    void clickWaitAfter(int ticks) { waitClicks_.push_back(ticks); }
    // ESC presses reported by escPressed, one per call (then the thread's ESC-key source answers).
    void pressEsc(int times = 1) { escPresses_ += times; }
    // Plays an unattended caller without a screen (the default has one).
    void setScreen(bool present) { screen_ = present; }

    const std::vector<UiEvent>& journal() const { return journal_; }
    std::vector<UiEvent> events(UiEvent::Kind kind) const;
    bool busy() const { return busy_; }
    // True when every queued answer was used.
    bool allAnswered() const;

    int messageBox(const MessageBox& box) override;
    std::optional<std::string> inputBox(const InputBox& box) override;
    std::unique_ptr<ProgressWindow> openProgress(const std::string& caption, bool topMost) override;
    WaitResult showWait(const WaitDialog& dialog) override;
    FileDialogResult fileDialog(const FileDialogRequest& request) override;
    std::optional<FolderChoice> browseFolder(const std::string& caption) override;
    bool showForm(Form& form) override;
    void showText(const std::string& caption, const std::string& text) override;
    void setBusy(bool busy) override;
    bool escPressed() override;
    bool hasScreen() const override { return screen_; }

    void record(UiEvent event) { journal_.push_back(std::move(event)); }

  private:
    void unanswered(const char* what);

    bool strict_;
    bool screen_ = true;
    bool busy_ = false;
    int escPresses_ = 0;
    std::deque<int> messageAnswers_;
    std::deque<std::optional<std::string>> inputAnswers_;
    std::deque<std::vector<std::string>> fileAnswers_;
    std::deque<std::optional<FolderChoice>> folderAnswers_;
    std::deque<FormAnswer> formAnswers_;
    std::deque<int> waitClicks_;
    std::vector<UiEvent> journal_;
};

}  // namespace kx::ui
