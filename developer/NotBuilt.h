#pragma once
// A member that holds its place in an interface before it is built: it takes any arguments and
// raises 445 "Object doesn't support this action".
#include <string>

#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassInfo.h"

namespace kx::developer {

template <class C>
kx::automation::Member notBuiltMember(std::string name) {
    return kx::automation::method(std::move(name),
                                  +[](C&, kx::automation::ParamArray) -> kx::automation::Variant {
                                      throw kx::automation::AutomationError::runtime(445, "KXDeveloper");
                                  });
}

}  // namespace kx::developer
