#pragma once
// Case mapping and case-blind comparison of UTF-8 text. Simple (one-to-one) Unicode case mapping:
// "ä" becomes "Ä", "ß" stays "ß", so the length in characters never changes.
#include <string>
#include <string_view>

namespace kx::text {

std::string upper(std::string_view s);
std::string lower(std::string_view s);

// Case folding for keys and comparisons (simple folding, length-preserving).
std::string fold(std::string_view s);

bool equalsNoCase(std::string_view a, std::string_view b);
// <0, 0, >0 comparing code point by code point after simple case folding.
int compareNoCase(std::string_view a, std::string_view b);

// True when s is well-formed UTF-8.
bool isValidUtf8(std::string_view s);

}  // namespace kx::text
