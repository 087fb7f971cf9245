#pragma once
// A number written as text the way the server writes it. CAST and CONVERT to a character type and
// every implicit conversion to text (text functions, LIKE, CONCAT) go through numberAsText, so a
// value keeps the scale and form of its server type: decimal(p,s) with its s places, money with two
// places (style 0 and 1, with thousands commas in 1) or four (style 2), float and real in the
// style's digits with a three-digit exponent, integers and bit as their digits. The engine stores
// decimal and money values as integers or doubles without a scale, so the server type must come
// from the rewrite's typing; a caller that does not know it refuses the value instead of guessing.
// Internal to the driver.
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3_context;
struct sqlite3_value;

namespace kx::db::sqlite::fn {

enum class NumberKind { None, Integer, Bit, Decimal, Money, Float, Real };

// The kind of a declared server type; None for every other type, "" and the unknown type.
NumberKind numberKind(std::string_view decl);

struct NumberText {
    std::string text;    // the text, when error is empty
    int32_t number = 0;  // the OLE DB number of the failure
    std::string error;
    bool overflow = false;  // the failure is the value's: too long for the length (TRY_CAST gives Null)
};

// The engine's integer or double v, of the server type `decl` (a number kind), as CONVERT writes it
// into a character type of `length` characters (`national`: nchar or nvarchar) with `style`. Too
// long a text is "*" for an integer into char or varchar and the server's overflow error otherwise.
NumberText numberAsText(sqlite3_value* v, const std::string& decl, int style, int64_t length, bool national);

// KX_ASTEXT(x, 'server type', 'construct'): x converted implicitly to text, as the server does
// where a number meets a function that takes text or LIKE. A number whose type the rewrite could
// not tell is refused, naming the construct.
void asTextFn(sqlite3_context* ctx, int argc, sqlite3_value** argv);

}  // namespace kx::db::sqlite::fn
