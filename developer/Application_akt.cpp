// Application: the AKT_ family (activities); its members in interface order. The shared members
// are those of every entity family; creation, activity types, e-mail, copy and links hold their
// places until they are built.
#include "developer/Application.h"
#include "developer/ApplicationMembers.h"
#include "developer/EntityFamily.h"
#include "developer/EntityMembers.h"

namespace kx::developer {

using namespace kx::automation;

namespace members {

MemberList akt() {
    return interfaceOf<kAKT>(
        notBuilt("AKT_Create"),
        {{Common::Create,
          {notBuilt("AKT_SetAktArtByDsn"), notBuilt("AKT_SetAktArt"), notBuilt("AKT_CreateEMail")}},
         {Common::New, {notBuilt("AKT_Copy")}},
         {Common::Update, {parentMember<kAKT>(), rootMember<kAKT>(), notBuilt("AKT_Blob_Add")}},
         {Common::Merkmal_Contains, {notBuilt("AKT_Merkmal_Get"), notBuilt("AKT_Merkmal_Copy")}},
         {Common::Detail_GetOptionDsn, {notBuilt("AKT_Detail_Copy")}}});
}

}  // namespace members

}  // namespace kx::developer
