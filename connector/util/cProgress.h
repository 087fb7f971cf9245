#pragma once
// cProgress: a modeless progress window for long loops ("KXConnector.cProgress"). A caller shows it
// with a caption, writes an information line, sets a maximum and reports values; the window shows a
// bar in percent and a counter "value/maximum".
//
// The counter and the bar change only when the percentage changes, so a loop may report every step
// without cost. The remembered percentage starts at 0 and survives a new maximum: after a run that
// ended at 100 %, a following value that is again 100 % changes nothing.
//
// There is no cancel logic here: cancellable callers poll cUtil.WaitIsEsc between steps. The window
// closes when the object is released. Failures of Info, max, Progress, construction and destruction
// go to the error-report kit (source "cProgress") and are not raised.
#include <cstdint>
#include <memory>
#include <string>

#include "connector/util/cfrmProgress.h"
#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"

namespace kx::connector {

class cProgress : public kx::automation::Object {
  public:
    cProgress();
    ~cProgress() override;
    const kx::automation::ClassInfo& classInfo() const override;

    // --- the interface, in order ----------------------------------------------------------------
    void Info(const std::string& strInfo);
    // Above 0 shows bar and counter and sets the bar to 0; 0 or below hides both.
    void max(double dblmax);
    void Progress(double dblValue);
    // Shows the window with the caption and empty labels (blnShowTopMost is optional, False).
    void Show(const std::string& strCaption, bool& blnShowTopMost);

    // The form, for callers in this library and for tests.
    const cfrmProgress* form() const { return form_.get(); }

  private:
    // The form; raises 91 when it could not be made.
    cfrmProgress& loadedForm();

    std::unique_ptr<cfrmProgress> form_;
    double max_ = 0;
    int32_t lastPercent_ = 0;
};

}  // namespace kx::connector
