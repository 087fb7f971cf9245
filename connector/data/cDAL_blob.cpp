// cDAL: long fields, moved between blob columns and files in chunks.
// Not provided yet: every member raises a "not available" error, so the member table stays complete.
#include <string>

#include "connector/data/cDAL.h"
#include "connector/data/dalSupport.h"

namespace kx::connector {

using data_detail::notAvailable;

void cDAL::BlobToFile(FieldPtr&, const std::string&, int32_t&, int32_t&) {
    notAvailable("cDAL.", "BlobToFile");
}

void cDAL::FileToBlobSlow(const std::string&, FieldPtr&, int32_t&) {
    notAvailable("cDAL.", "FileToBlobSlow");
}

void cDAL::FileToBlob(const std::string&, FieldPtr&, int32_t&) {
    notAvailable("cDAL.", "FileToBlob");
}

}  // namespace kx::connector
