// cDAL: the member table in interface order, construction, the settings and Init.
#include "connector/data/cDAL.h"

#include "connector/util/cUtil.h"
#include "platform/automation/Conversions.h"
#include "platform/text/Strings.h"

namespace kx::connector {

using namespace kx::automation;

const ClassInfo& cDAL::classInfo() const {
    static const ClassInfo info(
        "cDAL", {
                    propGet("SqlTimeOut", &cDAL::SqlTimeOut),
                    propLet("SqlTimeOut", &cDAL::setSqlTimeOut),
                    propGet("ConnectionTimeOut", &cDAL::ConnectionTimeOut),
                    propLet("ConnectionTimeOut", &cDAL::setConnectionTimeOut),
                    propGet("IsDienst", &cDAL::IsDienst),
                    propLet("IsDienst", &cDAL::setIsDienst),
                    method("Execute", &cDAL::Execute),
                    method("GetRecordDSN", &cDAL::GetRecordDSN),
                    method("GetRecordset", &cDAL::GetRecordset, {int32_t{ado::adLockReadOnly}, true}),
                    method("GetShapes", &cDAL::GetShapes, {int32_t{ado::adLockReadOnly}}),
                    method("RunSQLScript", &cDAL::RunSQLScript, {""}),
                    method("BlobToFile", &cDAL::BlobToFile, {int32_t{-1}, int32_t{1048576}}),
                    method("FileToBlobSlow", &cDAL::FileToBlobSlow, {int32_t{1048576}}),
                    method("FileToBlob", &cDAL::FileToBlob, {int32_t{163840}}),
                    method("ExecQuery", &cDAL::ExecQuery),
                    method("UpdateRecordSet", &cDAL::UpdateRecordSet),
                    method("UpdateRecordSetTimeStamp", &cDAL::UpdateRecordSetTimeStamp),
                    method("OpenWholeTable", &cDAL::OpenWholeTable, {int32_t{ado::adLockReadOnly}}),
                    method("OpenTableDSN", &cDAL::OpenTableDSN, {int32_t{ado::adLockReadOnly}}),
                    method("ExecuteScalar", &cDAL::ExecuteScalar, {int32_t{ado::adLockReadOnly}, int32_t{0}}),
                    method("OpenTableWert", &cDAL::OpenTableWert, {int32_t{ado::adLockReadOnly}}),
                    method("OpenEmptyTable", &cDAL::OpenEmptyTable, {int32_t{ado::adLockReadOnly}}),
                    method("RunSPDSN", &cDAL::RunSPDSN, {int32_t{ado::adLockReadOnly}}),
                    method("Copy", &cDAL::Copy, {""}),
                    method("MdbUpdate", &cDAL::MdbUpdate),
                    method("MdbValidDy", &cDAL::MdbValidDy),
                    method("MdbNoNullFields", &cDAL::MdbNoNullFields),
                    method("MdbAddnew", &cDAL::MdbAddnew),
                    method("MdbInsert", &cDAL::MdbInsert),
                    method("GetDBF", &cDAL::GetDBF),
                    method("Delete", &cDAL::Delete),
                    method("GetFieldList", &cDAL::GetFieldList),
                    method("GetBothFieldList", &cDAL::GetBothFieldList),
                    method("Init", &cDAL::Init),
                    method("GetDBString", &cDAL::GetDBString),
                    method("GetXLSRecordset", &cDAL::GetXLSRecordset),
                    method("GetXLSSchemaTables", &cDAL::GetXLSSchemaTables),
                });
    return info;
}

cDAL::cDAL() : util_(make<cUtil>()) {}

cDAL::~cDAL() = default;

namespace {

// A value of section OPTIONS: its leading number, rounded half to even (an empty or non-numeric
// value gives 0; one too large for a Long raises the overflow error).
int32_t optionValue(cUtil& util, const std::string& file, const char* key, std::string defaultValue) {
    return Variant(Val(util.IniGet("OPTIONS", key, defaultValue, file))).toLong();
}

}  // namespace

void cDAL::Init(const std::string& strIniFile) {
    IniFile_ = strIniFile;
    IsolationLevel_ = optionValue(*util_, strIniFile, "IsolationLevel", "0");
    SqlTimeOut_ = optionValue(*util_, strIniFile, "SqlTimeOut", "-1");
    ConnectionTimeOut_ = optionValue(*util_, strIniFile, "ConnectionTimeOut", "-1");
}

std::string cDAL::GetDBString(std::string& strValue) {
    return text::replace(strValue, "'", "''");
}

}  // namespace kx::connector
