// Application: the PROJEKTE_ family (projects); its members in interface order.
#include "developer/Application.h"
#include "developer/ApplicationMembers.h"

namespace kx::developer {

using namespace kx::automation;

namespace members {

MemberList projekte() {
    return {
        notBuilt("PROJEKTE_Find"),
        notBuilt("PROJEKTE_FindDSN"),
        notBuilt("PROJEKTE_FindDsnByName"),
        notBuilt("PROJEKTE_Show"),
        notBuilt("PROJEKTE_ShowDSN"),
        notBuilt("PROJEKTE_Create"),
        notBuilt("PROJEKTE_New"),
        notBuilt("PROJEKTE_FindByDSN"),
        notBuilt("PROJEKTE_FindByKennung"),
        notBuilt("PROJEKTE_FindDsnByKennung"),
        notBuilt("PROJEKTE_Delete"),
        notBuilt("PROJEKTE_DeleteByDsn"),
        notBuilt("PROJEKTE_GetParentProjekteDsn"),
        notBuilt("PROJEKTE_GetRootProjekteDsn"),
        notBuilt("PROJEKTE_Update"),
        notBuilt("PROJEKTE_Merkmal_Add"),
        notBuilt("PROJEKTE_Merkmal_Switch"),
        notBuilt("PROJEKTE_Merkmal_Del"),
        notBuilt("PROJEKTE_Merkmal_StdDsnCommaList"),
        notBuilt("PROJEKTE_Merkmal_Contains"),
        notBuilt("PROJEKTE_Detail_Delete"),
        notBuilt("PROJEKTE_Detail_Set"),
        notBuilt("PROJEKTE_Detail_Get"),
        notBuilt("PROJEKTE_Detail_SetOptionDsn"),
        notBuilt("PROJEKTE_Detail_GetOptionDsn"),
    };
}

}  // namespace members

}  // namespace kx::developer
