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

constexpr size_t kNowhere = std::string::npos;

bool segmentAt(const LikeItem* seg, size_t m, const std::vector<UChar32>& s, size_t at) {
    for (size_t k = 0; k < m; ++k)
        if (!seg[k].matches(s[at + k])) return false;
    return true;
}

// Where the m items of `seg` (each takes one character) first match the folded s inside
// [from, limit), kNowhere when they do not. Plain characters are found by Knuth-Morris-Pratt,
// linear in the text; a segment with wildcards or sets is tried at each place, its work counted
// against the time-out.
size_t findSegment(const LikeItem* seg, size_t m, const std::vector<UChar32>& s, size_t from, size_t limit,
                   Budget& budget) {
    if (limit < from || limit - from < m) return kNowhere;
    const bool plain = std::all_of(seg, seg + m, [](const LikeItem& it) { return it.kind == LikeItem::Char; });
    if (plain) {
        std::vector<size_t> back(m, 0);
        for (size_t i = 1, k = 0; i < m; ++i) {
            while (k > 0 && seg[i].c != seg[k].c) k = back[k - 1];
            if (seg[i].c == seg[k].c) ++k;
            back[i] = k;
        }
        for (size_t i = from, k = 0; i < limit; ++i) {
            if (budget.spend()) return kNowhere;
            while (k > 0 && s[i] != seg[k].c) k = back[k - 1];
            if (s[i] == seg[k].c) ++k;
            if (k == m) return i + 1 - m;
        }
        return kNowhere;
    }
    for (size_t i = from; i + m <= limit; ++i) {
        if (segmentAt(seg, m, s, i)) return i;
        if (budget.spend(m)) return kNowhere;
    }
    return kNowhere;
}

// Matches the pattern against the whole of the folded text: where the match starts (the place of
// the first characters the pattern takes), or nothing. Each run of items between two % is placed
// at its first match after the one before it, which is all a % ever needs: no backtracking, so the
// work grows with the text, not with its square.
std::optional<size_t> matchLike(const std::vector<LikeItem>& items, const std::vector<UChar32>& s, Budget& budget) {
    std::vector<std::pair<size_t, size_t>> runs;  // [begin, end) in items
    bool anyAtAll = false;
    for (size_t i = 0, b = 0; i <= items.size(); ++i)
        if (i == items.size() || items[i].kind == LikeItem::Any) {
            if (i > b) runs.emplace_back(b, i);
            b = i + 1;
            anyAtAll = anyAtAll || i < items.size();
        }
    if (!anyAtAll) {  // no %: the text has the pattern's length
        if (items.size() != s.size() || !segmentAt(items.data(), items.size(), s, 0)) return std::nullopt;
        return 0;
    }
    if (runs.empty()) return 0;
    const bool openStart = items.front().kind == LikeItem::Any, openEnd = items.back().kind == LikeItem::Any;
    size_t first = runs.size(), last = runs.size();  // the runs placed by the loop: [first, last)
    size_t pos = 0, limit = s.size();
    std::optional<size_t> start;
    first = 0;
    if (!openStart) {
        const auto [b, e] = runs.front();
        if (e - b > s.size() || !segmentAt(items.data() + b, e - b, s, 0)) return std::nullopt;
        pos = e - b;
        start = 0;
        first = 1;
    }
    if (!openEnd && first < runs.size()) {
        const auto [b, e] = runs.back();
        if (e - b > s.size() - pos || !segmentAt(items.data() + b, e - b, s, s.size() - (e - b))) return std::nullopt;
        limit = s.size() - (e - b);
        last = runs.size() - 1;
    }
    for (size_t r = first; r < last; ++r) {
        const auto [b, e] = runs[r];
        const size_t at = findSegment(items.data() + b, e - b, s, pos, limit, budget);
        if (at == kNowhere) return std::nullopt;
        if (!start) start = at;
        pos = at + (e - b);
    }
    return start ? *start : limit;
}

std::vector<UChar32> foldedText(std::string_view s) {
    std::vector<UChar32> out = codePoints(s);
    for (auto& c : out) c = foldChar(c);
    return out;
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
    Budget budget(ctx);
    const bool hit = matchLike(compileLike(codePoints(argText(argv[0])), escape), foldedText(argText(argv[1])), budget)
                         .has_value();
    if (budget.over()) return;
    sqlite3_result_int(ctx, hit ? 1 : 0);
}

// PATINDEX('%pattern%', text): where the pattern first matches (LIKE rules, case-blind), 0 if never.
void patindexFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    Budget budget(ctx);
    const std::optional<size_t> at =
        matchLike(compileLike(codePoints(argText(argv[0])), -1), foldedText(argText(argv[1])), budget);
    if (budget.over()) return;
    sqlite3_result_int64(ctx, at ? static_cast<int64_t>(*at) + 1 : 0);
}

}  // namespace kx::db::sqlite::fn

namespace kx::db::sqlite {

using namespace fn;

namespace {

// The server's collation expands ß (and the capital ẞ) to ss: "Straße" and "Strasse" are equal and
// sort together. The root collation keeps them apart at the strength used here.
bool expandSharpS(std::string_view s, std::string& out) {
    if (s.find("\xC3\x9F") == std::string_view::npos && s.find("\xE1\xBA\x9E") == std::string_view::npos)
        return false;
    out.clear();
    out.reserve(s.size() + 8);
    for (size_t i = 0; i < s.size();) {
        if (s.compare(i, 2, "\xC3\x9F") == 0) {
            out += "ss";
            i += 2;
        } else if (s.compare(i, 3, "\xE1\xBA\x9E") == 0) {
            out += "SS";
            i += 3;
        } else {
            out += s[i++];
        }
    }
    return true;
}

}  // namespace

int compareCiAs(std::string_view a, std::string_view b) {
    a = trimTrailingBlanks(a);
    b = trimTrailingBlanks(b);
    std::string ea, eb;
    if (expandSharpS(a, ea)) a = ea;
    if (expandSharpS(b, eb)) b = eb;
    if (UCollator* c = collator()) {
        UErrorCode err = U_ZERO_ERROR;
        UCollationResult r = ucol_strcollUTF8(c, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                              static_cast<int32_t>(b.size()), &err);
        if (U_SUCCESS(err) && r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
    }
    return kx::text::compareNoCase(a, b);
}

bool likeMatch(std::string_view pattern, std::string_view text, int escape) {
    Budget budget(nullptr);
    return matchLike(compileLike(codePoints(pattern), escape), foldedText(text), budget).has_value();
}

}  // namespace kx::db::sqlite
