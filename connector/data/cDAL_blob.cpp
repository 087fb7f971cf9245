// cDAL: long fields, moved between blob columns and files in chunks.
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

void cDAL::BlobToFile(FieldPtr&, const std::string&, int32_t&, int32_t&) {
    notAvailable("BlobToFile");
}

void cDAL::FileToBlobSlow(const std::string&, FieldPtr&, int32_t&) {
    notAvailable("FileToBlobSlow");
}

void cDAL::FileToBlob(const std::string&, FieldPtr&, int32_t&) {
    notAvailable("FileToBlob");
}

}  // namespace kx::connector
