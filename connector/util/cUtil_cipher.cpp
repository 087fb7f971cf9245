// cUtil: the keyed text cipher.
// Not provided yet: every member raises a "not available" error, so the member table stays complete.
#include "connector/util/cUtil.h"
#include "connector/util/cUtil_internal.h"

namespace kx::connector {

std::string cUtil::StrToHex(const std::string& str) {
    util_detail::notAvailable("StrToHex");
}

std::string cUtil::HexToStr(const std::string& strHex) {
    util_detail::notAvailable("HexToStr");
}

std::string cUtil::Crypt(const std::string& strGeheim, int32_t lngKey) {
    util_detail::notAvailable("Crypt");
}

std::string cUtil::Decrypt(const std::string& str, const Variant& PGPKeyToken) {
    util_detail::notAvailable("Decrypt");
}

}  // namespace kx::connector
