// Words and functions: keywords, names and calls translated one by one (engine-only functions
// refused, ISNULL, LEFT/RIGHT, date parts, collations, ODBC escapes, system variables, qualified
// table names), and SUM / AVG given the server's result type.
#include "platform/db/sqlite/tsql/Rewriter.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "platform/db/ColumnInfo.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlLexer.h"
#include "platform/db/sqlite/ServerDate.h"
#include "platform/text/Unicode.h"

namespace kx::db::sqlite::tsql {

std::string Rewriter::systemVariable(size_t i) const {
    const std::string v = upperAt(i);
    if (v == "@@DBTS") return "(SELECT KX_BE8(V) FROM KX_DBTS)";
    if (v == "@@ROWCOUNT") return "KX_ROWCOUNT()";
    if (v == "@@IDENTITY") return "last_insert_rowid()";
    if (v == "@@VERSION") return "('SQLite ' || sqlite_version())";
    if (v == "@@ERROR") return "0";
    // The login's session settings: German, weeks from Monday.
    if (v == "@@DATEFIRST") return "1";
    if (v == "@@LANGUAGE") return "'Deutsch'";
    if (v == "@@LANGID") return "1";
    throw DbError(hresult::kCommandText, std::string(text(i)) + " is not supported by the embedded database.");
}

// db..table, db.dbo.table, dbo.table. Returns true when the name at i was handled.
bool Rewriter::qualifiedName(size_t i, size_t e) {
    if (i > 0 && kindAt(i - 1, K::Dot)) return false;
    auto isName = [&](size_t k) { return k < e && isNameAt(k); };
    if (i + 3 < e && kindAt(i + 1, K::Dot) && kindAt(i + 2, K::Dot) && isName(i + 3)) {
        ed_.set(i, quoteName(catalog(SqlLexer::nameValue(text(i)))));
        ed_.skip[i + 2 - ed_.base] = 1;
        return true;
    }
    if (i + 4 < e && kindAt(i + 1, K::Dot) && is(i + 2, "DBO") && kindAt(i + 3, K::Dot) &&
        isName(i + 4)) {
        ed_.set(i, quoteName(catalog(SqlLexer::nameValue(text(i)))));
        ed_.skip[i + 2 - ed_.base] = 1;
        ed_.skip[i + 3 - ed_.base] = 1;
        return true;
    }
    if (SqlLexer::nameValue(text(i)) == "dbo" || is(i, "DBO")) {
        if (i + 2 < e && kindAt(i + 1, K::Dot) && isName(i + 2)) {
            ed_.skip[i - ed_.base] = 1;
            ed_.skip[i + 1 - ed_.base] = 1;
            return true;
        }
    }
    return false;
}

std::string Rewriter::catalog(const std::string& name) const {
    if (!resolver_) throw DbError(hresult::kUnknownTable, "Database '" + name + "' does not exist.");
    return resolver_(name);
}

void Rewriter::word(size_t i, size_t e) {
    const std::string u = upperAt(i);
    const bool call = kindAt(i + 1, K::OpenParen);
    if (SqlLexer::isKeyword(text(i))) {
        if (u == "WITH" && call && i > 0 && (isNameAt(i - 1) || kindAt(i - 1, K::CloseParen))) {
            // Table hints such as WITH (NOLOCK): the engine's locking needs none.
            const size_t close = static_cast<size_t>(match_[i + 1]);
            for (size_t k = i; k <= close && k < e; ++k) ed_.skip[k - ed_.base] = 1;
            return;
        }
        if (u == "TRUNCATE" && is(i + 1, "TABLE")) {
            ed_.set(i, "DELETE");
            ed_.set(i + 1, "FROM");
            return;
        }
        if (call && (u == "LEFT" || u == "RIGHT"))
            ed_.set(i, "KX_" + u);
        else if (u == "CURRENT_TIMESTAMP")
            ed_.set(i, "GETDATE()");
        else if (u == "COLLATE" && kindAt(i + 1, K::Word))
            collation(i + 1);
        return;
    }
    if (qualifiedName(i, e)) return;
    if (call && collateLiterals_ && !ed_.replaced[i - ed_.base] &&
        !(i > 0 && (is(i - 1, "INTO") || is(i - 1, "WITH") || is(i - 1, "TABLE") || kindAt(i - 1, K::Dot)))) {
        if (isEngineOnlyFunction(u))
            throw DbError(hresult::kCommandText, "'" + std::string(text(i)) + "' is not a recognized built-in function name.");
        if ((u == "MAX" || u == "MIN") && arguments(i + 1).size() > 1)
            throw DbError(hresult::kCommandText,
                          "The " + lowerAscii(u) + " function requires 1 argument(s).");
    }
    if (call && u == "REPLICATE") {
        // The result is as long as the server's type of the text allows: 8,000 characters of
        // varchar, 4,000 of nvarchar, no bound for the max types. Given to the call as a third
        // argument (0 for none), after whatever the other rewrites close inside the arguments.
        const auto args = arguments(i + 1);
        if (args.size() == 2) {
            const bool national = args[0].second == args[0].first + 1 && kindAt(args[0].first, K::NString);
            const std::string t = lowerAscii(national ? std::string("nvarchar") : exprType(args[0].first, args[0].second));
            const char* limit = t.ends_with("(max)") ? "0" : t.starts_with("n") ? "4000" : "8000";
            ed_.prefix[static_cast<size_t>(match_[i + 1]) - ed_.base] += std::string(", ") + limit;
        }
    }
    if (call) {
        if (u == "DATEDIFF_BIG" && kindAt(i + 2, K::Word) && kindAt(i + 3, K::Comma)) {
            // The same count as DATEDIFF, as a bigint.
            ed_.set(i, "DATEDIFF");
            ed_.set(i + 2, quoteString(upperAt(i + 2)));
        }
        if (u == "STRING_AGG")  // the values that are not Null, joined; in no order, as the server's without WITHIN GROUP
            ed_.set(i, "GROUP_CONCAT");
        if (u == "ISNULL")
            ed_.set(i, "COALESCE");
        else if (u == "SUBSTRING")
            ed_.set(i, "KX_SUBSTRING");
        else if ((u == "DATEADD" || u == "DATEDIFF" || u == "DATEPART" || u == "DATENAME") &&
                 kindAt(i + 2, K::Word) && kindAt(i + 3, K::Comma))
            ed_.set(i + 2, quoteString(upperAt(i + 2)));
        return;
    }
    if (i > 0 && is(i - 1, "COLLATE")) return;
    if (u == "PARTITION" && is(i + 1, "BY") && is(i - 2, "OVER")) return;  // a window: OVER (PARTITION BY ..)
    // The words of a window's frame: OVER (ORDER BY .. ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW).
    if (parent_[i] != kTop && parent_[i] > 0 && is(parent_[i] - 1, "OVER") &&
        (u == "ROWS" || u == "RANGE" || u == "UNBOUNDED" || u == "PRECEDING" || u == "FOLLOWING" || u == "ROW"))
        return;
    if (hasNonAscii(text(i)) || isEngineOnlyKeyword(u)) ed_.set(i, quoteName(text(i)));
}


void Rewriter::computedTextCollation(size_t b, size_t e) {
    if (!collateLiterals_) return;
    for (size_t i = b; i < e; ++i) {
        size_t end;
        // The type of CAST(x AS char(10)) or CONVERT(char(10), ..) is no call.
        if (i > b && (is(i - 1, "AS") || (kindAt(i - 1, K::OpenParen) && i >= 2 &&
                                          (is(i - 2, "CONVERT") || is(i - 2, "TRY_CONVERT")))))
            continue;
        if (is(i, "CASE")) {
            end = caseEnd(i, e);
            if (end > e || end <= i) continue;
        } else if (kindAt(i, K::Word) && kindAt(i + 1, K::OpenParen) &&
                   (!SqlLexer::isKeyword(text(i)) || is(i, "LEFT") || is(i, "RIGHT") || is(i, "CAST") ||
                    is(i, "CONVERT") || is(i, "TRY_CONVERT") || is(i, "COALESCE") || is(i, "NULLIF")) &&
                   !(i > b && (is(i - 1, "INTO") || is(i - 1, "TABLE") || is(i - 1, "WITH") || is(i - 1, "FROM") ||
                               is(i - 1, "JOIN") || is(i - 1, "OVER") || kindAt(i - 1, K::Dot)))) {
            end = static_cast<size_t>(match_[i + 1]) + 1;
            if (end > e || end <= i + 1) continue;
        } else {
            continue;
        }
        // A window function's value follows its OVER (..) clause.
        if (end < e && is(end, "OVER") && kindAt(end + 1, K::OpenParen)) end = static_cast<size_t>(match_[end + 1]) + 1;
        if (end < e && is(end, "COLLATE")) continue;
        // A text sum that ends with this call has its collation already.
        if (ed_.suffix[end - ed_.base].ends_with(kCollateCiAs)) continue;
        if (family(exprType(i, end)) != Family::Text) continue;
        ed_.suffix[end - ed_.base] += kCollateCiAs;
    }
}

// ODBC escapes. Returns the index of the last token the escape consumed.
size_t Rewriter::escape(size_t open, size_t e) {
    const size_t close = closingBrace(open);
    if (close >= e) syntaxError("Incorrect syntax near '{'.");
    const std::string kind = kindAt(open + 1, K::Word) ? upperAt(open + 1) : std::string();
    auto drop = [&](size_t k) { ed_.skip[k - ed_.base] = 1; };
    if (kind == "TS" || kind == "D" || kind == "T") {
        ed_.set(open, odbcLiteral(open));
        drop(open + 1);
        drop(open + 2);
        drop(open + 3);
        return close;
    }
    if (kind == "FN") {
        drop(open);
        drop(open + 1);
        drop(close);
        if (kindAt(open + 2, K::Word) && kindAt(open + 3, K::OpenParen)) {
            static const std::pair<std::string_view, std::string_view> kMap[] = {
                {"UCASE", "UPPER"},        {"LCASE", "LOWER"},        {"NOW", "GETDATE"},
                {"LENGTH", "LEN"},         {"CONCAT", "KX_CONCAT"},   {"IFNULL", "COALESCE"},
                {"CURDATE", "KX_CURDATE"}, {"CURTIME", "KX_CURTIME"}, {"LOCATE", "KX_LOCATE"},
            };
            const std::string f = upperAt(open + 2);
            for (auto [from, to] : kMap)
                if (f == from) ed_.set(open + 2, std::string(to));
        }
        return open + 1;  // the function itself is translated like any other tokens
    }
    if (kind == "OJ") {
        drop(open);
        drop(open + 1);
        drop(close);
        return open + 1;
    }
    if (kind == "ESCAPE") {
        drop(open);
        ed_.set(open + 1, "ESCAPE");
        drop(close);
        return open + 1;
    }
    syntaxError("Incorrect syntax near '{'.");
}

// SUM and AVG give the server's result type: SUM of int is int and fails beyond it (bigint sums
// fail in the engine itself), AVG of an integer column is an integer (truncated), SUM of a decimal
// keeps its scale, AVG of a decimal(p,s) has max(s,6) places (truncated, as a quotient), money
// stays money with four places. SUM, AVG, MIN and MAX of a bit column are refused, SUM and AVG of a
// text, a date, a key or bytes as well.
void Rewriter::averages(size_t b, size_t e) {
    for (size_t i = b; i + 1 < e; ++i) {
        // The engine's COUNT already counts in 64 bits; the result is typed bigint.
        if (is(i, "COUNT_BIG") && kindAt(i + 1, K::OpenParen)) ed_.set(i, "COUNT");
        const bool avg = is(i, "AVG"), sum = is(i, "SUM"), extreme = is(i, "MIN") || is(i, "MAX");
        if ((!avg && !sum && !extreme) || !kindAt(i + 1, K::OpenParen)) continue;
        const size_t close = static_cast<size_t>(match_[i + 1]);
        size_t a = i + 2;
        if (is(a, "DISTINCT") || is(a, "ALL")) ++a;
        const std::string type = exprType(a, close);
        const Family f = family(type);
        if (f == Family::Bit)
            throw DbError(hresult::kCommandText, "Operand data type bit is invalid for " + lowerAscii(upperAt(i)) +
                                                     " operator.");
        if (extreme) continue;
        // Texts, dates, keys and bytes do not add up on the server, whatever they hold (the engine
        // would add the numbers it reads in them).
        const std::string base = lowerAscii(type.substr(0, type.find('(')));
        if (f == Family::Text || f == Family::Date || base == "uniqueidentifier" || base == "binary" ||
            base == "varbinary" || base == "image" || base == "timestamp" || base == "rowversion")
            throw DbError(hresult::kCommandText,
                          "Operand data type " + base + " is invalid for " + lowerAscii(upperAt(i)) + " operator.");
        // The wrap takes in a window (SUM(x) OVER (...)).
        size_t after = close + 1;
        if (is(after, "OVER") && kindAt(after + 1, K::OpenParen)) after = static_cast<size_t>(match_[after + 1]) + 1;
        std::string open, shut;
        if (f == Family::Integer) {
            if (avg) {
                open = "CAST(";
                shut = " AS INTEGER)";
            } else if (type != "bigint") {
                open = "KX_INT(";
                shut = ")";
            }
        } else if (f == Family::Exact) {
            // Added exactly; an average of distinct values is the engine's (one argument only
            // goes with DISTINCT), given its scale and refused when a double cannot tell its digits.
            const std::string places = std::to_string(typeFromDeclaration(functionType(i, close + 1)).scale);
            if (sum) {
                ed_.set(i, "KX_SUM");
            } else if (!is(i + 2, "DISTINCT")) {
                ed_.set(i, "KX_AVG");
                ed_.prefix[close - ed_.base] += ", " + places;
            } else {
                open = "KX_EXACT(";
                shut = ", " + places + ", 1)";
            }
        }
        if (open.empty()) continue;
        // Inside the token, so that calls the other rewrites wrap around it enclose this one.
        ed_.set(i, open + std::string(text(i)));
        ed_.suffix[after - ed_.base] += shut;
    }
}

void Rewriter::numberResults(size_t b, size_t e) {
    for (size_t i = b; i + 1 < e; ++i) {
        // -x of an integer column or expression: the negated smallest value leaves the type.
        if (isOp(i, "-")) {
            const bool unaryMinus = i == b || kindAt(i - 1, K::OpenParen) || kindAt(i - 1, K::Comma) ||
                                    isArithmetic(i - 1) || isComparison(i - 1) || is(i - 1, "SELECT") ||
                                    is(i - 1, "THEN") || is(i - 1, "ELSE") || is(i - 1, "WHEN") || is(i - 1, "AND") ||
                                    is(i - 1, "OR") || is(i - 1, "NOT") || is(i - 1, "RETURN");
            if (!unaryMinus || kindAt(i + 1, K::Number)) continue;
            const size_t q = primary(i + 1, e);
            if (q == i + 1) continue;
            const std::string type = exprType(i + 1, q);
            if (family(type) != Family::Integer || integerName(type) == "tinyint") continue;
            ed_.prefix[i - ed_.base] += checkCall(integerName(type));
            ed_.suffix[q - ed_.base] += ")";
            continue;
        }
        if (is(i, "LOG") && kindAt(i + 1, K::OpenParen)) {  // natural, or to a base, as the server takes it
            ed_.set(i, "KX_LOG");
            continue;
        }
        const bool abs = is(i, "ABS"), round = is(i, "ROUND"), power = is(i, "POWER");
        if ((!abs && !round && !power) || !kindAt(i + 1, K::OpenParen)) continue;
        const size_t close = static_cast<size_t>(match_[i + 1]);
        size_t comma = i + 2;
        while (comma < close && !(kindAt(comma, K::Comma) && t_[comma].depth == t_[i + 2].depth)) ++comma;
        const std::string type = exprType(i + 2, comma);
        const Family f = family(type);
        if (power) {
            // Computed in the type of its first argument: an integer truncated, a decimal at its scale.
            const std::string as = f == Family::Integer ? integerName(type)
                                   : f == Family::Exact ? (isMoney(type) ? std::string("money") : type)
                                                        : std::string("float");
            ed_.set(i, "KX_POWER");
            ed_.prefix[close - ed_.base] += ", " + quoteString(as);
            continue;
        }
        std::string open;
        if (f == Family::Integer) {
            // ABS of the smallest bigint fails in the engine's ABS itself.
            open = checkCall(integerName(type));
        } else if (round && f == Family::Exact && !isMoney(type)) {
            // Rounded left of the point, a decimal can need one digit more than its type holds.
            const TypeInfo ti = typeFromDeclaration(type);
            open = "KX_FITS(";
            ed_.suffix[close + 1 - ed_.base] += ", " + std::to_string(ti.precision - ti.scale) + ")";
        } else if (round && f == Family::Float && typeFromDeclaration(type).adoType == adotype::kSingle) {
            // ROUND of a real is a real: the rounded value back to single precision.
            open = "KX_REAL(";
            ed_.suffix[close + 1 - ed_.base] += ")";
        }
        if (open.empty()) continue;
        ed_.set(i, open + std::string(text(i)));
        if (f == Family::Integer) ed_.suffix[close + 1 - ed_.base] += ")";
    }
}

// DATALENGTH counts the bytes of the server type: one per character of varchar (in the code
// page), two per UTF-16 unit of nvarchar, the fixed size of numbers, dates and char(n). A text
// computed from Unicode text whose type the rewrite cannot follow is refused.
void Rewriter::byteLengths(size_t b, size_t e) {
    for (size_t i = b; i + 1 < e; ++i) {
        if (!is(i, "DATALENGTH") || !kindAt(i + 1, K::OpenParen)) continue;
        const size_t close = static_cast<size_t>(match_[i + 1]);
        const size_t a = i + 2;
        const std::string type = exprType(a, close);
        const TypeInfo ti = typeFromDeclaration(type);
        const std::string base = lowerAscii(type.substr(0, type.find('(')));
        auto unicode = [](const std::string& bn) { return bn == "nvarchar" || bn == "nchar" || bn == "ntext"; };
        std::string spec;  // "1" or "2" bytes a character, "=n" a fixed size, "" as stored
        using namespace adotype;
        if (type.empty()) {
            spec = "?";
        } else if (family(type) == Family::Text) {
            const bool simple = close == a + 1 || (kindAt(a + 1, K::Dot) && close == a + 3) || is(a, "CAST") ||
                                is(a, "CONVERT");
            bool wide = unicode(base);
            if (!simple) {
                for (size_t k = a; k < close && !wide; ++k) {
                    if (kindAt(k, K::NString) || is(k, "NVARCHAR") || is(k, "NCHAR") || is(k, "NTEXT") ||
                        is(k, "QUOTENAME"))
                        wide = true;
                    else if (kindAt(k, K::Word) && !kindAt(k + 1, K::OpenParen)) {
                        const std::string ct = exprType(k, k + 1);
                        const std::string qt = kindAt(k + 1, K::Dot) && k + 2 < close ? exprType(k, k + 3) : std::string();
                        wide = unicode(lowerAscii(ct.substr(0, ct.find('(')))) ||
                               unicode(lowerAscii(qt.substr(0, qt.find('('))));
                    }
                }
                if (wide)
                    throw DbError(hresult::kCommandText,
                                  "DATALENGTH of a computed Unicode text is not supported by the embedded database; "
                                  "convert it with CAST first.");
            }
            if (wide || (simple && kindAt(a, K::NString) && close == a + 1)) spec = "2";
            else spec = "1";
            if ((ti.adoType == kChar || ti.adoType == kWChar) && !ti.isLong)
                spec = "=" + std::to_string(ti.definedSize * (ti.adoType == kWChar ? 2 : 1));
        } else {
            switch (ti.adoType) {
                case kBoolean: case kUnsignedTinyInt: spec = "=1"; break;
                case kSmallInt: spec = "=2"; break;
                case kInteger: case kSingle: spec = "=4"; break;
                case kBigInt: case kDouble: spec = "=8"; break;
                case kCurrency: spec = "=" + std::to_string(ti.definedSize); break;
                case kNumeric:
                    spec = ti.precision <= 9 ? "=5" : ti.precision <= 19 ? "=9" : ti.precision <= 28 ? "=13" : "=17";
                    break;
                case kGuid: spec = "=16"; break;
                case kDBDate: spec = "=3"; break;
                case kDBTime: spec = "=5"; break;
                case kDBTimeStamp:
                    spec = base == "datetime" ? "=8" : base == "smalldatetime" ? "=4" : "?";
                    break;
                case kBinary: case kVarBinary: case kLongVarBinary: spec = ""; break;
                default: spec = "?";
            }
        }
        ed_.set(i, "KX_DATALENGTH");
        ed_.prefix[close - ed_.base] += ", " + quoteString(spec);
    }
}

// ISNULL gives the type of its first argument (the second converted to it, so a longer text is
// cut to its length), NULLIF compares as = does (a text converted to the other side's type), and
// COALESCE needs one argument that is not the constant Null. Runs after the other rewrites have
// closed their calls inside the arguments, so that the conversions enclose them.
void Rewriter::nullFunctions(size_t b, size_t e) {
    for (size_t i = b; i + 1 < e; ++i) {
        const bool isnull = is(i, "ISNULL"), nullif = is(i, "NULLIF"), coalesce = is(i, "COALESCE");
        if ((!isnull && !nullif && !coalesce) || !kindAt(i + 1, K::OpenParen)) continue;
        const auto args = arguments(i + 1);
        if (coalesce) {
            if (!args.empty() && std::all_of(args.begin(), args.end(), [&](auto a) { return a.second == a.first + 1 && is(a.first, "NULL"); }))
                throw DbError(hresult::kCommandText,
                              "At least one of the arguments to COALESCE must be an expression that is not the NULL constant.");
            continue;
        }
        if (nullif && !args.empty() && branchType(args[0].first, args[0].second) == "null")
            throw DbError(hresult::kCommandText,
                          "The type of the first argument to NULLIF cannot be the NULL constant because the type of the "
                          "first argument has to be known.");
        if (args.size() != 2) continue;
        const auto [ab, ae] = args[0];
        const auto [bb, be] = args[1];
        const std::string ta = exprType(ab, ae), tb = exprType(bb, be);
        const Family fa = family(ta), fb = family(tb);
        if (fa == Family::None || fb == Family::None) continue;
        auto wrap = [&](size_t from, size_t to, const std::string& type, const std::string& source) {
            ed_.prefix[from - ed_.base].insert(0, "KX_CONVERT(" + quoteString(type) + ", ");
            ed_.suffix[to - ed_.base] += ", NULL, " + quoteString(source) + ")";
        };
        if (isnull) {
            if (lowerAscii(ta) == lowerAscii(tb) || (fa == Family::Text && typeFromDeclaration(ta).isLong)) continue;
            wrap(bb, be, ta, tb);
            continue;
        }
        auto numeric = [](Family f) { return f == Family::Integer || f == Family::Exact || f == Family::Float || f == Family::Date; };
        if (fa == Family::Text && numeric(fb))
            wrap(ab, ae, tb, ta);
        else if (fb == Family::Text && numeric(fa))
            wrap(bb, be, ta, tb);
    }
}

}  // namespace kx::db::sqlite::tsql
