// cDAL: SQL scripts and outside data sources (dBASE files, Excel workbooks).
// Not provided yet: every member raises a "not available" error, so the member table stays complete.
#include <string>

#include "connector/data/cDAL.h"
#include "platform/automation/AutomationError.h"

namespace kx::connector {

namespace {
[[noreturn]] void notAvailable(const char* member) {
    throw kx::automation::AutomationError(445, std::string("cDAL.") + member,
                                          std::string(member) + " is not available on this platform");
}
}  // namespace

cDAL::Variant cDAL::RunSQLScript(ConnectionPtr&, std::string&, std::string&) {
    notAvailable("RunSQLScript");
}

cDAL::RecordsetPtr cDAL::GetDBF(const std::string&) {
    notAvailable("GetDBF");
}

cDAL::RecordsetPtr cDAL::GetXLSRecordset(const std::string&, const std::string&) {
    notAvailable("GetXLSRecordset");
}

cDAL::RecordsetPtr cDAL::GetXLSSchemaTables(std::string&) {
    notAvailable("GetXLSSchemaTables");
}

}  // namespace kx::connector
