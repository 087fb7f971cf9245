// Application: the BLOB_ family (documents of a record); its members in interface order.
#include "developer/Application.h"
#include "developer/ApplicationMembers.h"

namespace kx::developer {

using namespace kx::automation;

namespace members {

MemberList blob() {
    return {
        notBuilt("BLOB_Add"),
        notBuilt("BLOB_Del"),
        notBuilt("BLOB_GetInfo"),
        notBuilt("BLOB_GetDsnCommaList"),
        notBuilt("BLOB_GetFilename"),
        notBuilt("BLOB_SaveAs"),
        notBuilt("BLOB_Copy"),
    };
}

}  // namespace members

}  // namespace kx::developer
