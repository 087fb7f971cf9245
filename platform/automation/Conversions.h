#pragma once
// The BASIC conversion and test functions under their BASIC names, and BASIC's comparison of
// Variants. Text forms follow the regional settings of platform/text (German by default) except
// where BASIC itself uses the invariant form (Val, Str).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/automation/Variant.h"

namespace kx::automation {

inline std::string CStr(const Variant& v) {
    return v.toString();
}
inline bool CBool(const Variant& v) {
    return v.toBool();
}
inline uint8_t CByte(const Variant& v) {
    return v.toByte();
}
inline int16_t CInt(const Variant& v) {
    return v.toInteger();
}
inline int32_t CLng(const Variant& v) {
    return v.toLong();
}
inline float CSng(const Variant& v) {
    return v.toSingle();
}
inline double CDbl(const Variant& v) {
    return v.toDouble();
}
inline Currency CCur(const Variant& v) {
    return v.toCurrency();
}
// CDate as a Date Variant (use .toDate() for the serial).
inline Variant CDate(const Variant& v) {
    return Variant::date(v.toDate());
}
// CVar: the value itself (an object's default value).
inline Variant CVar(const Variant& v) {
    return v.resolved();
}

// Val: the leading number of a text, invariant ("." is the decimal point), blanks anywhere
// ignored, "&H"/"&O" prefixes; 0 when the text does not start with a number. Null raises 94.
double Val(const Variant& v);
double Val(std::string_view text);
inline double Val(const std::string& text) {
    return Val(std::string_view(text));
}
inline double Val(const char* text) {
    return Val(std::string_view(text));
}
// Str: a number in invariant form, with a leading blank when not negative. Null gives Null.
Variant Str(const Variant& v);
// Hex / Oct: the number rounded to a whole number; negative Integers give four hex digits,
// other negatives eight. Null gives Null, Empty "0".
Variant Hex(const Variant& v);
Variant Oct(const Variant& v);
// Int rounds down, Fix toward zero; both keep the value's type (a String becomes a Double).
// Null gives Null.
Variant Int(const Variant& v);
Variant Fix(const Variant& v);
// Abs and Sgn with the same type rules.
Variant Abs(const Variant& v);
int Sgn(const Variant& v);

bool IsNumeric(const Variant& v);
bool IsDate(const Variant& v);
inline bool IsNull(const Variant& v) {
    return v.isNull();
}
inline bool IsEmpty(const Variant& v) {
    return v.isEmpty();
}
inline bool IsObject(const Variant& v) {
    return v.isObject();
}
inline bool IsMissing(const Variant& v) {
    return v.isMissing();
}
inline bool IsArray(const Variant& v) {
    return v.isArray();
}
inline int VarType(const Variant& v) {
    return v.varType();
}
inline std::string TypeName(const Variant& v) {
    return v.typeName();
}
// LBound / UBound of an array Variant (13 when not an array, 9 for a missing dimension).
int32_t LBound(const Variant& v, int dim = 1);
int32_t UBound(const Variant& v, int dim = 1);

enum class CompareMethod { Binary = 0, Text = 1 };

// BASIC's comparison of two Variants: <0, 0, >0, or nothing when either side is Null (the
// comparison is then Null, which no If takes as true).
//   - Empty equals 0 against a number, "" against a text, and another Empty.
//   - Numbers (Boolean True is -1, Dates their serial, Currency exact) compare by value.
//   - Texts compare code point by code point (Binary) or without regard to case (Text).
//   - A number against a text: the number is the smaller.
//   - Objects compare by their default value; Nothing raises 91; arrays raise 13.
std::optional<int> compare(const Variant& a, const Variant& b, CompareMethod method = CompareMethod::Binary);
// a = b as BASIC evaluates it: True, False or Null.
Variant equals(const Variant& a, const Variant& b, CompareMethod method = CompareMethod::Binary);
// Convenience: true only when a = b is True (Null counts as not equal).
inline bool isEqual(const Variant& a, const Variant& b, CompareMethod method = CompareMethod::Binary) {
    auto c = compare(a, b, method);
    return c && *c == 0;
}

// a & b: concatenation of the text forms; Null counts as "" unless both are Null (then Null).
Variant concat(const Variant& a, const Variant& b);

}  // namespace kx::automation
