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
#include <memory>
#include <unordered_map>
#include <vector>
#include <unicode/ucol.h>

#include "platform/base/AutomationError.h"
#include "platform/db/sqlite/ServerCollations.h"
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
//
// The server's LIKE on varchar under Latin1_General_CI_AS:
// - characters compare case-blind and accent-sensitive, a range [a-z] is every character the
//   collation sorts between its ends ('ä' is in [a-z], 'é' is not in [a-e]; [z-a] holds nothing);
// - trailing blanks of the text are ignored, those of the pattern are not ('abc ' LIKE 'abc' holds,
//   'abc' LIKE 'abc ' does not); with an nvarchar operand both count (the caller marks the pattern);
// - ß (and ẞ) is ss, in the text as in the pattern's plain characters, as for '='.
// Where ß meets a wildcard or a set, or a % would cut it in half, the server's answer is not known
// to us: a match found only that way, or missed only that way, is refused rather than guessed.
// A collation named in the query (a mark leading the pattern, see likeMark) decides instead which
// characters are the same and how ranges are ordered; under a binary one ß is only ß.

namespace {

constexpr UChar32 kSharpS = 0xDF;
constexpr UChar32 kCapitalSharpS = 0x1E9E;
constexpr UChar32 kUnicodeMark = 0xFDD0;  // leads a pattern matched under the rules of nvarchar

bool isSharpS(UChar32 c) {
    return c == kSharpS || c == kCapitalSharpS;
}

std::string utf8Of(UChar32 c) {
    char buf[4];
    int32_t n = 0;
    UBool bad = false;
    U8_APPEND(buf, n, 4, c, bad);
    return bad ? std::string() : std::string(buf, static_cast<size_t>(n));
}

// One element of a LIKE pattern.
struct LikeItem {
    enum Kind { Any, One, Char, Set } kind = Any;
    UChar32 c = 0;  // folded
    bool negate = false;
    std::vector<UChar32> members;                     // folded
    std::vector<std::pair<UChar32, UChar32>> ranges;  // as written; compared in the collation's order
    std::shared_ptr<std::unordered_map<UChar32, bool>> inRange;  // characters already placed against the ranges
    TextCollation collation = TextCollation::CiAs;
    static LikeItem make(Kind k, UChar32 ch = 0) {
        LikeItem it;
        it.kind = k;
        it.c = ch;
        return it;
    }
    bool hasSharpS() const {
        if (kind == Char) return isSharpS(c);
        if (kind != Set) return false;
        for (UChar32 m : members)
            if (isSharpS(m)) return true;
        for (auto [lo, hi] : ranges)
            if (isSharpS(lo) || isSharpS(hi)) return true;
        return false;
    }
    bool inSomeRange(UChar32 x) const {
        if (ranges.empty()) return false;
        auto [it, fresh] = inRange->try_emplace(x, false);
        if (fresh) {
            const std::string sx = utf8Of(x);
            for (auto [lo, hi] : ranges)
                if (compareUnder(collation, utf8Of(lo), sx) <= 0 && compareUnder(collation, sx, utf8Of(hi)) <= 0)
                    it->second = true;
        }
        return it->second;
    }
    bool matches(UChar32 x) const {
        switch (kind) {
            case One:
                return true;
            case Char:
                return x == c;
            case Set:
                return (std::find(members.begin(), members.end(), x) != members.end() || inSomeRange(x)) != negate;
            default:
                return false;
        }
    }
};

std::vector<LikeItem> compileLike(const std::vector<UChar32>& p, int escape, TextCollation coll) {
    auto fold = [coll](UChar32 c) { return likeChar(coll, c); };
    std::vector<LikeItem> items;
    for (size_t i = 0; i < p.size(); ++i) {
        UChar32 c = p[i];
        if (escape >= 0 && c == escape && i + 1 < p.size()) {
            items.push_back(LikeItem::make(LikeItem::Char, fold(p[++i])));
        } else if (c == '%') {
            if (items.empty() || items.back().kind != LikeItem::Any)
                items.push_back(LikeItem::make(LikeItem::Any));
        } else if (c == '_') {
            items.push_back(LikeItem::make(LikeItem::One));
        } else if (c == '[') {
            size_t j = i + 1;
            LikeItem set = LikeItem::make(LikeItem::Set);
            set.collation = coll;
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
                    if (!set.inRange) set.inRange = std::make_shared<std::unordered_map<UChar32, bool>>();
                    set.ranges.emplace_back(p[k], p[k + 2]);
                    k += 2;
                } else {
                    set.members.push_back(fold(p[k]));
                }
            }
            items.push_back(std::move(set));
            i = j;
        } else {
            items.push_back(LikeItem::make(LikeItem::Char, fold(c)));
        }
    }
    return items;
}

// The text a pattern is matched against: folded characters; `slack` trailing blanks that may be
// left over after the pattern ends. With ß expanded, `half` marks the two s of each ß (1, 2) and
// `origin` gives each character's place in the text as written.
struct LikeText {
    std::vector<UChar32> s;
    std::vector<uint8_t> half;
    std::vector<size_t> origin;
    size_t slack = 0;
};

LikeText likeText(std::string_view text, bool unicode, TextCollation coll) {
    LikeText t;
    t.s = codePoints(text);
    for (auto& c : t.s) c = likeChar(coll, c);
    if (!unicode)
        while (t.slack < t.s.size() && t.s[t.s.size() - 1 - t.slack] == ' ') ++t.slack;
    return t;
}

LikeText expanded(const LikeText& t) {
    LikeText e;
    e.slack = t.slack;
    for (size_t i = 0; i < t.s.size(); ++i) {
        if (isSharpS(t.s[i])) {
            e.s.insert(e.s.end(), {'s', 's'});
            e.half.insert(e.half.end(), {1, 2});
            e.origin.insert(e.origin.end(), {i, i});
        } else {
            e.s.push_back(t.s[i]);
            e.half.push_back(0);
            e.origin.push_back(i);
        }
    }
    return e;
}

std::vector<LikeItem> expanded(const std::vector<LikeItem>& items) {
    std::vector<LikeItem> out;
    for (const LikeItem& it : items) {
        if (it.kind == LikeItem::Char && isSharpS(it.c)) {
            out.push_back(LikeItem::make(LikeItem::Char, 's'));
            out.push_back(LikeItem::make(LikeItem::Char, 's'));
        } else {
            out.push_back(it);
        }
    }
    return out;
}

constexpr size_t kNowhere = std::string::npos;

// Whether the m items of `seg` (each takes one character) match t at `at`. `whole`: the place must
// not cut a ß of the text in two, nor give one of its halves to a wildcard or a set.
bool segmentAt(const LikeItem* seg, size_t m, const LikeText& t, size_t at, bool whole) {
    for (size_t k = 0; k < m; ++k)
        if (!seg[k].matches(t.s[at + k])) return false;
    if (!whole || t.half.empty() || m == 0) return true;
    if (t.half[at] == 2 || t.half[at + m - 1] == 1) return false;
    for (size_t k = 0; k < m; ++k)
        if (seg[k].kind != LikeItem::Char && t.half[at + k]) return false;
    return true;
}

// Where the m items of `seg` first match t inside [from, limit), kNowhere when they do not.
// Plain characters are found by Knuth-Morris-Pratt, linear in the text; a segment with wildcards
// or sets, or one that must keep each ß whole, is tried at each place, its work counted against
// the time-out.
size_t findSegment(const LikeItem* seg, size_t m, const LikeText& t, size_t from, size_t limit, bool whole,
                   Budget& budget) {
    if (limit < from || limit - from < m) return kNowhere;
    const bool plain = std::all_of(seg, seg + m, [](const LikeItem& it) { return it.kind == LikeItem::Char; });
    if (plain && !(whole && !t.half.empty())) {
        const auto& s = t.s;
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
        if (segmentAt(seg, m, t, i, whole)) return i;
        if (budget.spend(m)) return kNowhere;
    }
    return kNowhere;
}

// Matches the pattern against the whole of t (but for up to t.slack trailing blanks): where the
// match starts (the place of the first characters the pattern takes), or nothing. Each run of
// items between two % is placed at its first match after the one before it, which is all a % ever
// needs: no backtracking, so the work grows with the text, not with its square.
std::optional<size_t> matchLike(const std::vector<LikeItem>& items, const LikeText& t, bool whole, Budget& budget) {
    std::vector<std::pair<size_t, size_t>> runs;  // [begin, end) in items
    bool anyAtAll = false;
    for (size_t i = 0, b = 0; i <= items.size(); ++i)
        if (i == items.size() || items[i].kind == LikeItem::Any) {
            if (i > b) runs.emplace_back(b, i);
            b = i + 1;
            anyAtAll = anyAtAll || i < items.size();
        }
    const size_t n = t.s.size();
    if (!anyAtAll) {  // no %: the text has the pattern's length, but for blanks left over
        const size_t len = items.size();
        if (len > n || len + t.slack < n || !segmentAt(items.data(), len, t, 0, whole)) return std::nullopt;
        return 0;
    }
    if (runs.empty()) return 0;
    const bool openStart = items.front().kind == LikeItem::Any, openEnd = items.back().kind == LikeItem::Any;
    size_t first = 0, last = runs.size();  // the runs placed by the loop: [first, last)
    size_t pos = 0, limit = n;
    std::optional<size_t> start;
    if (!openStart) {
        const auto [b, e] = runs.front();
        if (e - b > n || !segmentAt(items.data() + b, e - b, t, 0, whole)) return std::nullopt;
        pos = e - b;
        start = 0;
        first = 1;
    }
    if (!openEnd && first < runs.size()) {
        // The last run ends at the text's end or among its trailing blanks; the latest such place
        // leaves the most room for the runs before it.
        const auto [b, e] = runs.back();
        const size_t m = e - b;
        bool placed = false;
        for (size_t k = 0; k <= t.slack && !placed; ++k) {
            if (m > n - k - pos) break;
            if (budget.spend(m)) return std::nullopt;
            if (segmentAt(items.data() + b, m, t, n - k - m, whole)) {
                limit = n - k - m;
                placed = true;
            }
        }
        if (!placed) return std::nullopt;
        last = runs.size() - 1;
    }
    for (size_t r = first; r < last; ++r) {
        const auto [b, e] = runs[r];
        const size_t at = findSegment(items.data() + b, e - b, t, pos, limit, whole, budget);
        if (at == kNowhere) return std::nullopt;
        if (!start) start = at;
        pos = at + (e - b);
    }
    return start ? *start : limit;
}

// Where `pattern` first matches `text` (0-based, in characters), nothing when it does not;
// undecided when the answer rests on how the server matches a ß against a wildcard or set.
struct LikeAnswer {
    std::optional<size_t> at;
    bool undecided = false;
};

LikeAnswer likeAnswer(std::string_view pattern, std::string_view text, int escape, bool firstPlace, Budget& budget) {
    std::vector<UChar32> p = codePoints(pattern);
    bool unicode = false;
    TextCollation coll = TextCollation::CiAs;
    size_t marks = 0;
    for (; marks < p.size(); ++marks) {
        if (p[marks] == kUnicodeMark)
            unicode = true;
        else if (auto c = collationOfMark(p[marks]))
            coll = *c;
        else
            break;
    }
    p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(marks));
    const std::vector<LikeItem> items = compileLike(p, escape, coll);
    const LikeText t = likeText(text, unicode, coll);
    LikeAnswer answer;
    answer.at = matchLike(items, t, false, budget);
    const bool sharp = coll != TextCollation::Binary &&
                       (std::any_of(t.s.begin(), t.s.end(), isSharpS) ||
                        std::any_of(items.begin(), items.end(), [](const LikeItem& it) { return it.hasSharpS(); }));
    if (!sharp || budget.over()) return answer;
    // With ß: the answer of ß as ss, kept whole, must not differ from the one where ß is a
    // character of its own or where its halves may part.
    const std::optional<size_t> atom = answer.at;
    const LikeText te = expanded(t);
    const std::vector<LikeItem> ie = expanded(items);
    const std::optional<size_t> whole = matchLike(ie, te, true, budget);
    const std::optional<size_t> parted = matchLike(ie, te, false, budget);
    answer.at.reset();
    if (whole) answer.at = *whole < te.origin.size() ? te.origin[*whole] : t.s.size();
    if (parted && (firstPlace ? parted != whole : !whole)) answer.undecided = true;
    if (atom && (!answer.at || (firstPlace && *atom < *answer.at))) answer.undecided = true;
    return answer;
}

std::string undecidedMessage(const char* construct) {
    return std::string("The embedded database cannot tell how the server matches the ß in this ") + construct +
           " against a wildcard, a set, or a % between its two s; write ss or ß in the pattern where the text has it.";
}

}  // namespace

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
    const LikeAnswer a = likeAnswer(argText(argv[0]), argText(argv[1]), escape, false, budget);
    if (budget.over()) return;
    if (a.undecided) return fail(ctx, hresult::kCommandText, undecidedMessage("LIKE pattern"));
    sqlite3_result_int(ctx, a.at ? 1 : 0);
}

// PATINDEX('%pattern%', text): where the pattern first matches (LIKE rules), 0 if never.
void patindexFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    Budget budget(ctx);
    const LikeAnswer a = likeAnswer(argText(argv[0]), argText(argv[1]), -1, true, budget);
    if (budget.over()) return;
    if (a.undecided) return fail(ctx, hresult::kCommandText, undecidedMessage("PATINDEX pattern"));
    sqlite3_result_int64(ctx, a.at ? static_cast<int64_t>(*a.at) + 1 : 0);
}

}  // namespace kx::db::sqlite::fn

namespace kx::db::sqlite {

using namespace fn;

// The server's collation expands ß (and the capital ẞ) to ss: "Straße" and "Strasse" are equal and
// sort together. The root collation keeps them apart at the strength used here.
bool fn::expandSharpS(std::string_view s, std::string& out) {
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

std::optional<bool> likeMatch(std::string_view pattern, std::string_view text, int escape) {
    Budget budget(nullptr);
    const LikeAnswer a = likeAnswer(pattern, text, escape, false, budget);
    if (a.undecided) return std::nullopt;
    return a.at.has_value();
}

}  // namespace kx::db::sqlite
