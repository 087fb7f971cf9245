#include "platform/text/Windows1252.h"

#include <unicode/utf8.h>

#include "platform/text/Strings.h"

namespace kx::text {
namespace {

// 0x80..0x9F. Undefined codes keep the C1 control of the same number so every byte round-trips.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

}  // namespace

char32_t windows1252Char(uint8_t code) {
    return code >= 0x80 && code <= 0x9F ? kHigh[code - 0x80] : code;
}

int windows1252Code(char32_t ch) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return static_cast<int>(ch);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == ch) return 0x80 + i;
    return -1;
}

std::string fromWindows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char b : bytes) {
        const auto code = static_cast<uint8_t>(b);
        if (code < 0x80)
            out += b;
        else
            appendUtf8(out, windows1252Char(code));
    }
    return out;
}

std::string toWindows1252(std::string_view utf8, bool* lossy) {
    std::string out;
    out.reserve(utf8.size());
    bool lost = false;
    const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
    const int32_t n = static_cast<int32_t>(utf8.size());
    int32_t i = 0;
    while (i < n) {
        UChar32 ch;
        U8_NEXT(p, i, n, ch);
        const int code = ch < 0 ? -1 : windows1252Code(static_cast<char32_t>(ch));
        if (code < 0) {
            lost = true;
            out += '?';
        } else {
            out += static_cast<char>(code);
        }
    }
    if (lossy) *lossy = lost;
    return out;
}

bool isWindows1252Text(std::string_view utf8) {
    bool lossy = false;
    toWindows1252(utf8, &lossy);
    return !lossy;
}

}  // namespace kx::text
