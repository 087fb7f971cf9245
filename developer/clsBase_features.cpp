// clsBase: feature links of any record table (Mkm_ members), kept in the table T + "MKM".
// Not built yet: each member raises 445.
#include "developer/clsBase.h"
#include "platform/automation/AutomationError.h"

namespace kx::developer {

using namespace kx::automation;

namespace {
[[noreturn]] void notBuilt() { throw AutomationError::runtime(445, "KXDeveloper"); }
}  // namespace

bool clsBase::Mkm_Exists(const std::string&, const std::string&, const std::string&) { notBuilt(); }
bool clsBase::Mkm_Switch(const std::string&, const std::string&, const std::string&, std::string&) { notBuilt(); }
bool clsBase::Mkm_Add(const std::string&, const std::string&, const std::string&) { notBuilt(); }
bool clsBase::Mkm_Del(const std::string&, const std::string&, const std::string&) { notBuilt(); }
std::string clsBase::Mkm_Get(const std::string&, const std::string&) { notBuilt(); }
void clsBase::Mkm_Copy(const std::string&, const std::string&, const std::string&) { notBuilt(); }

}  // namespace kx::developer
