// clsBase: detail values of any record table (Det_ members), kept in the table T + "DET" and
// always reached through the master record. Not built yet: each member raises 445.
#include "developer/clsBase.h"
#include "platform/automation/AutomationError.h"

namespace kx::developer {

using namespace kx::automation;

namespace {
[[noreturn]] void notBuilt() { throw AutomationError::runtime(445, "KXDeveloper"); }
}  // namespace

std::string clsBase::Det_GetValue(const std::string&, const std::string&, const std::string&) { notBuilt(); }
bool clsBase::Det_GetNumValue(const std::string&, const std::string&, const std::string&, Variant&, Variant&) {
    notBuilt();
}
bool clsBase::Det_SetValue(const std::string&, const std::string&, const std::string&, std::string&,
                           const std::string&, const std::string&) {
    notBuilt();
}
bool clsBase::Det_Delete(const std::string&, const std::string&, const std::string&) { notBuilt(); }
bool clsBase::Det_SetValueWithEMSK(const std::string&, const std::string&, const std::string&, std::string&,
                                   const std::string&, const std::string&) {
    notBuilt();
}
int32_t clsBase::Det_Copy(const std::string&, const std::string&, const std::string&) { notBuilt(); }
std::string clsBase::Det_GetOptionDsn(const std::string&, const std::string&, const std::string&) { notBuilt(); }
bool clsBase::Det_SetOptionDsn(const std::string&, const std::string&, const std::string&, const std::string&,
                               const std::string&) {
    notBuilt();
}

}  // namespace kx::developer
