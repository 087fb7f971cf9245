// clsBase: the current user's defaults (BEN_ members), read from the user's row through
// KX_CurrentUserRS. Not built yet: each member raises 445.
#include "developer/clsBase.h"
#include "platform/automation/AutomationError.h"

namespace kx::developer {

using namespace kx::automation;

namespace {
[[noreturn]] void notBuilt() { throw AutomationError::runtime(445, "KXDeveloper"); }
}  // namespace

std::string clsBase::BEN_MerkmalDsnCommaList() { notBuilt(); }
std::string clsBase::BEN_VorlageDsnCommaList() { notBuilt(); }
std::string clsBase::BEN_EMailAktArt() { notBuilt(); }
std::string clsBase::BEN_ScannerAktArt() { notBuilt(); }
std::string clsBase::BEN_Rechteschablone(int32_t) { notBuilt(); }
std::string clsBase::BEN_StdACL() { notBuilt(); }
std::string clsBase::BEN_Mkm() { notBuilt(); }

}  // namespace kx::developer
