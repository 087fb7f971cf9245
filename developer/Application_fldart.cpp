// Application: the FldArt_ family (field types); its members in interface order.
#include "developer/Application.h"
#include "developer/ApplicationMembers.h"

namespace kx::developer {

using namespace kx::automation;

namespace members {

MemberList fldart() {
    return {
        notBuilt("FldArt_FindDsnByName"),
        notBuilt("FldArt_FindByName"),
        notBuilt("FldArt_Find"),
        notBuilt("FldArt_FindDSN"),
        notBuilt("FldArt_Create"),
        notBuilt("FldArt_New"),
        notBuilt("FldArt_FindByDSN"),
        notBuilt("FldArt_NameByDSN"),
        notBuilt("FldArt_NameByDSNList"),
        notBuilt("FldArt_SetTyp"),
        notBuilt("FldArt_GetTyp"),
        notBuilt("FldArt_Delete"),
        notBuilt("FldArt_DeleteByDsn"),
        notBuilt("FldArt_Update"),
    };
}

}  // namespace members

}  // namespace kx::developer
