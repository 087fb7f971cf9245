#include "platform/text/Normalization.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "platform/text/Unicode.h"

namespace kx::text {

bool equalsCanonically(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Bytes that are not UTF-8 would all read as the replacement character and compare equal.
    if (!isValidUtf8(a) || !isValidUtf8(b)) return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return false;
    const auto normal = [&](std::string_view s) {
        return nfc->normalize(
            icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size()))), status);
    };
    const icu::UnicodeString na = normal(a), nb = normal(b);
    return U_SUCCESS(status) && na == nb;
}

}  // namespace kx::text
