#include "platform/text/VisibleText.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace kx::text {

namespace {

// The length of the UTF-8 sequence at `at` (1 to 4), 0 when the bytes there are not one: a stray
// continuation byte, a cut sequence, an overlong form, a surrogate or a code point beyond U+10FFFF.
size_t sequenceAt(std::string_view s, size_t at, uint32_t& code) {
    const auto b = static_cast<unsigned char>(s[at]);
    code = b;
    if (b < 0x80) return 1;
    size_t n = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        code = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        code = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        code = b & 0x07;
    } else {
        return 0;
    }
    if (at + n > s.size()) return 0;
    for (size_t i = 1; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[at + i]);
        if ((c & 0xC0) != 0x80) return 0;
        code = code << 6 | (c & 0x3F);
    }
    if ((n == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)))
        return 0;
    return n;
}

bool isControl(uint32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

std::string hexEscape(const char* form, unsigned value) {
    char buf[12];
    std::snprintf(buf, sizeof buf, form, value);
    return buf;
}

// A control character (or a byte that is no UTF-8) as the shell's $'...' writes it.
std::string escaped(uint32_t code, bool isByte) {
    if (isByte) return hexEscape("\\x%02X", code);
    switch (code) {
        case 0x07: return "\\a";
        case 0x08: return "\\b";
        case 0x09: return "\\t";
        case 0x0A: return "\\n";
        case 0x0B: return "\\v";
        case 0x0C: return "\\f";
        case 0x0D: return "\\r";
        case 0x1B: return "\\e";
        default: return code < 0x80 ? hexEscape("\\x%02X", code) : hexEscape("\\u%04X", code);
    }
}

bool needsEscapes(std::string_view s) {
    for (size_t at = 0; at < s.size();) {
        uint32_t code = 0;
        const size_t n = sequenceAt(s, at, code);
        if (n == 0 || isControl(code)) return true;
        at += n;
    }
    return false;
}

// The $'...' form of the whole text.
std::string dollarQuoted(std::string_view s) {
    std::string out = "$'";
    for (size_t at = 0; at < s.size();) {
        uint32_t code = 0;
        const size_t n = sequenceAt(s, at, code);
        if (n == 0) {
            out += escaped(static_cast<unsigned char>(s[at]), true);
            ++at;
            continue;
        }
        if (isControl(code)) out += escaped(code, false);
        else if (code == '\\') out += "\\\\";
        else if (code == '\'') out += "\\'";
        else out.append(s.substr(at, n));
        at += n;
    }
    return out + "'";
}

}  // namespace

std::string visible(const std::string& text) {
    return needsEscapes(text) ? dollarQuoted(text) : text;
}

std::string quoted(const std::string& text) {
    if (needsEscapes(text)) return dollarQuoted(text);
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string visibleControls(const std::string& message) {
    std::string out;
    const std::string_view s = message;
    for (size_t at = 0; at < s.size();) {
        uint32_t code = 0;
        const size_t n = sequenceAt(s, at, code);
        if (n == 0) {
            out += escaped(static_cast<unsigned char>(s[at]), true);
            ++at;
            continue;
        }
        const bool lineBreak = code == '\n' || (code == '\r' && at + 1 < s.size() && s[at + 1] == '\n');
        if (isControl(code) && !lineBreak) out += escaped(code, false);
        else out.append(s.substr(at, n));
        at += n;
    }
    return out;
}

}  // namespace kx::text
