// Application: the MKM_ family (features); its members in interface order.
#include "developer/Application.h"
#include "developer/ApplicationMembers.h"

namespace kx::developer {

using namespace kx::automation;

namespace members {

MemberList mkm() {
    return {
        notBuilt("MKM_FindDsnByName"),
        notBuilt("MKM_FindByName"),
        notBuilt("MKM_Find"),
        notBuilt("MKM_FindDSN"),
        notBuilt("MKM_Create"),
        notBuilt("MKM_New"),
        notBuilt("MKM_FindByDSN"),
        notBuilt("MKM_NameByDSN"),
        notBuilt("MKM_NameByDSNList"),
        notBuilt("MKM_Delete"),
        notBuilt("MKM_DeleteByDsn"),
        notBuilt("MKM_Update"),
    };
}

}  // namespace members

}  // namespace kx::developer
