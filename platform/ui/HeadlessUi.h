#pragma once
// The UI of unattended callers: nothing is shown. Each message box answers its default button; input
// boxes, file and folder dialogs and forms are cancelled (nobody is there to choose); the wait dialog
// runs its seconds out on the thread's clock; the progress window and the busy pointer do nothing.
// Every message box, input box, dialog and form is passed to the sink; the default sink appends a
// line to "kxui.log" in the temporary folder.
#include "platform/ui/Ui.h"
#include "platform/ui/UiEvent.h"

namespace kx::ui {

class HeadlessUi : public Ui {
  public:
    HeadlessUi();
    explicit HeadlessUi(UiSink sink);

    int messageBox(const MessageBox& box) override;
    std::optional<std::string> inputBox(const InputBox& box) override;
    std::unique_ptr<ProgressWindow> openProgress(const std::string& caption, bool topMost) override;
    WaitResult showWait(const WaitDialog& dialog) override;
    FileDialogResult fileDialog(const FileDialogRequest& request) override;
    std::optional<FolderChoice> browseFolder(const std::string& caption) override;
    bool showForm(Form& form) override;
    void showText(const std::string& caption, const std::string& text) override;
    void setBusy(bool busy) override;
    bool hasScreen() const override { return false; }

    // The sink that logs to "kxui.log" in the temporary folder.
    static UiSink logFileSink();

    // Why nobody is asked (for a program whose dialogs cannot be shown); written with every event.
    void setReason(std::string reason) { reason_ = std::move(reason); }

  private:
    void record(UiEvent event);
    UiSink sink_;
    std::string reason_;
};

}  // namespace kx::ui
