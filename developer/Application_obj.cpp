// Application: the OBJ_ family (property objects and their pictures); its members in interface order.
#include "developer/Application.h"
#include "developer/ApplicationMembers.h"

namespace kx::developer {

using namespace kx::automation;

namespace members {

MemberList obj() {
    return {
        notBuilt("OBJ_Find"),
        notBuilt("OBJ_FindDSN"),
        notBuilt("OBJ_Show"),
        notBuilt("OBJ_ShowDSN"),
        notBuilt("OBJ_Create"),
        notBuilt("OBJ_New"),
        notBuilt("OBJ_FindByDSN"),
        notBuilt("OBJ_FindByKennung"),
        notBuilt("OBJ_FindDsnByKennung"),
        notBuilt("OBJ_Delete"),
        notBuilt("OBJ_DeleteByDsn"),
        notBuilt("OBJ_Update"),
        notBuilt("OBJ_GetParentOBJDsn"),
        notBuilt("OBJ_GetRootOBJDsn"),
        notBuilt("OBJ_Bild_Set"),
        notBuilt("OBJ_Bild_Get"),
        notBuilt("OBJ_Bild_MakeFileName"),
        notBuilt("OBJ_Bild_StdBezLang"),
        notBuilt("OBJ_Bild_StdBezKurz"),
        notBuilt("OBJ_Merkmal_Add"),
        notBuilt("OBJ_Merkmal_Switch"),
        notBuilt("OBJ_Merkmal_Del"),
        notBuilt("OBJ_Merkmal_StdDsnCommaList"),
        notBuilt("OBJ_Merkmal_Contains"),
        notBuilt("OBJ_Detail_Delete"),
        notBuilt("OBJ_Detail_Set"),
        notBuilt("OBJ_Detail_Get"),
        notBuilt("OBJ_Detail_SetOptionDsn"),
        notBuilt("OBJ_Detail_GetOptionDsn"),
    };
}

}  // namespace members

}  // namespace kx::developer
