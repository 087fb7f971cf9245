#pragma once
// The UI of the command-line client. With a terminal attached (input and error output both
// terminals, unless told otherwise) every dialog is a full-screen ncurses dialog on it (see
// TerminalScreen): message boxes show their buttons with the default one marked, input boxes and
// forms edit their lines in place, file dialogs list the folder. In every dialog Esc and Ctrl-D
// cancel that dialog and nothing else; a dialog shown from within another (a message from a form's
// OK) returns to the one below it.
//
// Without a terminal nobody can answer: every call goes to the headless UI (which logs each box
// and what it answered, by default to "kxui.log" in the temporary folder), and messages are also
// printed on the output. So is a terminal whose kind is unknown (TERM names no terminal
// description) or one that cannot place its cursor (TERM=dumb), with the same reason. Each dialog answered so says on the output, and in the log line, why it was not
// shown and how it was answered ("die Fehlerausgabe ist kein Terminal", "TERM=...").
// The progress window is a bar line redrawn in place on the output.
//
// A dialog draws on the terminal's alternate screen where it has one: when the last dialog closes,
// the terminal shows again what it showed before, with the cursor where the program left it.
#include <cstdio>
#include <memory>

#include "platform/ui/HeadlessUi.h"
#include "platform/ui/Ui.h"

namespace kx::ui {

class TerminalScreen;

class TerminalUi : public Ui {
  public:
    // Standard input and standard error; interactive when both are terminals.
    TerminalUi();
    // `fallback` receives what the headless form shows when there is no terminal (default: the
    // log file).
    TerminalUi(std::FILE* in, std::FILE* out, bool interactive, UiSink fallback = HeadlessUi::logFileSink());
    ~TerminalUi() override;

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
    // Without a terminal nobody answers: like the headless UI.
    bool hasScreen() const override { return interactive_; }

    bool interactive() const { return interactive_; }

  private:
    class Session;
    void print(const std::string& text);
    // Records why no dialog can be shown (the fallback logs it with every event).
    void noScreen(std::string reason);
    // Says on the output that a dialog was answered without being shown, and how.
    void unattended(const std::string& what, const std::string& answer);

    std::FILE* in_;
    std::FILE* out_;
    bool interactive_;
    HeadlessUi fallback_;
    std::string noScreen_;                    // why dialogs are not shown; empty while they are
    std::unique_ptr<TerminalScreen> screen_;  // made at the first dialog, kept for keys typed ahead
    int depth_ = 0;                           // dialogs open now
};

// The text of the bar line a terminal progress window draws (without the carriage return).
std::string progressLine(const std::string& caption, const std::string& info, bool barVisible, int percent,
                         bool counterVisible, const std::string& counter);

}  // namespace kx::ui
