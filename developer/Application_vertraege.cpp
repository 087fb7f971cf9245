// Application: the VERTRAEGE_ family (contracts); its members in interface order.
#include "developer/Application.h"
#include "developer/ApplicationMembers.h"

namespace kx::developer {

using namespace kx::automation;

namespace members {

MemberList vertraege() {
    return {
        notBuilt("VERTRAEGE_Find"),
        notBuilt("VERTRAEGE_FindDSN"),
        notBuilt("VERTRAEGE_Show"),
        notBuilt("VERTRAEGE_ShowDSN"),
        notBuilt("VERTRAEGE_Create"),
        notBuilt("VERTRAEGE_New"),
        notBuilt("VERTRAEGE_FindByDSN"),
        notBuilt("VERTRAEGE_FindByKennung"),
        notBuilt("VERTRAEGE_FindDsnByKennung"),
        notBuilt("VERTRAEGE_Delete"),
        notBuilt("VERTRAEGE_DeleteByDsn"),
        notBuilt("VERTRAEGE_Update"),
        notBuilt("VERTRAEGE_Merkmal_Add"),
        notBuilt("VERTRAEGE_Merkmal_Switch"),
        notBuilt("VERTRAEGE_Merkmal_Del"),
        notBuilt("VERTRAEGE_Merkmal_StdDsnCommaList"),
        notBuilt("VERTRAEGE_Merkmal_Contains"),
        notBuilt("VERTRAEGE_Detail_Delete"),
        notBuilt("VERTRAEGE_Detail_Set"),
        notBuilt("VERTRAEGE_Detail_Get"),
        notBuilt("VERTRAEGE_Detail_SetOptionDsn"),
        notBuilt("VERTRAEGE_Detail_GetOptionDsn"),
    };
}

}  // namespace members

}  // namespace kx::developer
