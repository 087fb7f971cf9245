// Application: the FldArtOp_ family (options of field types); its members in interface order.
#include "developer/Application.h"
#include "developer/ApplicationMembers.h"

namespace kx::developer {

using namespace kx::automation;

namespace members {

MemberList fldartop() {
    return {
        notBuilt("FldArtOp_FindDsnByName"),
        notBuilt("FldArtOp_FindByName"),
        notBuilt("FldArtOp_FindByFldArt"),
        notBuilt("FldArtOp_Find"),
        notBuilt("FldArtOp_FindDSN"),
        notBuilt("FldArtOp_Create"),
        notBuilt("FldArtOp_New"),
        notBuilt("FldArtOp_FindByDSN"),
        notBuilt("FldArtOp_NameByDSN"),
        notBuilt("FldArtOp_NameByDSNList"),
        notBuilt("FldArtOp_Delete"),
        notBuilt("FldArtOp_DeleteByDsn"),
        notBuilt("FldArtOp_Update"),
    };
}

}  // namespace members

}  // namespace kx::developer
