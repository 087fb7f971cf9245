// Application: the AKT_ family (activities); its members in interface order.
#include "developer/Application.h"
#include "developer/ApplicationMembers.h"

namespace kx::developer {

using namespace kx::automation;

namespace members {

MemberList akt() {
    return {
        notBuilt("AKT_Find"),
        notBuilt("AKT_FindDSN"),
        notBuilt("AKT_Show"),
        notBuilt("AKT_ShowDSN"),
        notBuilt("AKT_Create"),
        notBuilt("AKT_SetAktArtByDsn"),
        notBuilt("AKT_SetAktArt"),
        notBuilt("AKT_CreateEMail"),
        notBuilt("AKT_New"),
        notBuilt("AKT_Copy"),
        notBuilt("AKT_FindByDSN"),
        notBuilt("AKT_FindByKennung"),
        notBuilt("AKT_FindDsnByKennung"),
        notBuilt("AKT_Delete"),
        notBuilt("AKT_DeleteByDsn"),
        notBuilt("AKT_Update"),
        notBuilt("AKT_GetParentAKTDsn"),
        notBuilt("AKT_GetRootAKTDsn"),
        notBuilt("AKT_Blob_Add"),
        notBuilt("AKT_Merkmal_Add"),
        notBuilt("AKT_Merkmal_Switch"),
        notBuilt("AKT_Merkmal_Del"),
        notBuilt("AKT_Merkmal_StdDsnCommaList"),
        notBuilt("AKT_Merkmal_Contains"),
        notBuilt("AKT_Merkmal_Get"),
        notBuilt("AKT_Merkmal_Copy"),
        notBuilt("AKT_Detail_Delete"),
        notBuilt("AKT_Detail_Set"),
        notBuilt("AKT_Detail_Get"),
        notBuilt("AKT_Detail_SetOptionDsn"),
        notBuilt("AKT_Detail_GetOptionDsn"),
        notBuilt("AKT_Detail_Copy"),
    };
}

}  // namespace members

}  // namespace kx::developer
