// clsBase: FieldToFile, the export of a long field to a file in pieces.
#include "developer/clsBase.h"
#include "platform/automation/AutomationError.h"

namespace kx::developer {

using namespace kx::automation;

namespace {
[[noreturn]] void notBuilt() { throw AutomationError::runtime(445, "KXDeveloper"); }
}  // namespace

bool clsBase::FieldToFile(const FieldPtr&, const std::string&, int32_t&, int32_t&) { notBuilt(); }

}  // namespace kx::developer
