#pragma once
// The Windows-1252 code page ("ANSI" text of German Windows installations) both ways.
//
// All 256 byte values map to a character: the 27 printable specials of 0x80-0x9F (€ ‚ ƒ „ … † ‡ ˆ
// ‰ Š ‹ Œ Ž ‘ ’ “ ” • – — ˜ ™ š › œ ž Ÿ) to their Unicode characters, and the five codes the code
// page leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) to the C1 controls of the same number. So any
// byte sequence decodes and encodes back to the same bytes.
#include <cstdint>
#include <string>
#include <string_view>

namespace kx::text {

// The character of a code.
char32_t windows1252Char(uint8_t code);
// The code of a character, or -1 when the code page has none for it.
int windows1252Code(char32_t ch);

// Bytes in Windows-1252 to UTF-8 text. Never fails.
std::string fromWindows1252(std::string_view bytes);
// UTF-8 text to Windows-1252 bytes. A character the code page lacks (and a malformed UTF-8
// sequence) becomes "?", as the system's own conversion does; `lossy`, when given, reports
// whether that happened.
std::string toWindows1252(std::string_view utf8, bool* lossy = nullptr);
// True when every character of the (well-formed) UTF-8 text has a Windows-1252 code.
bool isWindows1252Text(std::string_view utf8);

}  // namespace kx::text
