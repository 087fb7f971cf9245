// cUtil: image shrinking and stamping.
// Not provided yet: every member raises a "not available" error, so the member table stays complete.
#include "connector/util/cUtil.h"
#include "connector/util/cUtil_internal.h"

namespace kx::connector {

cUtil::Variant cUtil::ShrinkJPG(const std::string& strFileName, const std::string& strzielfile,
                                int32_t lngMaxlen, int32_t lngMaxBreite, bool blnInsertCopyRight,
                                const std::string& strCopyRight) {
    util_detail::notAvailable("ShrinkJPG");
}

void cUtil::ChangeBitmap(ObjectPtr& frmLeadContainer, const std::string& strCopyRightText) {
    util_detail::notAvailable("ChangeBitmap");
}

}  // namespace kx::connector
