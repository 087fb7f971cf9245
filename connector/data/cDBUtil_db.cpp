// cDBUtil: the database members.
// Not provided yet: every member raises a "not available" error, so the member table stays complete.
#include "connector/data/cDBUtil.h"

#include <string>

#include "platform/automation/AutomationError.h"

namespace kx::connector {

namespace {
[[noreturn]] void notAvailable(const char* member) {
    throw kx::automation::AutomationError(445, std::string("cDBUtil.") + member,
                                          std::string(member) + " is not available on this platform");
}
}  // namespace

void cDBUtil::CopyFields(ObjectPtr&, ObjectPtr&) {
    notAvailable("CopyFields");
}

std::string cDBUtil::mdb_make_kennung(std::string&, ObjectPtr&, const std::string&, std::string&) {
    notAvailable("mdb_make_kennung");
}

std::string cDBUtil::valid_kennung(std::string&, std::string&) {
    notAvailable("valid_kennung");
}

std::string cDBUtil::srcTable(ObjectPtr&) {
    notAvailable("srcTable");
}

bool cDBUtil::ExistsField(ObjectPtr&, const std::string&) {
    notAvailable("ExistsField");
}

std::string cDBUtil::GetCurrentStampValue(const std::string&) {
    notAvailable("GetCurrentStampValue");
}

int32_t cDBUtil::GetDBVersion(const std::string&, const std::string&) {
    notAvailable("GetDBVersion");
}

std::string cDBUtil::rs2Text(ObjectPtr&) {
    notAvailable("rs2Text");
}

}  // namespace kx::connector
