// The server's text functions.
#include "platform/db/sqlite/FunctionSupport.h"

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/AutomationError.h"
#include "platform/db/sqlite/ServerCollations.h"
#include "platform/text/Unicode.h"

namespace kx::db::sqlite::fn {

// ---- text functions ------------------------------------------------------------------------------

void lenFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB)
        return sqlite3_result_int64(ctx, sqlite3_value_bytes(argv[0]));
    sqlite3_result_int64(ctx, charCount(trimTrailingBlanks(argText(argv[0]))));
}

// KX_DATALENGTH(x, spec): the bytes of x in its server type, spec as the rewrite gives it: "1" or
// "2" bytes a character, "=n" a fixed size, "" the bytes stored, "?" a type it cannot tell.
void serverDatalengthFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const std::string_view spec = argText(argv[1]);
    if (!spec.empty() && spec[0] == '=') return sqlite3_result_int64(ctx, std::atoll(std::string(spec.substr(1)).c_str()));
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB || spec.empty())
        return sqlite3_result_int64(ctx, sqlite3_value_bytes(argv[0]));
    if (spec == "?")
        return fail(ctx, hresult::kCommandText,
                    "DATALENGTH of an expression whose server type the embedded database cannot tell is not supported.");
    const std::string_view s = argText(argv[0]);
    int64_t units = 0;
    for (size_t k = 0; k < s.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(s[k]);
        if ((c & 0xC0) == 0x80) continue;
        units += spec == "2" && c >= 0xF0 ? 2 : 1;  // beyond the BMP: a surrogate pair
    }
    sqlite3_result_int64(ctx, units * (spec == "2" ? 2 : 1));
}

void datalengthFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB)
        return sqlite3_result_int64(ctx, sqlite3_value_bytes(argv[0]));
    sqlite3_result_int64(ctx, static_cast<int64_t>(argText(argv[0]).size()));
}

// LEFT, RIGHT and SUBSTRING count characters of texts and bytes of binary values.
void sliceResult(sqlite3_context* ctx, sqlite3_value* v, int64_t from, int64_t count) {
    if (sqlite3_value_type(v) == SQLITE_BLOB) {
        std::string_view b = argBytes(v);
        int64_t n = static_cast<int64_t>(b.size());
        from = std::clamp<int64_t>(from, 0, n);
        count = std::clamp<int64_t>(count, 0, n - from);
        sqlite3_result_blob(ctx, b.data() + from, static_cast<int>(count), SQLITE_TRANSIENT);
        return;
    }
    std::string_view s = argText(v);
    if (from < 0) from = 0;
    if (count < 0) count = 0;
    size_t a = byteOffset(s, from);
    size_t z = a + byteOffset(s.substr(a), count);
    sqlite3_result_text(ctx, s.data() + a, static_cast<int>(z - a), SQLITE_TRANSIENT);
}

void leftFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    int64_t n = sqlite3_value_int64(argv[1]);
    if (n < 0)
        return fail(ctx, hresult::kCommandText, "Invalid length parameter passed to the left function.");
    sliceResult(ctx, argv[0], 0, n);
}

void rightFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    int64_t n = sqlite3_value_int64(argv[1]);
    if (n < 0)
        return fail(ctx, hresult::kCommandText, "Invalid length parameter passed to the right function.");
    int64_t len = sqlite3_value_type(argv[0]) == SQLITE_BLOB ? sqlite3_value_bytes(argv[0])
                                                             : charCount(argText(argv[0]));
    sliceResult(ctx, argv[0], std::max<int64_t>(0, len - n), n);
}

void substringFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    constexpr int64_t kFar = int64_t{1} << 40;  // longer than any value; keeps start + len exact
    int64_t start = std::clamp<int64_t>(sqlite3_value_int64(argv[1]), -kFar, kFar);
    int64_t len = argc > 2 ? std::min<int64_t>(sqlite3_value_int64(argv[2]), kFar) : INT32_MAX;
    if (len < 0)
        return fail(ctx, hresult::kCommandText, "Invalid length parameter passed to the substring function.");
    // Characters start..start+len-1 (1-based); positions before 1 exist but hold nothing.
    int64_t last = start + len - 1;  // inclusive
    int64_t first = std::max<int64_t>(start, 1);
    sliceResult(ctx, argv[0], first - 1, last - first + 1);
}

// Where the folded `needle` first occurs in the folded `hay` at or after index `from` (0-based),
// npos when nowhere: Knuth-Morris-Pratt, linear in the text whatever the two hold.
size_t findFolded(const std::vector<UChar32>& needle, const std::vector<UChar32>& hay, size_t from, Budget& budget) {
    const size_t m = needle.size();
    if (m == 0 || hay.size() < m) return std::string::npos;
    std::vector<size_t> back(m, 0);
    for (size_t i = 1, k = 0; i < m; ++i) {
        while (k > 0 && needle[i] != needle[k]) k = back[k - 1];
        if (needle[i] == needle[k]) ++k;
        back[i] = k;
    }
    for (size_t i = from, k = 0; i < hay.size(); ++i) {
        if (budget.spend()) return std::string::npos;
        while (k > 0 && hay[i] != needle[k]) k = back[k - 1];
        if (hay[i] == needle[k]) ++k;
        if (k == m) return i + 1 - m;
    }
    return std::string::npos;
}

// The characters of s as the collation compares them (case folded where case does not count ...).
std::vector<UChar32> foldedCodePoints(std::string_view s, TextCollation c) {
    std::vector<UChar32> out = codePoints(s);
    for (auto& ch : out) ch = likeChar(c, ch);
    return out;
}

// What CHARINDEX and REPLACE seek is led by the mark of a collation the query names on their
// input (ServerCollations.h): taken off here, it gives the collation they compare under; without
// one they compare under the database's.
TextCollation soughtCollation(std::string_view& sought) {
    int32_t k = 0;
    UChar32 first = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(sought.data()), k, static_cast<int32_t>(sought.size()), first);
    const std::optional<TextCollation> c = sought.empty() ? std::nullopt : collationOfMark(first);
    if (!c) return TextCollation::CiAs;
    sought.remove_prefix(static_cast<size_t>(k));
    return *c;
}

void charindexFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    const int64_t start = argc > 2 ? sqlite3_value_int64(argv[2]) : 1;
    std::string_view sought = argText(argv[0]);
    const TextCollation c = soughtCollation(sought);
    const std::vector<UChar32> n = foldedCodePoints(sought, c), h = foldedCodePoints(argText(argv[1]), c);
    Budget budget(ctx);
    const size_t from = start > 1 ? static_cast<size_t>(std::min<int64_t>(start - 1, static_cast<int64_t>(h.size()))) : 0;
    const size_t at = findFolded(n, h, from, budget);
    if (budget.over()) return;
    sqlite3_result_int64(ctx, at == std::string::npos ? 0 : static_cast<int64_t>(at) + 1);
}

void upperFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    resultText(ctx, kx::text::upper(argText(argv[0])));
}

void lowerFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    resultText(ctx, kx::text::lower(argText(argv[0])));
}

// REPLACE compares without regard to case, as under the server's default collation, or under the
// collation named on its input. Each match is found from where the last one ended, in time linear
// in the text.
void replaceFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    std::string_view s = argText(argv[0]), from = argText(argv[1]), to = argText(argv[2]);
    const TextCollation c = soughtCollation(from);
    if (from.empty()) return resultText(ctx, std::string(s));
    const std::vector<UChar32> fs = foldedCodePoints(s, c), ff = foldedCodePoints(from, c);
    // Byte offsets of each character so that unreplaced text is copied unchanged.
    std::vector<size_t> offs;
    offs.reserve(fs.size() + 1);
    {
        const auto* p = reinterpret_cast<const uint8_t*>(s.data());
        int32_t n = static_cast<int32_t>(s.size()), k = 0;
        while (k < n) {
            offs.push_back(static_cast<size_t>(k));
            U8_FWD_1(p, k, n);
        }
        offs.push_back(s.size());
    }
    Budget budget(ctx);
    std::string out;
    size_t i = 0;
    while (i < fs.size()) {
        const size_t hit = findFolded(ff, fs, i, budget);
        if (budget.over()) return;
        const size_t upto = hit == std::string::npos ? fs.size() : hit;
        if (!fitsLengthLimit(ctx, out.size() + (offs[upto] - offs[i]))) return;
        out.append(s.substr(offs[i], offs[upto] - offs[i]));
        if (hit == std::string::npos) break;
        if (!fitsLengthLimit(ctx, out.size() + to.size())) return;
        out += to;
        i = hit + ff.size();
    }
    resultText(ctx, out);
}

void spaceFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    int64_t n = sqlite3_value_int64(argv[0]);
    if (n < 0) return sqlite3_result_null(ctx);
    resultText(ctx, std::string(static_cast<size_t>(std::min<int64_t>(n, 8000)), ' '));
}

// REPLICATE(text, count, limit): the copies, cut at `limit` characters (the server type's bound;
// 0 for none, where the engine's own bound on a value's size applies).
void replicateFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(2, argv)) return sqlite3_result_null(ctx);
    int64_t n = sqlite3_value_int64(argv[1]);
    if (n < 0) return sqlite3_result_null(ctx);
    std::string_view s = argText(argv[0]);
    const int64_t limit = argc > 2 ? sqlite3_value_int64(argv[2]) : 8000;
    // The work is that of the result, whatever the count (an empty text never fills it).
    if (s.empty()) return resultText(ctx, std::string());
    const int64_t chars = charCount(s);
    int64_t copies = n;
    if (limit > 0) copies = std::min<int64_t>(n, limit / chars);
    if (!fitsLengthLimit(ctx, static_cast<size_t>(std::min<int64_t>(copies, INT32_MAX)) * s.size())) return;
    std::string out;
    out.reserve(static_cast<size_t>(copies) * s.size());
    for (int64_t k = 0; k < copies; ++k) out += s;
    if (limit > 0 && copies < n && copies * chars < limit) {
        // A part of one more copy fills the bound exactly.
        const std::vector<UChar32> cps = codePoints(s);
        out += fromCodePoints(cps, 0, static_cast<size_t>(limit - copies * chars));
    }
    resultText(ctx, out);
}

void concatFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    size_t total = 0;
    for (int i = 0; i < argc; ++i) total += argText(argv[i]).size();
    if (!fitsLengthLimit(ctx, total)) return;
    std::string out;
    for (int i = 0; i < argc; ++i) out += argText(argv[i]);
    resultText(ctx, out);
}

// STUFF(text, start, length, insert): Null when start lies outside the text or length is negative.
void stuffFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(3, argv)) return sqlite3_result_null(ctx);
    const std::vector<UChar32> s = codePoints(argText(argv[0]));
    const int64_t start = sqlite3_value_int64(argv[1]), len = sqlite3_value_int64(argv[2]);
    if (start < 1 || start > static_cast<int64_t>(s.size()) || len < 0) return sqlite3_result_null(ctx);
    const size_t a = static_cast<size_t>(start - 1);
    const size_t b = static_cast<size_t>(std::min<int64_t>(start - 1 + len, static_cast<int64_t>(s.size())));
    std::string out = fromCodePoints(s, 0, a);
    if (argc > 3 && sqlite3_value_type(argv[3]) != SQLITE_NULL) out += argText(argv[3]);
    out += fromCodePoints(s, b, s.size());
    resultText(ctx, out);
}

void reverseFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::vector<UChar32> s = codePoints(valueText(argv[0]));
    std::reverse(s.begin(), s.end());
    resultText(ctx, fromCodePoints(s, 0, s.size()));
}

// CONCAT: Null counts as an empty text.
void concatServerFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc < 2 || argc > 254)
        return fail(ctx, hresult::kCommandText, "The concat function requires 2 to 254 arguments.");
    std::string out;
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) != SQLITE_NULL) {
            const std::string part = valueText(argv[i]);
            if (!fitsLengthLimit(ctx, out.size() + part.size())) return;
            out += part;
        }
    resultText(ctx, out);
}

// CONCAT_WS(separator, a, b, ...): the values that are not Null, the separator between them.
void concatWsFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc < 3 || argc > 254)
        return fail(ctx, hresult::kCommandText, "The concat_ws function requires 3 to 254 arguments.");
    const std::string sep = sqlite3_value_type(argv[0]) == SQLITE_NULL ? std::string() : valueText(argv[0]);
    std::string out;
    bool first = true;
    for (int i = 1; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) continue;
        const std::string part = valueText(argv[i]);
        if (!fitsLengthLimit(ctx, out.size() + sep.size() + part.size())) return;
        if (!first) out += sep;
        out += part;
        first = false;
    }
    resultText(ctx, out);
}

// TRANSLATE(text, from, to): each character of `from` in the text becomes the character at the
// same place of `to`; the two must be of the same length.
void translateFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(3, argv)) return sqlite3_result_null(ctx);
    const std::vector<UChar32> s = codePoints(argText(argv[0])), from = codePoints(argText(argv[1])),
                               to = codePoints(argText(argv[2]));
    if (from.size() != to.size())
        return fail(ctx, hresult::kCommandText,
                    "The second and third arguments of the TRANSLATE built-in function must contain an equal number "
                    "of characters.");
    std::vector<UChar32> out(s);
    for (UChar32& c : out)
        for (size_t k = 0; k < from.size(); ++k)
            if (c == from[k]) {
                c = to[k];
                break;
            }
    resultText(ctx, fromCodePoints(out, 0, out.size()));
}

void ncharFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const int64_t c = sqlite3_value_int64(argv[0]);
    if (c < 0 || c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) return sqlite3_result_null(ctx);
    resultText(ctx, fromCodePoints({static_cast<UChar32>(c)}, 0, 1));
}

}  // namespace kx::db::sqlite::fn
