// Collations named in the query: COLLATE <server collation> as the engine's collation of the same
// rules (ServerCollations.h), and the comparisons and LIKE a named collation decides.
//
// On the server a collation named with COLLATE outranks the database's (a column's, a literal's):
// `'abc' = 'ABC' COLLATE Latin1_General_CS_AS` compares case-sensitively whichever side names it.
// The engine gives a named collation of the left operand precedence over one of the right, and the
// rewrite names CI_AS on literals and computed texts itself, so a collation named on the right is
// named around the left operand as well. LIKE takes no collation in the engine: the pattern is led
// by a mark that tells LIKE which one to match under.
#include "platform/db/sqlite/tsql/Rewriter.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/DbError.h"
#include "platform/db/SqlLexer.h"
#include "platform/db/sqlite/ServerCollations.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"

namespace kx::db::sqlite::tsql {

namespace {

// The name a conflict compares: the database's collation by its own name.
std::string canonical(std::string_view name) {
    std::string u = upperAscii(name);
    return u == "DATABASE_DEFAULT" || u == "CATALOG_DEFAULT" ? std::string("LATIN1_GENERAL_CI_AS") : u;
}

}  // namespace

void Rewriter::collation(size_t i) {
    const std::string name(text(i));
    const std::optional<TextCollation> c = serverCollation(name);
    if (!c) {
        const std::string u = upperAscii(name);
        // A name of the server's form (family, then _CI/_CS or _BIN) is one of its collations
        // the embedded database lacks; anything else is no collation at all.
        if (u.find("_CI_") != std::string::npos || u.find("_CS_") != std::string::npos ||
            u.find("_BIN") != std::string::npos)
            throw DbError(hresult::kCommandText,
                          "The collation '" + name + "' is not supported by the embedded database.");
        throw DbError(hresult::kCommandText, "Invalid collation '" + name + "'.");
    }
    if (*c == TextCollation::Binary && i >= 2) {
        // Unicode text sorts by other units under the binary collations (UTF-16, or its bytes).
        const size_t start = primaryBefore(i - 1, ed_.base);
        const std::string t = lowerAscii(exprType(start, i - 1));
        if (kindAt(start, K::NString) || t.starts_with("nvarchar") || t.starts_with("nchar") || t.starts_with("ntext"))
            throw DbError(hresult::kCommandText, "The binary collation '" + name +
                                                     "' of Unicode text is not supported by the embedded database.");
    }
    ed_.set(i, engineCollationName(*c));
}

void Rewriter::derivedColumnCollations(size_t b, size_t e) const {
    const bool view = (is(b, "CREATE") || is(b, "ALTER")) && is(b + 1, "VIEW");
    auto clauseWord = [&](size_t k) {
        return is(k, "FROM") || is(k, "INTO") || is(k, "WHERE") || is(k, "GROUP") || is(k, "HAVING") ||
               is(k, "ORDER") || isSetOperator(k);
    };
    for (size_t k = b; k + 1 < e; ++k) {
        if (!is(k, "COLLATE") || !kindAt(k + 1, K::Word)) continue;
        const size_t s = selectOwner(k);
        if (s == kTop || t_[k].depth != t_[s].depth) continue;
        const int32_t d = t_[s].depth;
        bool inList = true;
        for (size_t x = s + 1; x < k && inList; ++x)
            if (t_[x].depth == d && clauseWord(x)) inList = false;
        if (!inList) continue;
        // Only a collation that ends the item is the collation of the column it gives; one inside
        // the item (a comparison in a CASE) is decided there.
        size_t j = k + 2;
        std::string name;
        if (is(j, "AS")) ++j;
        if (j < e && t_[j].depth == d && (isNameAt(j) || kindAt(j, K::String)) && !clauseWord(j)) {
            name = kindAt(j, K::String) ? SqlLexer::stringValue(text(j)) : SqlLexer::nameValue(text(j));
            ++j;
        }
        if (j < e && t_[j].depth >= d && !(t_[j].depth == d && (kindAt(j, K::Comma) || clauseWord(j)))) continue;
        if (view)
            throw DbError(hresult::kCommandText,
                          "COLLATE on a select-list item of a view is not supported by the embedded database.");
        std::string q, c;
        if (name.empty() && colRefBefore(k, afterSelectHead(s), q, c) != k) name = c;
        const Shape* shape = nullptr;
        for (const Shape& sh : shapes_)
            if (sh.open < s && s < static_cast<size_t>(match_[sh.open]) && t_[s].depth == t_[sh.open].depth + 1)
                shape = &sh;
        if (!shape) continue;
        // The engine would not carry the collation over to the query around the derived table:
        // refused wherever that query can read the column (by name, by *, or renamed by a list).
        bool read = !shape->names.empty() || name.empty();
        const size_t close = static_cast<size_t>(match_[shape->open]);
        // The query around it: the innermost parenthesis that holds the definition, or the statement.
        size_t from = b, to = e;
        for (size_t x = shape->open; x-- > b;)
            if (kindAt(x, K::OpenParen) && static_cast<size_t>(match_[x]) > close) {
                from = x + 1;
                to = static_cast<size_t>(match_[x]);
                break;
            }
        for (size_t x = from; x < to && !read; ++x) {
            if (x >= shape->open && x <= close) continue;
            if (isOp(x, "*") && !(kindAt(x - 1, K::OpenParen) && kindAt(x + 1, K::CloseParen))) read = true;
            if ((isNameAt(x) || kindAt(x, K::String)) &&
                kx::text::equalsNoCase(kindAt(x, K::String) ? SqlLexer::stringValue(text(x))
                                                            : SqlLexer::nameValue(text(x)),
                                       name))
                read = true;
        }
        if (read)
            throw DbError(hresult::kCommandText,
                          "COLLATE on a select-list item of a derived table or common table expression whose "
                          "column the query around it reads is not supported by the embedded database.");
    }
}

void Rewriter::namedCollations(size_t b, size_t e) {
    derivedColumnCollations(b, e);
    // The collation named at the operand's own level in [from, to): the token of its name, or kTop.
    // Of a CASE only a THEN or ELSE value gives the CASE its collation: one named in the value
    // compared (CASE x WHEN) or in a WHEN condition decides that comparison alone.
    auto named = [&](size_t from, size_t to, int32_t d) {
        std::vector<char> inCondition;  // per CASE open at this level
        for (size_t k = from; k + 1 < to; ++k) {
            if (t_[k].depth != d) continue;
            if (is(k, "CASE")) {
                inCondition.push_back(1);
            } else if (!inCondition.empty()) {
                if (is(k, "WHEN")) inCondition.back() = 1;
                if (is(k, "THEN") || is(k, "ELSE")) inCondition.back() = 0;
                if (is(k, "END")) inCondition.pop_back();
            }
            if (is(k, "COLLATE") && kindAt(k + 1, K::Word) &&
                std::find(inCondition.begin(), inCondition.end(), 1) == inCondition.end())
                return k + 1;
        }
        return kTop;
    };
    auto conflict = [&](size_t l, size_t r, std::string_view op) {
        if (l == kTop || r == kTop || canonical(text(l)) == canonical(text(r))) return;
        throw DbError(hresult::kCommandText, "Cannot resolve the collation conflict between \"" +
                                                 std::string(text(l)) + "\" and \"" + std::string(text(r)) +
                                                 "\" in the " + operationName(op) + " operation.");
    };
    for (size_t op = b; op < e; ++op) {
        const int32_t d = t_[op].depth;
        if (isAssignment(op)) continue;
        if (isComparison(op)) {
            // The left operand, back over a collation it names itself (where operandStart stops).
            size_t lb = operandStart(op, b);
            while (lb >= b + 2 && lb < op && is(lb - 1, "COLLATE")) lb = operandStart(lb - 1, b);
            const size_t l = named(lb, op, d), r = named(op + 1, operandEnd(op + 1, e), d);
            conflict(l, r, text(op));
            if (r == kTop || l != kTop || lb >= op) continue;
            const std::optional<TextCollation> c = serverCollation(text(r));
            if (!c) continue;  // refused where the name is read
            ed_.prefix[lb - ed_.base].insert(0, "(");
            ed_.suffix[op - ed_.base] += std::string(") COLLATE ") + engineCollationName(*c);
            continue;
        }
        if (is(op, "BETWEEN") || (is(op, "IN") && kindAt(op + 1, K::OpenParen) && !is(op + 2, "SELECT"))) {
            // x BETWEEN lo AND hi and x IN (a, b) compare x with each bound or item: a collation
            // named on one of them decides every comparison, named around x as for =.
            const size_t before = op > b && is(op - 1, "NOT") ? op - 1 : op;
            size_t lb = operandStart(before, b);
            while (lb >= b + 2 && lb < before && is(lb - 1, "COLLATE")) lb = operandStart(lb - 1, b);
            std::vector<std::pair<size_t, size_t>> parts;
            if (is(op, "IN")) {
                parts = arguments(op + 1);
            } else {
                const size_t andAt = betweenAnd(op, e);
                if (andAt >= e) continue;
                parts = {{op + 1, andAt}, {andAt + 1, operandEnd(andAt + 1, e)}};
            }
            size_t r = kTop;
            for (const auto& [pb, pe] : parts) {
                const size_t n = named(pb, pe, pb < pe ? t_[pb].depth : d);
                if (n == kTop) continue;
                if (r != kTop && canonical(text(r)) != canonical(text(n)))
                    throw DbError(hresult::kCommandText,
                                  "Different collations named in the items of one IN list or the bounds of one "
                                  "BETWEEN are not supported by the embedded database.");
                r = n;
            }
            const size_t l = named(lb, before, d);
            conflict(l, r, is(op, "IN") ? "=" : ">=");
            if (r == kTop || l != kTop || lb >= before) continue;
            const std::optional<TextCollation> c = serverCollation(text(r));
            if (!c) continue;  // refused where the name is read
            ed_.prefix[lb - ed_.base].insert(0, "(");
            ed_.suffix[before - ed_.base] += std::string(") COLLATE ") + engineCollationName(*c);
            continue;
        }
        if ((is(op, "CHARINDEX") || is(op, "REPLACE") || is(op, "PATINDEX") || is(op, "LOCATE")) &&
            kindAt(op + 1, K::OpenParen)) {
            // These compare their texts under the collation named on any of them; what they seek
            // (a pattern of PATINDEX) is led by the collation's mark, as LIKE's pattern is.
            const auto args = arguments(op + 1);
            const size_t texts = is(op, "REPLACE") ? 3 : 2;
            size_t which = kTop;
            for (size_t n = 0; n < args.size() && n < texts; ++n) {
                const size_t k = named(args[n].first, args[n].second, t_[args[n].first].depth);
                if (k == kTop) continue;
                if (which != kTop && canonical(text(which)) != canonical(text(k)))
                    throw DbError(hresult::kCommandText, "Cannot resolve the collation conflict between \"" +
                                                             std::string(text(which)) + "\" and \"" +
                                                             std::string(text(k)) + "\" in the " +
                                                             lowerAscii(text(op)) + " operation.");
                which = k;
            }
            const size_t sought = is(op, "REPLACE") ? 1 : 0;
            if (which == kTop || args.size() <= sought) continue;
            const std::optional<TextCollation> c = serverCollation(text(which));
            const UChar32 mark = c ? likeMark(*c) : 0;
            if (mark == 0) continue;
            std::string lead = "('";
            kx::text::appendUtf8(lead, static_cast<char32_t>(mark));
            ed_.prefix[args[sought].first - ed_.base].insert(0, lead + "' || ");
            ed_.suffix[args[sought].second - ed_.base] += ")";
            continue;
        }
        if (!is(op, "LIKE")) continue;
        const size_t before = is(op - 1, "NOT") ? op - 1 : op;
        const size_t l = before >= b + 2 && is(before - 2, "COLLATE") && kindAt(before - 1, K::Word) ? before - 1 : kTop;
        const size_t pb = op + 1, pe = operandEnd(pb, e);
        const size_t r = named(pb, pe, d);
        conflict(l, r, "LIKE");
        const size_t which = r != kTop ? r : l;
        if (which == kTop || pe == pb) continue;
        const std::optional<TextCollation> c = serverCollation(text(which));
        const UChar32 mark = c ? likeMark(*c) : 0;
        if (mark == 0) continue;
        std::string lead = "('";
        kx::text::appendUtf8(lead, static_cast<char32_t>(mark));
        ed_.prefix[pb - ed_.base].insert(0, lead + "' || ");
        ed_.suffix[pe - ed_.base] += ")";
    }
}

}  // namespace kx::db::sqlite::tsql
