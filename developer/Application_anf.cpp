// Application: the ANF_ family (enquiries); its members in interface order.
#include "developer/Application.h"
#include "developer/ApplicationMembers.h"

namespace kx::developer {

using namespace kx::automation;

namespace members {

MemberList anf() {
    return {
        notBuilt("ANF_Find"),
        notBuilt("ANF_FindDSN"),
        notBuilt("ANF_Show"),
        notBuilt("ANF_ShowDSN"),
        notBuilt("ANF_Create"),
        notBuilt("ANF_New"),
        notBuilt("ANF_FindByDSN"),
        notBuilt("ANF_FindByKennung"),
        notBuilt("ANF_FindDsnByKennung"),
        notBuilt("ANF_Delete"),
        notBuilt("ANF_DeleteByDsn"),
        notBuilt("ANF_Update"),
        notBuilt("ANF_Merkmal_Add"),
        notBuilt("ANF_Merkmal_Switch"),
        notBuilt("ANF_Merkmal_Del"),
        notBuilt("ANF_Merkmal_StdDsnCommaList"),
        notBuilt("ANF_Merkmal_Contains"),
        notBuilt("ANF_Detail_Delete"),
        notBuilt("ANF_Detail_Set"),
        notBuilt("ANF_Detail_Get"),
        notBuilt("ANF_Detail_SetOptionDsn"),
        notBuilt("ANF_Detail_GetOptionDsn"),
    };
}

}  // namespace members

}  // namespace kx::developer
