#pragma once
// frmPicObjOptions ("Eigenschaften"): the form in which a user changes a picture's title, type and
// position. It shows the three values, lets the user edit them and checks the position when OK is
// chosen: a text that is no number, or a number outside 1 .. CMAXINDEX, is answered with a message
// and corrected in the box, and the form stays open; the short type always has position 1. The
// title comes back cleaned the way file names of pictures are cleaned.
//
// The form is shown on the current UI (platform/ui) and lives for one ShowDialog call.
#include <cstdint>
#include <string>

#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"
#include "platform/ui/Ui.h"

namespace kx::connector {

class cPicObj;
class cUtil;

class frmPicObjOptions : public kx::automation::Object {
  public:
    static constexpr int kConfirmed = 1;
    static constexpr int kCancelled = 2;

    frmPicObjOptions();
    ~frmPicObjOptions() override;
    const kx::automation::ClassInfo& classInfo() const override;

    // Shows the form modally with the title, the type (0 .. CMAXPICTYPE) and the position of a
    // picture. True when the user confirmed; the three arguments then hold the new values (the
    // position as a 16-bit number). Cancelled or closed: False, the arguments stay as they were.
    bool ShowDialog(cPicObj& oPicObj, std::string& strName, int32_t& lngType, int32_t& lngIndex);

    // The controls as the UI shows them (C++ only; for the UI and tests).
    const kx::ui::Form& form() const { return form_; }
    // 1 after OK, 2 otherwise.
    int resultCode() const { return result_; }

  private:
    void Form_Load();
    bool cmdOk_Click();
    void cmdCancel_Click();
    bool ValidatePosition();
    void ShowPositionError();
    cUtil& util();
    kx::ui::FormField& control(const char* name);

    kx::ui::Form form_;
    int result_ = kCancelled;
    bool loaded_ = false;
    cPicObj* picObj_ = nullptr;
    kx::automation::Ptr<cUtil> util_;
};

}  // namespace kx::connector
