// Application: the AD_ family (addresses); its members in interface order.
#include "developer/Application.h"
#include "developer/ApplicationMembers.h"

namespace kx::developer {

using namespace kx::automation;

namespace members {

MemberList ad() {
    return {
        notBuilt("AD_Find"),
        notBuilt("AD_FindDSN"),
        notBuilt("AD_Show"),
        notBuilt("AD_ShowDSN"),
        notBuilt("AD_Create"),
        notBuilt("AD_New"),
        notBuilt("AD_SetName"),
        notBuilt("AD_SetNameAndSalutation"),
        notBuilt("AD_GetName"),
        notBuilt("AD_FindByDSN"),
        notBuilt("AD_FindByKennung"),
        notBuilt("AD_FindDsnByKennung"),
        notBuilt("AD_FindDSNByPhoneEMail"),
        notBuilt("AD_Delete"),
        notBuilt("AD_DeleteByDsn"),
        notBuilt("AD_Update"),
        notBuilt("AD_GetPhoneList"),
        notBuilt("AD_SetPhoneList"),
        notBuilt("AD_GetDetails"),
        notBuilt("AD_GetDetailsDsn"),
        notBuilt("AD_GetParentAdDsn"),
        notBuilt("AD_GetRootAdDsn"),
        notBuilt("AD_GetStdBriefAnrede"),
        notBuilt("AD_Merkmal_Add"),
        notBuilt("AD_Merkmal_Switch"),
        notBuilt("AD_Merkmal_Del"),
        notBuilt("AD_Merkmal_StdDsnCommaList"),
        notBuilt("AD_Merkmal_Contains"),
    };
}

}  // namespace members

}  // namespace kx::developer
