#pragma once
// clsSalutationList: the salutations configured for the CRM ("KXDeveloper.clsSalutationList").
// Its members are not built yet and raise 445.
#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"

namespace kx::developer {

class clsSalutationList : public kx::automation::Object {
  public:
    clsSalutationList() = default;
    const kx::automation::ClassInfo& classInfo() const override;
};

}  // namespace kx::developer
