#include "platform/ui/CommonDialog.h"

#include <algorithm>

#include "platform/base/AutomationError.h"
#include "platform/os/Path.h"
#include "platform/text/Strings.h"
#include "platform/ui/Ui.h"

namespace kx::ui {

using automation::ClassInfo;

// One property: its get and its let, bound to a public field.
#define KX_DIALOG_PROPERTY(Name)                                                              \
    automation::propGet(#Name, +[](CommonDialog& d) { return d.Name; }),                      \
        automation::propLet(#Name, +[](CommonDialog& d, decltype(CommonDialog::Name) value) { \
            d.Name = std::move(value);                                                        \
        })

const ClassInfo& CommonDialog::classInfo() const {
    static const ClassInfo info("CommonDialog", {
                                                    KX_DIALOG_PROPERTY(CancelError),
                                                    KX_DIALOG_PROPERTY(DefaultExt),
                                                    KX_DIALOG_PROPERTY(DialogTitle),
                                                    KX_DIALOG_PROPERTY(FileName),
                                                    KX_DIALOG_PROPERTY(FileTitle),
                                                    KX_DIALOG_PROPERTY(Filter),
                                                    KX_DIALOG_PROPERTY(FilterIndex),
                                                    KX_DIALOG_PROPERTY(Flags),
                                                    KX_DIALOG_PROPERTY(InitDir),
                                                    KX_DIALOG_PROPERTY(MaxFileSize),
                                                    automation::method("ShowOpen", &CommonDialog::ShowOpen),
                                                    automation::method("ShowSave", &CommonDialog::ShowSave),
                                                });
    return info;
}

#undef KX_DIALOG_PROPERTY

namespace {

// The folder and the name of a native path as a dialog returns it: split at its last "/" only.
std::string_view nativeFolder(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash == 0 ? 1 : slash);
}
std::string_view nativeName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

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
    // A list of several files left from an open dialog is no name to propose.
    request.fileName = FileName.find('\0') == std::string::npos ? FileName : std::string();
    // Several files are for opening only: a save dialog chooses one, whatever the flags still say.
    request.flags = save ? (Flags & ~kAllowMultiSelect) : Flags;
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
        // Several files: the folder, then each name, separated by NUL characters. The dialogs
        // return native paths, whose names may hold a backslash (an ordinary character there) but
        // never a NUL, so the list always splits back into the same names.
        name = std::string(nativeFolder(result.files.front()));
        for (const auto& f : result.files) {
            name += '\0';
            name += nativeName(f);
        }
    }
    if (text::len(name) > std::max(MaxFileSize, 0))
        throw automation::AutomationError(kBufferTooSmall, "CommonDialog",
                                          "The file name buffer is too small for the files chosen.");
    FileName = std::move(name);
    FileTitle = std::string(nativeName(result.files.front()));
}

}  // namespace kx::ui
