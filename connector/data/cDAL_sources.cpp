// cDAL: SQL scripts and outside data sources (dBASE files, Excel workbooks).
// Not provided yet: every member raises a "not available" error, so the member table stays complete.
#include <string>

#include "connector/data/cDAL.h"
#include "connector/data/dalSupport.h"

namespace kx::connector {

using data_detail::notAvailable;

cDAL::Variant cDAL::RunSQLScript(ConnectionPtr&, std::string&, std::string&) {
    notAvailable("cDAL.", "RunSQLScript");
}

cDAL::RecordsetPtr cDAL::GetDBF(const std::string&) {
    notAvailable("cDAL.", "GetDBF");
}

cDAL::RecordsetPtr cDAL::GetXLSRecordset(const std::string&, const std::string&) {
    notAvailable("cDAL.", "GetXLSRecordset");
}

cDAL::RecordsetPtr cDAL::GetXLSSchemaTables(std::string&) {
    notAvailable("cDAL.", "GetXLSSchemaTables");
}

}  // namespace kx::connector
