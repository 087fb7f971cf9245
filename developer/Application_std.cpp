// Application: the STD_ family (the settings row); its members in interface order.
#include "developer/Application.h"
#include "developer/ApplicationMembers.h"

namespace kx::developer {

using namespace kx::automation;

namespace members {

MemberList std_() {
    return {
        notBuilt("STD_Find"),
        notBuilt("STD_GetField"),
        notBuilt("STD_GetSalutationList"),
    };
}

}  // namespace members

}  // namespace kx::developer
