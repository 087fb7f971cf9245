// Application: the AKTART_ family (activity types); its members in interface order.
#include "developer/Application.h"
#include "developer/ApplicationMembers.h"

namespace kx::developer {

using namespace kx::automation;

namespace members {

MemberList aktart() {
    return {
        notBuilt("AKTART_FindDsnByName"),
        notBuilt("AKTART_FindByName"),
        notBuilt("AKTART_Find"),
        notBuilt("AKTART_FindDSN"),
        notBuilt("AKTART_Create"),
        notBuilt("AKTART_New"),
        notBuilt("AKTART_FindByDSN"),
        notBuilt("AKTART_NameByDSN"),
        notBuilt("AKTART_NameByDSNList"),
        notBuilt("AKTART_Delete"),
        notBuilt("AKTART_DeleteByDsn"),
        notBuilt("AKTART_Update"),
    };
}

}  // namespace members

}  // namespace kx::developer
