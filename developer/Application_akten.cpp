// Application: the AKTEN_ family (files); its members in interface order.
#include "developer/Application.h"
#include "developer/ApplicationMembers.h"

namespace kx::developer {

using namespace kx::automation;

namespace members {

MemberList akten() {
    return {
        notBuilt("AKTEN_Find"),
        notBuilt("AKTEN_FindDSN"),
        notBuilt("AKTEN_Show"),
        notBuilt("AKTEN_ShowDSN"),
        notBuilt("AKTEN_Create"),
        notBuilt("AKTEN_New"),
        notBuilt("AKTEN_FindByDSN"),
        notBuilt("AKTEN_FindByKennung"),
        notBuilt("AKTEN_FindDsnByKennung"),
        notBuilt("AKTEN_Delete"),
        notBuilt("AKTEN_DeleteByDsn"),
        notBuilt("AKTEN_Update"),
        notBuilt("AKTEN_Merkmal_Add"),
        notBuilt("AKTEN_Merkmal_Switch"),
        notBuilt("AKTEN_Merkmal_Del"),
        notBuilt("AKTEN_Merkmal_StdDsnCommaList"),
        notBuilt("AKTEN_Merkmal_Contains"),
        notBuilt("AKTEN_Detail_Delete"),
        notBuilt("AKTEN_Detail_Set"),
        notBuilt("AKTEN_Detail_Get"),
        notBuilt("AKTEN_Detail_SetOptionDsn"),
        notBuilt("AKTEN_Detail_GetOptionDsn"),
    };
}

}  // namespace members

}  // namespace kx::developer
