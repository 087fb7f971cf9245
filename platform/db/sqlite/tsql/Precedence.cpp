// Result type by data type precedence: the columns of UNION, EXCEPT and INTERSECT, and CASE, IIF,
// COALESCE and CHOOSE, take the type of highest precedence among their values (decimals with the
// precision and scale that hold every value, texts with the longest length). A value of another
// type is converted to it where it is returned, by the run-time conversion, so that it fails with
// the server's conversion error, and only when that value is the one returned (a CASE branch
// never taken never fails). Where a value's type is not known and could change the answer, the
// construct is refused by name.
#include "platform/db/sqlite/tsql/Rewriter.h"

#include <algorithm>
#include <string>
#include "platform/db/ColumnInfo.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlLexer.h"
#include "platform/text/Unicode.h"

namespace kx::db::sqlite::tsql {

namespace {

// The server's data type precedence, lowest first.
constexpr std::string_view kPrecedence[] = {
    "binary", "varbinary", "char",   "varchar", "nchar",      "nvarchar", "uniqueidentifier", "timestamp", "image",
    "text",   "ntext",     "bit",    "tinyint", "smallint",   "int",      "bigint",           "smallmoney", "money",
    "decimal", "real",     "float",  "time",    "date",       "smalldatetime", "datetime",    "datetime2",
    "datetimeoffset",
};

std::string baseName(const std::string& decl) {
    std::string b = decl.substr(0, decl.find('('));
    while (!b.empty() && b.back() == ' ') b.pop_back();
    for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (b == "numeric") return "decimal";
    if (b == "rowversion") return "timestamp";
    return b;
}

int rankOf(const std::string& base) {
    const auto it = std::find(std::begin(kPrecedence), std::end(kPrecedence), base);
    return it == std::end(kPrecedence) ? -1 : static_cast<int>(it - std::begin(kPrecedence));
}

bool isCharacter(const std::string& b) { return b == "char" || b == "varchar" || b == "nchar" || b == "nvarchar"; }
bool isNumber(const std::string& b) { return rankOf(b) >= rankOf("bit") && rankOf(b) <= rankOf("float"); }
bool isDateOrTime(const std::string& b) { return rankOf(b) >= rankOf("time"); }

// Whether the server converts a value of `from` to `to` implicitly (to a type of higher precedence).
bool converts(const std::string& from, const std::string& to) {
    if (isCharacter(from)) return isCharacter(to) || to == "uniqueidentifier" || to == "text" || to == "ntext" ||
                                  isNumber(to) || isDateOrTime(to);
    if (isNumber(from)) return isNumber(to) || to == "datetime" || to == "smalldatetime";
    if (isDateOrTime(from)) return isDateOrTime(to) && !(from == "time" && to == "date") && !(from == "date" && to == "time");
    if (from == "text") return to == "ntext";
    return false;
}

}  // namespace

std::vector<std::pair<size_t, size_t>> Rewriter::caseResults(size_t c, size_t end) const {
    std::vector<std::pair<size_t, size_t>> out;
    const int32_t d = t_[c].depth;
    int nest = 0;
    size_t start = kTop;
    for (size_t k = c + 1; k < end; ++k) {
        if (t_[k].depth != d) continue;
        if (is(k, "CASE")) {
            ++nest;
            continue;
        }
        if (is(k, "END")) {
            if (nest > 0) {
                --nest;
                continue;
            }
            if (start != kTop && k > start) out.emplace_back(start, k);
            break;
        }
        if (nest > 0) continue;
        if (is(k, "WHEN") || is(k, "ELSE")) {
            if (start != kTop && k > start) out.emplace_back(start, k);
            start = is(k, "ELSE") ? k + 1 : kTop;
        } else if (is(k, "THEN")) {
            start = k + 1;
        }
    }
    return out;
}

std::string Rewriter::branchType(size_t b, size_t e) const {
    while (b + 1 < e && kindAt(b, K::OpenParen) && static_cast<size_t>(match_[b]) == e - 1) {
        ++b;
        --e;
    }
    if (e == b + 1 && is(b, "NULL")) return "null";
    if (e == b + 1 && isLiteral(b, e)) {
        // A text constant is a varchar (nvarchar with N) of its own length.
        size_t chars = 0;
        for (unsigned char ch : SqlLexer::stringValue(text(b)))
            if ((ch & 0xC0) != 0x80) ++chars;
        return std::string(kindAt(b, K::NString) ? "nvarchar(" : "varchar(") + std::to_string(std::max<size_t>(chars, 1)) +
               ")";
    }
    const std::string t = exprType(b, e);
    return t == kUnknownColumnType ? std::string() : t;
}

std::string Rewriter::mergeTypes(const std::vector<std::string>& types, std::string_view construct,
                                 bool refuse) const {
    std::vector<std::string> known;
    bool unknown = false;
    for (const std::string& t : types) {
        if (t == "null") continue;
        if (t.empty() || t == kUnknownColumnType || rankOf(baseName(t)) < 0)
            unknown = true;
        else
            known.push_back(t);
    }
    // Values of none but unknown types stay as they are: the engine gives each value as it is,
    // as the server would for values of one type.
    if (known.empty()) return {};
    if (unknown) {
        // Even beside texts only: a number or date there would turn the texts into its type.
        if (!refuse) return {};
        throw DbError(hresult::kCommandText,
                      "The result type of " + std::string(construct) +
                          " cannot be worked out as the server does: the type of one of its values is not known "
                          "to the embedded database (a parameter, or an expression it cannot type); convert that "
                          "value with CAST.");
    }
    const std::string top = *std::max_element(known.begin(), known.end(), [](const std::string& a, const std::string& b) {
        return rankOf(baseName(a)) < rankOf(baseName(b));
    });
    const std::string tb = baseName(top);
    for (const std::string& t : known) {
        const std::string b = baseName(t);
        if (b == tb || converts(b, tb)) continue;
        if (!refuse) return {};
        throw DbError(hresult::kCommandText, "Operand type clash: " + b + " is incompatible with " + tb);
    }
    if (tb == "decimal") {
        // Every value fits: the largest scale and the largest number of integral digits.
        int scale = 0, integral = 0;
        for (const std::string& t : known) {
            const std::string b = baseName(t);
            int p = 0, s = 0;
            if (b == "decimal") {
                const TypeInfo ti = typeFromDeclaration(t);
                p = ti.precision;
                s = ti.scale;
            } else if (b == "money" || b == "smallmoney") {
                p = b == "money" ? 19 : 10;
                s = 4;
            } else if (isNumber(b)) {
                p = b == "bigint" ? 19 : b == "int" ? 10 : b == "smallint" ? 5 : b == "tinyint" ? 3 : 1;
            } else {
                continue;  // a text takes the type it is converted to
            }
            scale = std::max(scale, s);
            integral = std::max(integral, p - s);
        }
        int precision = scale + integral;
        if (precision > 38) {
            scale = std::max(0, 38 - integral);
            precision = 38;
        }
        return "numeric(" + std::to_string(std::max(precision, 1)) + "," + std::to_string(scale) + ")";
    }
    if (isCharacter(tb)) {
        // The longest text: lengths of char and varchar values count alike.
        int64_t length = 0;
        for (const std::string& t : known) {
            if (t.find('(') == std::string::npos) return tb;  // a text of a length the rewrite does not know
            const TypeInfo ti = typeFromDeclaration(t);
            if (ti.isLong) return tb + "(max)";
            length = std::max<int64_t>(length, ti.definedSize);
        }
        return tb + "(" + std::to_string(length) + ")";
    }
    return top;
}

bool Rewriter::needsConversion(const std::string& from, const std::string& to) {
    if (from.empty() || from == "null" || lowerAscii(from) == lowerAscii(to)) return false;
    const Family ff = family(from), ft = family(to);
    if (ff == Family::Text && ft == Family::Text) return false;
    if ((ff == Family::Integer || ff == Family::Bit) && (ft == Family::Integer || ft == Family::Exact)) return false;
    if (ff == ft && (ff == Family::Exact || ff == Family::Float || ff == Family::Date)) return false;
    return true;
}

std::vector<std::pair<size_t, size_t>> Rewriter::compoundMembers(size_t op, size_t b, size_t e) const {
    const int32_t d = t_[op].depth;
    const size_t par = parent_[op];
    const size_t rb = par == kTop ? b : par + 1;
    const size_t re = par == kTop ? e : static_cast<size_t>(match_[par]);
    std::vector<size_t> ops;
    for (size_t k = rb; k < re; ++k)
        if (t_[k].depth == d && isSetOperator(k)) ops.push_back(k);
    std::vector<std::pair<size_t, size_t>> out;
    if (ops.empty()) return out;
    // A member in parentheses: the select inside them.
    auto inParens = [&](size_t open) -> std::pair<size_t, size_t> {
        const size_t f = firstSelect(open);
        if (!is(f + 1, "SELECT")) return {kTop, kTop};
        return {f + 1, static_cast<size_t>(match_[f])};
    };
    size_t first = kTop;
    for (size_t k = ops[0]; k-- > rb;)
        if (t_[k].depth == d && is(k, "SELECT")) {
            first = k;
            break;
        }
    if (first != kTop) {
        out.emplace_back(first, ops[0]);
    } else if (kindAt(ops[0] - 1, K::CloseParen)) {
        out.push_back(inParens(static_cast<size_t>(match_[ops[0] - 1])));
    } else {
        return {};
    }
    for (size_t n = 0; n < ops.size(); ++n) {
        size_t j = ops[n] + 1;
        if (is(j, "ALL")) ++j;
        if (kindAt(j, K::OpenParen))
            out.push_back(inParens(j));
        else if (is(j, "SELECT"))
            out.emplace_back(j, n + 1 < ops.size() ? ops[n + 1] : re);
        else
            return {};
        if (out.back().first == kTop) return {};
    }
    if (out.front().first == kTop) return {};
    return out;
}

bool Rewriter::hasStarItem(size_t s, size_t e) const {
    const int32_t d = t_[s].depth;
    const size_t j = afterSelectHead(s);
    for (size_t k = j; k < e; ++k) {
        if (t_[k].depth != d) continue;
        if (is(k, "FROM") || is(k, "INTO") || is(k, "WHERE") || is(k, "GROUP") || is(k, "HAVING") || is(k, "ORDER") ||
            isSetOperator(k) || kindAt(k, K::Semicolon))
            break;
        if (isOp(k, "*") && (k == j || kindAt(k - 1, K::Comma) || kindAt(k - 1, K::Dot))) return true;
    }
    return false;
}

std::vector<std::string> Rewriter::compoundTypes(size_t op, size_t b, size_t e, bool refuse,
                                                 std::vector<std::vector<SelectItem>>* itemsOut) const {
    // A recursive common table expression: the server takes the anchor's types and refuses
    // members of other types; nothing is converted.
    for (const auto& [name, si] : ctes_) {
        const size_t open = shapes_[static_cast<size_t>(si)].open;
        if (parent_[op] != open) continue;
        for (size_t k = open + 1; k < static_cast<size_t>(match_[open]); ++k)
            if (isNameAt(k) && kx::text::equalsNoCase(SqlLexer::nameValue(text(k)), name)) return {};
    }
    const auto members = compoundMembers(op, b, e);
    if (members.size() < 2) return {};
    std::vector<std::vector<SelectItem>> items;
    for (const auto& [s, end] : members) {
        if (hasStarItem(s, end)) return {};
        items.push_back(selectItems(s, end));
        if (items.back().size() != items.front().size()) return {};
    }
    std::vector<std::string> out;
    for (size_t x = 0; x < items.front().size(); ++x) {
        std::vector<std::string> types;
        for (const auto& member : items) types.push_back(branchType(member[x].exprBegin, member[x].exprEnd));
        out.push_back(mergeTypes(types, upperAt(op), refuse));
    }
    if (itemsOut) *itemsOut = std::move(items);
    return out;
}

std::vector<std::vector<std::pair<size_t, size_t>>> Rewriter::valueRows(size_t open) const {
    std::vector<std::vector<std::pair<size_t, size_t>>> rows;
    const size_t close = static_cast<size_t>(match_[open]);
    for (size_t k = open + 2; k < close;) {
        if (!kindAt(k, K::OpenParen)) return {};
        rows.push_back(arguments(k));
        k = static_cast<size_t>(match_[k]) + 1;
        if (k < close && !kindAt(k, K::Comma)) return {};
        ++k;
    }
    return rows;
}

std::vector<std::string> Rewriter::valueColumnTypes(size_t open, bool refuse) const {
    const auto rows = valueRows(open);
    if (rows.empty()) return {};
    for (const auto& row : rows)
        if (row.size() != rows.front().size()) {
            if (!refuse) return {};
            syntaxError("The number of columns for each row in a table value constructor must be the same.");
        }
    std::vector<std::string> out;
    for (size_t x = 0; x < rows.front().size(); ++x) {
        std::vector<std::string> types;
        for (const auto& row : rows) types.push_back(branchType(row[x].first, row[x].second));
        // A column of Null constants only is an int column, as the server types the Null constant.
        const bool nulls = std::all_of(types.begin(), types.end(), [](const std::string& t) { return t == "null"; });
        out.push_back(nulls ? std::string("int") : mergeTypes(types, "a table value constructor", refuse));
    }
    return out;
}

void Rewriter::convertBranch(size_t from, size_t to, const std::string& type, const std::string& source) {
    ed_.prefix[from - ed_.base].insert(0, "KX_CONVERT(" + quoteString(type) + ", ");
    ed_.suffix[to - ed_.base] += ", NULL, " + quoteString(source) + ")";
}

void Rewriter::precedenceResults(size_t b, size_t e) {
    auto convertAll = [&](const std::vector<std::pair<size_t, size_t>>& branches, std::string_view construct) {
        std::vector<std::string> types;
        for (const auto& [vb, ve] : branches) types.push_back(branchType(vb, ve));
        const std::string merged = mergeTypes(types, construct, true);
        if (merged.empty()) return;
        for (size_t n = 0; n < branches.size(); ++n)
            if (needsConversion(types[n], merged)) convertBranch(branches[n].first, branches[n].second, merged, types[n]);
    };
    std::vector<char> compoundSeen(e - b, 0);
    for (size_t k = b; k < e; ++k) {
        if (isSetOperator(k) && !compoundSeen[k - b]) {
            const int32_t d = t_[k].depth;
            for (size_t x = k; x < e && t_[x].depth >= d; ++x)
                if (t_[x].depth == d && isSetOperator(x)) compoundSeen[x - b] = 1;
            std::vector<std::vector<SelectItem>> items;
            const std::vector<std::string> types = compoundTypes(k, b, e, true, &items);
            for (size_t x = 0; x < types.size(); ++x) {
                if (types[x].empty()) continue;
                for (size_t m = 0; m < items.size(); ++m) {
                    const SelectItem& it = items[m][x];
                    const std::string t = branchType(it.exprBegin, it.exprEnd);
                    if (!needsConversion(t, types[x])) continue;
                    convertBranch(it.exprBegin, it.exprEnd, types[x], t);
                    // The first member names the column: a column keeps its name.
                    std::string q, c;
                    if (m == 0 && it.alias == kTop && colRefAt(it.exprBegin, it.exprEnd, q, c) == it.exprEnd)
                        ed_.suffix[it.exprEnd - ed_.base] += " AS " + quoteName(c);
                }
            }
            continue;
        }
        if (kindAt(k, K::OpenParen) && is(k + 1, "VALUES")) {
            // A table value constructor: each column as a UNION's, the rows' values converted.
            const auto rows = valueRows(k);
            const std::vector<std::string> types = valueColumnTypes(k, true);
            for (size_t x = 0; x < types.size(); ++x) {
                if (types[x].empty()) continue;
                for (const auto& row : rows) {
                    const std::string t = branchType(row[x].first, row[x].second);
                    if (needsConversion(t, types[x])) convertBranch(row[x].first, row[x].second, types[x], t);
                }
            }
            continue;
        }
        if (is(k, "CASE")) {
            const size_t end = caseEnd(k, e);
            if (end > k) convertAll(caseResults(k, end), "CASE");
            continue;
        }
        if (!kindAt(k, K::Word) || !kindAt(k + 1, K::OpenParen) || (k > b && kindAt(k - 1, K::Dot))) continue;
        const std::string u = upperAt(k);
        if (u != "IIF" && u != "COALESCE" && u != "CHOOSE") continue;
        const auto args = arguments(k + 1);
        if (u == "IIF" && args.size() == 3) convertAll({args[1], args[2]}, "IIF");
        if (u == "COALESCE") convertAll(args, "COALESCE");
        if (u == "CHOOSE" && args.size() >= 2) {
            convertAll({args.begin() + 1, args.end()}, "CHOOSE");
            // CHOOSE(i, a, b) is CASE i WHEN 1 THEN a WHEN 2 THEN b END on the server: only the
            // chosen value is evaluated (and converted), the index converted to int.
            ed_.set(k, "CASE KX_CONVERT");
            ed_.prefix[args[0].first - ed_.base].insert(0, "'int', ");
            ed_.set(args[0].second, ", NULL, " + quoteString(knownType(exprType(args[0].first, args[0].second))) +
                                        ") WHEN 1 THEN");
            for (size_t n = 1; n + 1 < args.size(); ++n) ed_.set(args[n].second, " WHEN " + std::to_string(n + 1) + " THEN");
            ed_.set(static_cast<size_t>(match_[k + 1]), " END");
        }
    }
}

}  // namespace kx::db::sqlite::tsql
