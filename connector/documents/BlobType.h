#pragma once
// The kinds of stored documents (column lngTyp of table BLOB).
#include <cstdint>

namespace kx::connector {

enum BLOB_TYPE : int32_t {
    blobword = 1,
    blobole = 2,
    blobarchiv = 3,
    blobsound = 4,
    blobexcel = 5,
    BlobAttachment = 6,
    BlobAttachmentLink = 7,
};

}  // namespace kx::connector
