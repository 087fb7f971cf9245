#pragma once
// The file dialog control as the system's callers drive it: they set its properties, call ShowOpen
// or ShowSave and read FileName. The dialog itself is shown by the current UI. Callers reach it
// early bound (the public fields) or late bound by the control's member names.
//
// With CancelError set, a cancelled dialog raises error 32755 ("Cancel was selected."); without it
// the properties stay as they were. When several files are chosen (Flags 0x200), FileName holds the
// folder and the names separated by NUL characters, as the control delivers them; when that text is
// longer than MaxFileSize characters, error 20476 is raised and FileName stays as it was.
//
// The properties stay set between calls, as on the control, but each call asks only what fits it:
// ShowSave chooses one file whatever Flags still allows, and a FileName that holds a list of
// several files (NUL characters) is not proposed as a name.
#include <string>

#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"

namespace kx::ui {

class CommonDialog : public automation::Object {
  public:
    static constexpr int kCancelError = 32755;
    static constexpr int kBufferTooSmall = 20476;
    static constexpr long kAllowMultiSelect = 0x200;

    CommonDialog() = default;
    const automation::ClassInfo& classInfo() const override;

    std::string DialogTitle;
    std::string Filter;
    int FilterIndex = 1;
    std::string DefaultExt;
    std::string InitDir;
    std::string FileName;
    std::string FileTitle;  // the chosen file's name without folder (first file)
    long Flags = 0;
    int MaxFileSize = 260;
    bool CancelError = false;

    void ShowOpen();
    void ShowSave();

  private:
    void show(bool save);
};

}  // namespace kx::ui
