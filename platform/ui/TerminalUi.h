#pragma once
// The UI of the command-line client. With a terminal attached (input and output both terminals,
// unless told otherwise) questions are asked on it: message boxes offer their buttons by first
// letter or number (an empty line takes the default), input boxes and dialogs read a line (an empty
// line or end of input cancels), forms ask field by field. The progress window is a bar redrawn in
// place on the output. Without a terminal, messages are printed and answered like the headless UI.
// ESC is noticed when the terminal delivers it (after Enter when the terminal is line-buffered).
#include <cstdio>

#include "platform/ui/Ui.h"

namespace kx::ui {

class TerminalUi : public Ui {
  public:
    // Standard input and standard error; interactive when both are terminals.
    TerminalUi();
    TerminalUi(std::FILE* in, std::FILE* out, bool interactive);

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
    std::optional<std::string> readLine();
    bool lineWaiting();
    void print(const std::string& text);

    std::FILE* in_;
    std::FILE* out_;
    bool interactive_;
};

// The text of the bar line a terminal progress window draws (without the carriage return).
std::string progressLine(const std::string& caption, const std::string& info, bool barVisible, int percent,
                         bool counterVisible, const std::string& counter);

}  // namespace kx::ui
