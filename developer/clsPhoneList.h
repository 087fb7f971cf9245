#pragma once
// clsPhoneList: the phone numbers of an address as a list of entries ("KXDeveloper.clsPhoneList").
// Its members are not built yet and raise 445.
#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"

namespace kx::developer {

class clsPhoneList : public kx::automation::Object {
  public:
    clsPhoneList() = default;
    const kx::automation::ClassInfo& classInfo() const override;
};

}  // namespace kx::developer
