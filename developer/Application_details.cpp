// Application: the Details_ family (detail sheets); its members in interface order.
#include "developer/Application.h"
#include "developer/ApplicationMembers.h"

namespace kx::developer {

using namespace kx::automation;

namespace members {

MemberList details() {
    return {
        notBuilt("Details_Find"),
        notBuilt("Details_FindDSN"),
        notBuilt("Details_Show"),
        notBuilt("Details_ShowDSN"),
        notBuilt("Details_Create"),
        notBuilt("Details_New"),
        notBuilt("Details_FindByDSN"),
        notBuilt("Details_FindByName"),
        notBuilt("Details_FindDsnByName"),
        notBuilt("Details_Delete"),
        notBuilt("Details_DeleteByDsn"),
        notBuilt("Details_Update"),
        notBuilt("Details_Merkmal_Add"),
        notBuilt("Details_Merkmal_Switch"),
        notBuilt("Details_Merkmal_Del"),
        notBuilt("Details_Merkmal_StdDsnCommaList"),
        notBuilt("Details_Merkmal_Contains"),
        notBuilt("Details_Del"),
        notBuilt("Details_Set"),
        notBuilt("Details_Get"),
        notBuilt("Details_SetOptionDsn"),
        notBuilt("Details_GetOptionDsn"),
    };
}

}  // namespace members

}  // namespace kx::developer
