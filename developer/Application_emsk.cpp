// Application: the EMSK_ family (input masks); its members in interface order.
#include "developer/Application.h"
#include "developer/ApplicationMembers.h"

namespace kx::developer {

using namespace kx::automation;

namespace members {

MemberList emsk() {
    return {
        notBuilt("EMSK_FindDsnByName"),
        notBuilt("EMSK_FindByName"),
        notBuilt("EMSK_Find"),
        notBuilt("EMSK_FindDSN"),
        notBuilt("EMSK_Create"),
        notBuilt("EMSK_New"),
        notBuilt("EMSK_FindByDSN"),
        notBuilt("EMSK_NameByDSN"),
        notBuilt("EMSK_NameByDSNList"),
        notBuilt("EMSK_Delete"),
        notBuilt("EMSK_DeleteByDsn"),
        notBuilt("EMSK_Update"),
        notBuilt("EMSK_GetFldArtDsnList"),
        notBuilt("EMSK_AddFldArt"),
        notBuilt("EMSK_DelFldArt"),
        notBuilt("EMSK_ContainsFldArt"),
        notBuilt("EMSK_GetField"),
        notBuilt("EMSK_GetDefaultACL"),
        notBuilt("EMSK_GetBackcolor"),
        notBuilt("EMSK_GetFldArtOpFilter"),
        notBuilt("EMSK_GetMandatory"),
    };
}

}  // namespace members

}  // namespace kx::developer
