// The collation CI_AS, LIKE and PATINDEX.
#include "platform/db/sqlite/FunctionSupport.h"

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <unicode/ucol.h>

#include "platform/base/AutomationError.h"
#include "platform/text/Unicode.h"

namespace kx::db::sqlite::fn {

// ---- collation ---------------------------------------------------------------------------------

// The sort order: ICU's root collation at secondary strength (letters in linguistic order, case
// ignored, accents counted); strings it finds equal are ordered by their simply case-folded code
// points, so only texts that differ in case alone compare equal.
UCollator* collator() {
    struct Holder {
        UCollator* c = nullptr;
        Holder() {
            UErrorCode err = U_ZERO_ERROR;
            c = ucol_open("", &err);
            if (U_FAILURE(err)) {
                c = nullptr;
                return;
            }
            ucol_setStrength(c, UCOL_SECONDARY);
        }
        ~Holder() {
            if (c) ucol_close(c);
        }
    };
    thread_local Holder h;
    return h.c;
}

int collate(void*, int na, const void* a, int nb, const void* b) {
    return compareCiAs(std::string_view(static_cast<const char*>(a), static_cast<size_t>(na)),
                       std::string_view(static_cast<const char*>(b), static_cast<size_t>(nb)));
}

// ---- LIKE ----------------------------------------------------------------------------------------

// One element of a LIKE pattern.
struct LikeItem {
    enum Kind { Any, One, Char, Set } kind = Any;
    UChar32 c = 0;
    bool negate = false;
    std::vector<std::pair<UChar32, UChar32>> ranges;  // folded
    static LikeItem make(Kind k, UChar32 ch = 0) {
        LikeItem it;
        it.kind = k;
        it.c = ch;
        return it;
    }
    bool matches(UChar32 x) const {
        switch (kind) {
            case One:
                return true;
            case Char:
                return x == c;
            case Set: {
                bool in = false;
                for (auto [lo, hi] : ranges)
                    if (x >= lo && x <= hi) in = true;
                return in != negate;
            }
            default:
                return false;
        }
    }
};

std::vector<LikeItem> compileLike(const std::vector<UChar32>& p, int escape) {
    std::vector<LikeItem> items;
    for (size_t i = 0; i < p.size(); ++i) {
        UChar32 c = p[i];
        if (escape >= 0 && c == escape && i + 1 < p.size()) {
            items.push_back(LikeItem::make(LikeItem::Char, foldChar(p[++i])));
        } else if (c == '%') {
            if (items.empty() || items.back().kind != LikeItem::Any)
                items.push_back(LikeItem::make(LikeItem::Any));
        } else if (c == '_') {
            items.push_back(LikeItem::make(LikeItem::One));
        } else if (c == '[') {
            size_t j = i + 1;
            LikeItem set = LikeItem::make(LikeItem::Set);
            if (j < p.size() && p[j] == '^') {
                set.negate = true;
                ++j;
            }
            size_t start = j;
            while (j < p.size() && (p[j] != ']' || j == start)) ++j;
            if (j >= p.size()) {  // no closing bracket: the bracket is a plain character
                items.push_back(LikeItem::make(LikeItem::Char, '['));
                continue;
            }
            for (size_t k = start; k < j; ++k) {
                if (k + 2 < j && p[k + 1] == '-') {
                    UChar32 lo = foldChar(p[k]), hi = foldChar(p[k + 2]);
                    set.ranges.emplace_back(std::min(lo, hi), std::max(lo, hi));
                    // Case-blind ranges: also the range of the other case.
                    set.ranges.emplace_back(u_toupper(p[k]), u_toupper(p[k + 2]));
                    set.ranges.emplace_back(u_tolower(p[k]), u_tolower(p[k + 2]));
                    k += 2;
                } else {
                    set.ranges.emplace_back(foldChar(p[k]), foldChar(p[k]));
                }
            }
            items.push_back(std::move(set));
            i = j;
        } else {
            items.push_back(LikeItem::make(LikeItem::Char, foldChar(c)));
        }
    }
    return items;
}

// Greedy matching with backtracking to the last % only: linear in practice, never exponential.
bool runLike(const std::vector<LikeItem>& items, const std::vector<UChar32>& s) {
    size_t pi = 0, si = 0;
    size_t starP = std::string::npos, starS = 0;
    while (si < s.size()) {
        if (pi < items.size() && items[pi].kind == LikeItem::Any) {
            starP = pi++;
            starS = si;
        } else if (pi < items.size() && items[pi].matches(foldChar(s[si]))) {
            ++pi;
            ++si;
        } else if (starP != std::string::npos) {
            pi = starP + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    while (pi < items.size() && items[pi].kind == LikeItem::Any) ++pi;
    return pi == items.size();
}

void likeFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    int escape = -1;
    if (argc == 3) {
        std::vector<UChar32> e = codePoints(argText(argv[2]));
        if (e.size() != 1)
            return fail(ctx, hresult::kCommandText, "The escape character must be one character.");
        escape = e[0];
    }
    sqlite3_result_int(ctx, likeMatch(argText(argv[0]), argText(argv[1]), escape) ? 1 : 0);
}

// PATINDEX('%pattern%', text): where the pattern first matches (LIKE rules, case-blind), 0 if never.
void patindexFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    std::vector<UChar32> p = codePoints(argText(argv[0]));
    const std::vector<UChar32> s = codePoints(argText(argv[1]));
    const bool anywhere = !p.empty() && p.front() == '%';
    while (!p.empty() && p.front() == '%') p.erase(p.begin());
    const std::vector<LikeItem> items = compileLike(p, -1);
    const size_t last = anywhere ? s.size() : 0;
    for (size_t i = 0; i <= last; ++i)
        if (runLike(items, std::vector<UChar32>(s.begin() + static_cast<long>(i), s.end())))
            return sqlite3_result_int64(ctx, static_cast<int64_t>(i) + 1);
    sqlite3_result_int64(ctx, 0);
}

}  // namespace kx::db::sqlite::fn

namespace kx::db::sqlite {

using namespace fn;

int compareCiAs(std::string_view a, std::string_view b) {
    a = trimTrailingBlanks(a);
    b = trimTrailingBlanks(b);
    if (UCollator* c = collator()) {
        UErrorCode err = U_ZERO_ERROR;
        UCollationResult r = ucol_strcollUTF8(c, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                              static_cast<int32_t>(b.size()), &err);
        if (U_SUCCESS(err) && r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
    }
    return kx::text::compareNoCase(a, b);
}

bool likeMatch(std::string_view pattern, std::string_view text, int escape) {
    return runLike(compileLike(codePoints(pattern), escape), codePoints(text));
}

}  // namespace kx::db::sqlite
