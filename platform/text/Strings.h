#pragma once
// The BASIC string functions on UTF-8 text. Every length and position counts Unicode characters
// (code points), never bytes; positions start at 1 as in BASIC. A malformed byte sequence counts as
// one character wherever it stands, so no function splits a well-formed character.
//
// Arguments BASIC rejects raise AutomationError 5 (invalid procedure call or argument): a start
// below 1, a negative length or count, an empty character for String, and the like.
#include <cstdint>
#include <string>
#include <string_view>

namespace kx::text {

// The two comparison modes of InStr, InStrRev, Replace and StrComp.
enum class Compare {
    Binary,  // code point by code point, case-sensitive
    Text,    // without regard to case (simple case folding; ä equals Ä, ß equals only ß)
};

// Len: number of characters.
int64_t len(std::string_view s);

// Mid(s, start[, length]): the characters from `start` on (all of them, or at most `length`).
// A start past the end gives "".
std::string mid(std::string_view s, int64_t start);
std::string mid(std::string_view s, int64_t start, int64_t length);
// Left / Right: the first / last `n` characters (the whole text when n reaches its length).
std::string left(std::string_view s, int64_t n);
std::string right(std::string_view s, int64_t n);

// InStr([start,] s, find[, compare]): character position of the first occurrence of `find` at or
// after `start`, 0 when there is none. An empty `find` gives `start` (0 once start lies more than
// one past the end); an empty `s` gives 0.
int64_t inStr(int64_t start, std::string_view s, std::string_view find, Compare mode = Compare::Binary);
inline int64_t inStr(std::string_view s, std::string_view find, Compare mode = Compare::Binary) {
    return inStr(1, s, find, mode);
}
// InStrRev(s, find[, start[, compare]]): position of the last occurrence that lies wholly within
// the first `start` characters (-1: the whole text); 0 when there is none or start is past the end.
int64_t inStrRev(std::string_view s, std::string_view find, int64_t start = -1,
                 Compare mode = Compare::Binary);

// Replace(s, find, with[, start[, count[, compare]]]): BASIC's rule, including that the result
// begins at `start` (the characters before it are dropped). count -1 replaces every occurrence;
// occurrences are found left to right and text a replacement forms is not searched again.
// An empty `find` returns the text from `start` unchanged.
std::string replace(std::string_view s, std::string_view find, std::string_view with, int64_t start = 1,
                    int64_t count = -1, Compare mode = Compare::Binary);

// Trim / LTrim / RTrim: remove blanks (U+0020) only; tabs and line breaks stay.
std::string trim(std::string_view s);
std::string lTrim(std::string_view s);
std::string rTrim(std::string_view s);

// StrComp: -1, 0 or 1. Binary orders by code point; Text orders as the German collation does
// without regard to case (ä between a and b), which is what users see in sorted lists.
int strComp(std::string_view a, std::string_view b, Compare mode = Compare::Binary);

// Space(n) and String(n, ch): `ch` is a text whose first character repeats, or a character code
// taken as by Chr.
std::string space(int64_t n);
std::string stringOf(int64_t n, std::string_view ch);
std::string stringOf(int64_t n, int32_t code);

// UCase / LCase: simple Unicode case mapping (length in characters never changes).
std::string uCase(std::string_view s);
std::string lCase(std::string_view s);

// Asc: the Windows-1252 code of the first character (63, "?", when it has none there).
// AscW: its Unicode code point. Both raise 5 on "".
int32_t asc(std::string_view s);
int32_t ascW(std::string_view s);
// Chr: the character of a Windows-1252 code 0..255. ChrW: the character of a code point; values
// from -32768 to -1 are 16-bit codes written as negative Integers (+65536). Surrogates and values
// beyond U+10FFFF raise 5.
std::string chr(int32_t code);
std::string chrW(int32_t code);

// The Like operator: "?" one character, "*" any run, "#" one digit, [list] / [!list] with ranges
// (a-z); "[", "?", "#" and "*" stand for themselves inside brackets. Binary compares code points;
// Text compares without regard to case. A malformed bracket (no closing "]") raises 93.
bool like(std::string_view text, std::string_view pattern, Compare mode = Compare::Binary);

// UTF-8 helpers the functions above are built on, for callers that cut at character positions.
// Byte offset of the character at 0-based index `chars` (s.size() when the text is shorter).
size_t byteOffset(std::string_view s, int64_t chars);
// Appends the UTF-8 form of a code point (U+FFFD for a value that is no scalar value).
void appendUtf8(std::string& out, char32_t cp);
// The code points of `s` (malformed bytes become U+FFFD, one per malformed sequence).
std::u32string toCodePoints(std::string_view s);
std::string fromCodePoints(std::u32string_view cps);

}  // namespace kx::text
