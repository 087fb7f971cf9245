// cDAL: write-back of recordsets, record copy and deletion, field lists and field normalisation.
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

void cDAL::UpdateRecordSet(const std::string&, RecordsetPtr&) {
    notAvailable("UpdateRecordSet");
}

cDAL::Variant cDAL::UpdateRecordSetTimeStamp(const std::string&, RecordsetPtr&) {
    notAvailable("UpdateRecordSetTimeStamp");
}

void cDAL::Copy(const std::string&, const std::string&, const std::string&, const std::string&,
                const std::string&, const Variant&) {
    notAvailable("Copy");
}

void cDAL::MdbUpdate(RecordsetPtr&) {
    notAvailable("MdbUpdate");
}

bool cDAL::MdbValidDy(RecordsetPtr&) {
    notAvailable("MdbValidDy");
}

void cDAL::MdbNoNullFields(RecordsetPtr&) {
    notAvailable("MdbNoNullFields");
}

void cDAL::MdbAddnew(RecordsetPtr&) {
    notAvailable("MdbAddnew");
}

bool cDAL::MdbInsert(RecordsetPtr&) {
    notAvailable("MdbInsert");
}

void cDAL::Delete(const std::string&, const std::string&, const std::string&) {
    notAvailable("Delete");
}

std::string cDAL::GetFieldList(const Variant&, const std::string&) {
    notAvailable("GetFieldList");
}

std::string cDAL::GetBothFieldList(const Variant&, const std::string&, const std::string&) {
    notAvailable("GetBothFieldList");
}

}  // namespace kx::connector
