#include "platform/ui/CommonDialog.h"

#include "platform/automation/AutomationError.h"
#include "platform/os/Path.h"
#include "platform/ui/Ui.h"

namespace kx::ui {

void CommonDialog::ShowOpen() {
    show(false);
}
void CommonDialog::ShowSave() {
    show(true);
}

void CommonDialog::show(bool save) {
    FileDialogRequest request;
    request.mode = save ? FileDialogMode::Save : FileDialogMode::Open;
    request.title = DialogTitle;
    request.filter = Filter;
    request.filterIndex = FilterIndex;
    request.defaultExt = DefaultExt;
    request.initDir = InitDir;
    request.fileName = FileName;
    request.flags = Flags;
    FileDialogResult result = current().fileDialog(request);
    if (result.cancelled || result.files.empty()) {
        if (CancelError)
            throw automation::AutomationError(kCancelError, "CommonDialog", "Cancel was selected.");
        return;
    }
    std::string name;
    if (result.files.size() == 1 || !request.multiSelect()) {
        name = result.files.front();
    } else {
        // Several files: the folder, then each name, separated by NUL characters.
        name = std::string(os::folderPart(result.files.front()));
        for (const auto& f : result.files) {
            name += '\0';
            name += os::fileNamePart(f);
        }
    }
    if (static_cast<int>(name.size()) > MaxFileSize)
        throw automation::AutomationError(kBufferTooSmall, "CommonDialog",
                                          "The file name buffer is too small for the files chosen.");
    FileName = std::move(name);
    FileTitle = std::string(os::fileNamePart(result.files.front()));
}

}  // namespace kx::ui
