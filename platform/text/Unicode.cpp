#include "platform/text/Unicode.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace kx::text {
namespace {

template <typename Map>
std::string mapCodePoints(std::string_view s, Map map) {
    std::string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const int32_t n = static_cast<int32_t>(s.size());
    int32_t i = 0;
    while (i < n) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0) c = 0xFFFD;  // malformed byte: replacement character
        c = map(c);
        char buf[4];
        int32_t len = 0;
        UBool err = false;
        U8_APPEND(reinterpret_cast<uint8_t*>(buf), len, 4, c, err);
        (void)err;
        out.append(buf, static_cast<size_t>(len));
    }
    return out;
}

}  // namespace

std::string upper(std::string_view s) {
    return mapCodePoints(s, [](UChar32 c) { return u_toupper(c); });
}

std::string lower(std::string_view s) {
    return mapCodePoints(s, [](UChar32 c) { return u_tolower(c); });
}

std::string fold(std::string_view s) {
    return mapCodePoints(s, [](UChar32 c) { return u_foldCase(c, U_FOLD_CASE_DEFAULT); });
}

int compareNoCase(std::string_view a, std::string_view b) {
    const auto* pa = reinterpret_cast<const uint8_t*>(a.data());
    const auto* pb = reinterpret_cast<const uint8_t*>(b.data());
    const int32_t na = static_cast<int32_t>(a.size()), nb = static_cast<int32_t>(b.size());
    int32_t i = 0, j = 0;
    while (i < na && j < nb) {
        UChar32 ca, cb;
        U8_NEXT(pa, i, na, ca);
        U8_NEXT(pb, j, nb, cb);
        ca = u_foldCase(ca, U_FOLD_CASE_DEFAULT);
        cb = u_foldCase(cb, U_FOLD_CASE_DEFAULT);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (i < na) return 1;
    if (j < nb) return -1;
    return 0;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return compareNoCase(a, b) == 0;
}

bool isValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const int32_t n = static_cast<int32_t>(s.size());
    int32_t i = 0;
    while (i < n) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace kx::text
