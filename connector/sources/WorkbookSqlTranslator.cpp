/*
 * Translates a workbook-dialect query into the engine's SQL by recursive descent over the lexer's
 * tokens. Tables are resolved through the caller's lookup and columns against a chain of scopes,
 * one per SELECT member. Each expression carries a type letter, so operators and functions are
 * sent to KXJ together with their argument types. Each member reads its FROM clause before its
 * select list, so the list can name the tables' columns. Syntax errors throw at once, while many
 * other errors wait in four slots; after the whole statement is read, the first filled slot is
 * thrown.
 */
#include "connector/sources/WorkbookSqlTranslator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "connector/sources/WorkbookSqlFunctions.h"
#include "connector/sources/WorkbookSqlLexer.h"
#include "platform/base/DateSerial.h"
#include "platform/db/DbError.h"
#include "platform/db/StoredDate.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"

namespace kx::connector::sources_detail {

namespace {

using K = WbTokenKind;
using kx::automation::dateSerial;
using kx::automation::daysInMonth;
using kx::automation::timeSerial;
namespace hr = kx::db::hresult;

// The error numbers of the "No value given" and "Data type mismatch" errors raised below.
constexpr int32_t kNoValue = static_cast<int32_t>(0x80040E10u);
constexpr int32_t kMismatch = static_cast<int32_t>(0x80040E07u);
// How deep a query may nest: parentheses, function arguments, sub-queries, joins in parentheses,
// NOT and signs. Each level holds a few frames of the stack and a few parentheses of the engine's
// statement, so the bound keeps both far from their limits.
constexpr int kMaxNesting = 100;

// Every error of the translation leaves as a DbError carrying this number and text.
[[noreturn]] void raise(int32_t number, const std::string& text) {
    throw kx::db::DbError(number, text);
}

// Unsupported constructs share hr::kCommandText, the number used for syntax errors.
[[noreturn]] void notSupported(const std::string& what) {
    raise(hr::kCommandText, what + " is not supported on a workbook connection; the query was not run.");
}

// Wraps a name in double quotes and doubles any inside: My "Sheet" becomes "My ""Sheet""".
std::string quoted(std::string_view name) {
    return "\"" + text::replace(name, "\"", "\"\"") + "\"";
}

// Quotes are doubled, and the literal takes kWbCollation, so comparisons against it follow the
// workbook collation: it's becomes 'it''s' COLLATE followed by that collation.
std::string textLiteral(std::string_view s) {
    return "'" + text::replace(s, "'", "''") + "' COLLATE " + std::string(kWbCollation);
}

// Type letters: N number, L whole number, B truth value, D date, S text, V unknown, Z the Null
// literal.
char typeOfDeclared(std::string_view decl) {
    // Matches by prefix after lower-casing: "INTEGER" gives 'L' and "DateTime" gives 'D'. "date"
    // must match exactly, so "dates" falls through to 'S'. An empty declaration gives 'V', and any
    // other, such as "nvarchar(255)", gives 'S'.
    const std::string d = text::lCase(decl);
    if (d.starts_with("float") || d.starts_with("double") || d.starts_with("real")) return 'N';
    if (d.starts_with("int")) return 'L';
    if (d.starts_with("datetime") || d == "date") return 'D';
    if (d.starts_with("bit")) return 'B';
    if (d.empty()) return 'V';
    return 'S';
}

std::string declaredOfType(char t) {
    // The reverse of typeOfDeclared for the five concrete letters, so
    // typeOfDeclared(declaredOfType(t)) gives t back for N, L, B, D and S. 'V', 'Z' and 'P' give
    // an empty declaration.
    switch (t) {
        case 'N':
            return "float";
        case 'L':
            return "int";
        case 'B':
            return "bit";
        case 'D':
            return "datetime";
        case 'S':
            return "nvarchar(255)";
        default:
            return "";
    }
}

bool numeric(char t) {
    // Truth values count as numbers because they are held as -1 and 0, and the Null literal may
    // enter arithmetic. Dates ('D') and parameters ('P') do not count.
    return t == 'N' || t == 'L' || t == 'B' || t == 'Z';
}

// A column as its source declares it: its name and its type letter.
struct Col {
    std::string name;
    char type = 'V';
};

struct Source {
    // One entry of a FROM clause: a table, or a named sub-query whose result columns become cols.
    std::string display;  // the alias or table name as written
    std::string key;      // the name a qualifier uses (alias or table name), folded
    std::string emit;     // how the engine's statement names it
    std::vector<Col> cols;
};

// A column named outside an aggregate: its engine form and the name as the query wrote it.
struct Bare {
    // Compared as text with the GROUP BY expressions; the written form only fills the error
    // message.
    std::string sql;
    std::string written;
};

struct Scope {
    // The tables of one SELECT member. Through outer, a sub-query can also name the columns of the
    // queries around it, and each lookup walks outward. The mutable fields let expression parsing,
    // which holds a const Scope&, record aggregate state.
    std::vector<Source> sources;
    const Scope* outer = nullptr;
    // While a select-list item, HAVING or an ORDER BY key of this query is read: where the columns
    // it names outside an aggregate go, its own and those a sub-query of it names.
    mutable std::vector<Bare>* bare = nullptr;
    // Above zero while an aggregate's argument is read. Columns read then are not bare, and an
    // aggregate met then is an error.
    mutable int aggregateDepth = 0;
    // Set by any aggregate in the member; checkGroups then treats the member as a query of groups
    // even without GROUP BY.
    mutable bool sawAggregate = false;
    // While a clause that takes no aggregate is read (WHERE, GROUP BY, ON): its name.
    mutable const char* noAggregates = nullptr;
};

struct Expr {
    // The engine's text of the expression. Besides the letters listed above, type 'P' marks a ?
    // parameter or an unresolved name that becomes NULL.
    std::string sql;
    char type = 'V';
    bool pred = false;        // a condition of the engine (true/false/unknown), not a value
    std::string column;       // a plain column reference: its name
    std::string table;        // ... and its table's name or alias as written
    std::string parameterOf;  // the name of an unresolved reference (for the error)
};

// A member of a query: SELECT ... [FROM ... WHERE ... GROUP BY ... HAVING ...].
struct Core {
    bool distinct = false;
    std::optional<long long> top;
    std::vector<std::string> items;      // each item's text with its name ("x AS "n"") or a star
    std::vector<std::string> itemExprs;  // each item's expression ("" for a star)
    std::vector<Col> cols;               // the result's columns
    std::string rest;                    // FROM ... to the end of the member
    // Held through a pointer so that the scope keeps its address when the Core is moved into
    // query()'s list of members. orderKey later points scope->bare into it.
    std::unique_ptr<Scope> scope;
    bool star = false;                   // a * in the select list
    std::vector<std::string> groups;     // the GROUP BY expressions
    std::vector<std::vector<Bare>> itemBare;  // per item: its columns outside aggregates
    std::vector<Bare> havingBare;
};

// An ORDER BY key of a query.
struct OrderKey {
    // The engine text of the key: an item's expression, a column number, or the translated
    // expression.
    std::string sql;
    std::string dir;
    bool expression = false;  // written as an expression, not as a column number or a field's name
    std::string written;      // as the query wrote it
    std::vector<Bare> bare;   // its columns outside aggregates
};

// Used when an IN sub-query or a sub-query used as a value yields other than one column.
constexpr std::string_view kOneField =
    "You have written a subquery that can return more than one field without using the EXISTS reserved word "
    "in the main query's FROM clause. Revise the SELECT statement of the subquery to request only one field.";

// A date literal #...#: month first (m/d/y), or year first with "-"; a time alone is on day zero.
std::string dateLiteral(const WbToken& t) {
    // Text that parseStoredDate accepts is only normalized. Otherwise the date part is month, day
    // and year, separated by '/' or by the same '-' twice.
    const std::string s = text::trim(t.value);
    if (auto iso = kx::db::parseStoredDate(s)) return kx::db::formatStoredDate(*iso);
    size_t i = 0;
    // Reads up to six digits into out (0 when there are none) and reports whether any were read.
    // The cap keeps the value within int; extra digits are left for the next check, which then
    // fails.
    auto numberAt = [&](int& out) {
        const size_t from = i;
        long long v = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && i - from < 6)
            v = v * 10 + (s[i++] - '0');
        out = static_cast<int>(v);
        return i > from;
    };
    // Only spaces are skipped between the date and the time, and before AM or PM.
    auto skipBlanks = [&] {
        while (i < s.size() && s[i] == ' ') ++i;
    };
    double serial = 0;
    bool any = false;
    int a = 0, b = 0, c = 0;
    const size_t save = i;
    // A date part exists only when the first number is followed by '/' or '-'. Otherwise the
    // position goes back to the start and the whole text is read as a time.
    if (numberAt(a) && i < s.size() && (s[i] == '/' || s[i] == '-')) {
        const char sep = s[i++];
        if (!numberAt(b))
            raise(hr::kCommandText, "Syntax error in date in query expression '#" + t.value + "#'.");
        if (i < s.size() && s[i] == sep) {
            ++i;
            if (!numberAt(c))
                raise(hr::kCommandText, "Syntax error in date in query expression '#" + t.value + "#'.");
            // Two-digit years: 0 to 29 mean 2000 to 2029, and 30 to 99 mean 1930 to 1999. So
            // #1/2/29# is in 2029 and #1/2/30# in 1930.
            if (c < 30)
                c += 2000;
            else if (c < 100)
                c += 1900;
        } else {
            c = 0;  // the current year is not assumed: the provider reads m/d as such, we refuse it
            raise(hr::kCommandText, "Syntax error in date in query expression '#" + t.value + "#'.");
        }
        // Ranges are checked first, then the day against daysInMonth for that year and month, so
        // #2/30/2023# is refused.
        if (a < 1 || a > 12 || b < 1 || b > 31 || c < 100 || c > 9999)
            raise(hr::kCommandText, "Syntax error in date in query expression '#" + t.value + "#'.");
        if (b > daysInMonth(c, a))
            raise(hr::kCommandText, "Syntax error in date in query expression '#" + t.value + "#'.");
        serial = dateSerial(c, a, b);
        any = true;
        skipBlanks();
    } else {
        i = save;
    }
    // Anything after the date must be a time: h, h:m or h:m:s, optionally followed by AM, PM, A or
    // P. An hour without ':' must be followed by a space: #3 PM# gives 15:00, while #3# is
    // refused.
    if (i < s.size()) {
        int h = 0, m = 0, sec = 0;
        if (!numberAt(h))
            raise(hr::kCommandText, "Syntax error in date in query expression '#" + t.value + "#'.");
        if (i < s.size() && s[i] == ':') {
            ++i;
            if (!numberAt(m))
                raise(hr::kCommandText, "Syntax error in date in query expression '#" + t.value + "#'.");
            if (i < s.size() && s[i] == ':') {
                ++i;
                if (!numberAt(sec))
                    raise(hr::kCommandText, "Syntax error in date in query expression '#" + t.value + "#'.");
            }
        } else if (i >= s.size() || s[i] != ' ') {
            raise(hr::kCommandText, "Syntax error in date in query expression '#" + t.value + "#'.");
        }
        skipBlanks();
        const std::string rest = text::uCase(s.substr(i));
        // With PM, 1 to 11 gain 12 and 12 stays 12. With AM, 12 becomes 0. Hours outside 1 to 12
        // are refused with either marker.
        if (rest == "PM" || rest == "P") {
            if (h < 1 || h > 12)
                raise(hr::kCommandText, "Syntax error in date in query expression '#" + t.value + "#'.");
            if (h != 12) h += 12;
        } else if (rest == "AM" || rest == "A") {
            if (h < 1 || h > 12)
                raise(hr::kCommandText, "Syntax error in date in query expression '#" + t.value + "#'.");
            if (h == 12) h = 0;
        } else if (!rest.empty()) {
            raise(hr::kCommandText, "Syntax error in date in query expression '#" + t.value + "#'.");
        }
        // Limits of the 24-hour clock apply after the AM or PM adjustment.
        if (h > 23 || m > 59 || sec > 59)
            raise(hr::kCommandText, "Syntax error in date in query expression '#" + t.value + "#'.");
        serial += timeSerial(h, m, sec);
        any = true;
    }
    // Reached only when nothing was read, as in ## or # #.
    if (!any) raise(hr::kCommandText, "Syntax error in date in query expression '#" + t.value + "#'.");
    // Date literals leave in the same text form that stored dates use, whatever form was written.
    return kx::db::formatStoredDate(serial);
}

class Translator {
  public:
    // sql and lookup are held by reference, so both must outlive the Translator.
    // translateWorkbookSql uses one Translator for one run.
    Translator(std::string_view sql, const WbTableLookup& lookup)
        : sql_(sql), tokens_(lexWorkbookSql(sql)), lookup_(lookup) {}

    WbTranslation run() {
        // Open literals are reported before any parsing; the message quotes up to 20 bytes from
        // where the literal starts.
        for (const WbToken& t : tokens_)
            if (!t.terminated)
                raise(hr::kCommandText, "Syntax error: the " +
                                            std::string(t.kind == K::Text   ? "text"
                                                        : t.kind == K::Date ? "date"
                                                                            : "name") +
                                            " that starts at '" + std::string(sql_.substr(t.begin, 20)) +
                                            "' is not closed.");
        WbTranslation out;
        std::vector<Col> cols;
        // Only the outermost query receives hiddenColumns, so only it can leave a rank column for
        // the caller to drop.
        out.sql = query(nullptr, cols, &out.hiddenColumns);
        // One trailing semicolon is allowed; any other token after the query is an error.
        if (peek().kind == K::Semicolon) ++pos_;
        if (peek().kind != K::End) raise(hr::kCommandText, "Characters found after end of SQL statement.");
        // The provider reads the whole statement before it looks up tables, fields and functions:
        // a syntax error anywhere comes first, then an unknown table, then what it finds while it
        // compiles the query, then a name it takes for a parameter without a value, and last what
        // it finds while it runs it.
        for (const auto* slot : {&unknownTable_, &compileError_, &unknownName_, &runError_})
            if (*slot) throw **slot;
        // The ? markers counted while reading, numbered ?1, ?2 and so on in order of appearance.
        out.parameters = parameters_;
        // The column types of the first member are reported, mapped to declarations by
        // declaredOfType.
        for (const Col& c : cols) out.columnTypes.push_back(declaredOfType(c.type));
        return out;
    }

  private:
    // One level of nesting for as long as it lives; past kMaxNesting the query is refused.
    class Nested {
      public:
        explicit Nested(Translator& t) : t_(t) {
            // The check comes before the increment, so the 101st live level throws. The destructor
            // undoes the count even when an exception leaves the level.
            if (t_.nesting_ >= kMaxNesting)
                raise(hr::kCommandText,
                      "The query is too complex: its expressions, sub-queries or joins nest more than " +
                          std::to_string(kMaxNesting) + " levels deep.");
            ++t_.nesting_;
        }
        ~Nested() { --t_.nesting_; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;

      private:
        Translator& t_;
    };

    const WbToken& peek(size_t ahead = 0) const {
        // Clamped to the last token, which is End, so looking past the end yields End.
        return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)];
    }
    const WbToken& take() {
        const WbToken& t = peek();
        // Never moves past End, so repeated takes at the end keep returning End.
        if (pos_ + 1 < tokens_.size()) ++pos_;
        return t;
    }
    bool word(std::string_view w, size_t ahead = 0) const { return isWbWord(peek(ahead), w); }
    bool acceptWord(std::string_view w) {
        if (!word(w)) return false;
        ++pos_;
        return true;
    }
    bool acceptOp(std::string_view op) {
        if (peek().kind != K::Operator || peek().value != op) return false;
        ++pos_;
        return true;
    }
    [[noreturn]] void syntax(const std::string& where) const {
        const WbToken& t = peek();
        // The message quotes up to 40 bytes of the current token, or names the end of the query.
        raise(
            hr::kCommandText,
            "Syntax error in " + where +
                (t.kind == K::End
                     ? " at the end of the query."
                     : " near '" + std::string(sql_.substr(t.begin, std::min<size_t>(t.end - t.begin, 40))) +
                           "'."));
    }
    void expectWord(std::string_view w, const char* where) {
        if (!acceptWord(w)) syntax(where);
    }
    void expect(K kind, const char* where) {
        if (peek().kind != kind) syntax(where);
        ++pos_;
    }
    // A construct we cannot answer as the provider does; where the provider would already refuse
    // the statement for a reason found so far, that reason is the answer.
    [[noreturn]] void refuseConstruct(const std::string& what) const {
        // A reason already found outranks the unsupported construct, as the ordering in run()
        // does.
        if (unknownTable_) throw *unknownTable_;
        if (compileError_) throw *compileError_;
        notSupported(what);
    }
    // The text of the tokens from..to-1 as the query wrote it.
    std::string written(size_t from, size_t to) const {
        // Takes the source text from the first token's start to the last one's end, keeping the
        // blanks between them.
        if (to <= from) return {};
        return std::string(sql_.substr(tokens_[from].begin, tokens_[to - 1].end - tokens_[from].begin));
    }
    static bool clauseWord(const WbToken& t) {
        for (std::string_view w : {"FROM", "WHERE", "GROUP", "HAVING", "ORDER", "UNION"})
            if (isWbWord(t, w)) return true;
        return false;
    }

    // One expression of a clause (a select-list item, WHERE, ON, GROUP BY, HAVING, an ORDER BY
    // key). It must end where its clause or item ends (or at one of the words `alsoEnds`); what
    // follows it otherwise is the provider's "missing operator" in that expression, such as a
    // CASE ... END, which the provider does not know, or a second JOIN without parentheses.
    Expr clauseExpression(const Scope& scope, std::initializer_list<std::string_view> alsoEnds = {}) {
        // clauseStart_ is saved and restored, so a sub-query's clauses leave the outer clause's
        // start intact for its error text.
        const size_t saved = clauseStart_;
        clauseStart_ = pos_;
        Expr e = expression(scope);
        endOfClauseExpression(alsoEnds);
        clauseStart_ = saved;
        return e;
    }
    void endOfClauseExpression(std::initializer_list<std::string_view> alsoEnds = {}) const {
        // For example, in SELECT a b FROM t the item a is followed by the word b. b ends nothing,
        // so the error quotes 'a b'.
        const WbToken& t = peek();
        if (t.kind == K::Comma || t.kind == K::Close || t.kind == K::End || t.kind == K::Semicolon ||
            clauseWord(t))
            return;
        for (std::string_view w : alsoEnds)
            if (word(w)) return;
        missingOperator();
    }
    void defer(std::optional<kx::db::DbError>& slot, int32_t number, std::string text) {
        // Only the first error per slot is kept; later ones are dropped.
        if (!slot) slot.emplace(number, std::move(text));
    }
    [[noreturn]] void missingOperator() const {
        raise(hr::kCommandText, "Syntax error (missing operator) in query expression '" + clauseText() + "'.");
    }
    // The clause expression being read, as written, to the end of its clause or item.
    std::string clauseText() const {
        // Scans from clauseStart_, counting parentheses, and stops at End, ';' or an unmatched
        // ')'. At depth zero it also stops at a comma or a clause word after the first token.
        size_t j = clauseStart_;
        int depth = 0;
        for (; j < tokens_.size(); ++j) {
            const WbToken& t = tokens_[j];
            if (t.kind == K::End || t.kind == K::Semicolon) break;
            if (t.kind == K::Open) ++depth;
            if (t.kind == K::Close && --depth < 0) break;
            if (depth == 0 && j > clauseStart_ && (t.kind == K::Comma || clauseWord(t))) break;
        }
        return written(clauseStart_, j);
    }

    // ---- queries -------------------------------------------------------------------------------

    std::string query(const Scope* outer, std::vector<Col>& cols, int* hidden) {
        // Guards against deep nesting, since sub-queries come back here through tablePrimary, IN,
        // EXISTS and sub-queries used as values.
        const Nested level(*this);
        std::vector<Core> members;
        std::vector<std::string> unions;
        members.push_back(member(outer));
        // Each UNION joiner is kept, so members are later rejoined with the same ALL or plain
        // form.
        while (word("UNION")) {
            ++pos_;
            unions.push_back(acceptWord("ALL") ? " UNION ALL " : " UNION ");
            members.push_back(member(outer));
        }
        cols = members.front().cols;
        // A member whose column count differs from the first member's is deferred as a compile
        // error; the first member's columns describe the result.
        for (size_t i = 1; i < members.size(); ++i)
            if (members[i].cols.size() != cols.size())
                defer(compileError_, hr::kCommandText,
                      "The number of columns in the two selected tables or queries of a union query do not match.");

        std::vector<OrderKey> order;
        // ORDER BY is read once for the whole query, after all union members, and applies to the
        // result.
        if (word("ORDER") && word("BY", 1)) {
            pos_ += 2;
            do {
                const size_t from = pos_;
                order.push_back(orderKey(members, cols));
                if (acceptWord("DESC"))
                    order.back().dir = " DESC";
                else
                    acceptWord("ASC");
                // Each key with its direction must end at a comma or a clause boundary.
                // clauseStart_ points at the key's first token so an error quotes that key.
                const size_t saved = clauseStart_;
                clauseStart_ = from;
                endOfClauseExpression();
                clauseStart_ = saved;
            } while (peek().kind == K::Comma && (++pos_, true));
        }
        if (members.size() == 1) {
            // The rows of a DISTINCT query are sorted by what they hold: a key that is none of
            // its fields has no single value per row.
            const Core& c = members.front();
            // Only keys written as expressions are checked, by comparing engine text with the item
            // expressions. SELECT DISTINCT a FROM t ORDER BY b is refused; ORDER BY a is not.
            if (c.distinct)
                for (const OrderKey& k : order)
                    if (k.expression && std::find(c.itemExprs.begin(), c.itemExprs.end(), k.sql) == c.itemExprs.end())
                        defer(compileError_, hr::kCommandText,
                              "ORDER BY clause (" + k.written + ") conflicts with DISTINCT.");
            checkGroups(c, order);
        } else {
            // Union members are checked without ORDER BY keys, because a union's keys are column
            // numbers.
            for (const Core& c : members) checkGroups(c, {});
        }

        if (members.size() == 1) {
            Core& c = members.front();
            const std::string select = selectText(c);
            std::string orderText;
            for (const auto& [key, dir, expr, text, bare] : order)
                orderText += (orderText.empty() ? " ORDER BY " : ", ") + key + " COLLATE " +
                             std::string(kWbCollation) + dir;
            if (!c.top) return select + orderText;
            // TOP without ORDER BY is a plain LIMIT of n rows.
            if (order.empty()) return select + " LIMIT " + std::to_string(*c.top);
            // The provider returns the rows tied with the last one as well.
            if (c.distinct) refuseConstruct("TOP together with DISTINCT and ORDER BY");
            // TOP with ORDER BY ranks the rows by the keys and keeps rank n or less, so rows tied
            // with the nth stay. With keys 5, 7, 7, 9 and TOP 2, the ranks are 1, 2, 2, 4 and
            // three rows come back.
            std::string window;
            for (const auto& [key, dir, expr, text, bare] : order)
                window += (window.empty() ? "" : ", ") + key + " COLLATE " + std::string(kWbCollation) + dir;
            std::string inner = "SELECT ";
            for (size_t i = 0; i < c.items.size(); ++i) inner += (i ? ", " : "") + c.items[i];
            // The inner query carries the member's FROM, WHERE, GROUP BY and HAVING after the rank
            // column.
            inner += ", RANK() OVER (ORDER BY " + window + ") AS \"KXJ_RANK\"" + c.rest;
            const std::string filter =
                " FROM (" + inner + ") WHERE \"KXJ_RANK\" <= " + std::to_string(*c.top) + " ORDER BY \"KXJ_RANK\"";
            if (hidden) {
                // The rank is a helper column at the end that the caller leaves out.
                *hidden = 1;
                return "SELECT *" + filter;
            }
            // In a subquery the fields are named one by one, which needs names that differ.
            std::string list;
            // In a sub-query, the outer SELECT names the fields so the rank column does not leak
            // out. Two fields whose names differ only in case would be ambiguous there, so the
            // query is refused.
            for (size_t i = 0; i < c.cols.size(); ++i) {
                for (size_t j = 0; j < i; ++j)
                    if (text::equalsNoCase(c.cols[i].name, c.cols[j].name))
                        refuseConstruct("TOP with ORDER BY in a subquery with two fields named '" + c.cols[i].name + "'");
                list += (i ? ", " : "") + quoted(c.cols[i].name);
            }
            return "SELECT " + list + filter;
        }
        std::string out;
        for (size_t i = 0; i < members.size(); ++i) {
            std::string s = selectText(members[i]);
            // A member with TOP is wrapped in its own SELECT, so its LIMIT applies to that member
            // and not to the whole union.
            if (members[i].top) s = "SELECT * FROM (" + s + " LIMIT " + std::to_string(*members[i].top) + ")";
            out += (i ? unions[i - 1] : "") + s;
        }
        std::string orderText;
        // A union's keys are column numbers produced by orderKey and take no collation.
        for (const auto& [key, dir, expr, text, bare] : order)
            orderText += (orderText.empty() ? " ORDER BY " : ", ") + key + dir;
        return out + orderText;
    }

    // In a query of groups (GROUP BY, or an aggregate anywhere in it) every column outside an
    // aggregate must be one it groups by, in the select list, HAVING and ORDER BY, also where a
    // sub-query names it: the engine would take any row's value, the provider refuses.
    void checkGroups(const Core& c, const std::vector<OrderKey>& order) {
        // A member with neither GROUP BY nor any aggregate has nothing to check.
        if (c.groups.empty() && !c.scope->sawAggregate) return;
        if (c.star && !c.groups.empty())
            defer(compileError_, hr::kCommandText, "Cannot group on fields selected with '*'.");
        // Matching is by engine text, so GROUP BY a+1 covers an item a+1 but not 1+a.
        auto grouped = [&](const std::string& sql) {
            return std::find(c.groups.begin(), c.groups.end(), sql) != c.groups.end();
        };
        auto check = [&](const std::string& whole, const std::vector<Bare>& columns) {
            // An item or key that is itself a GROUP BY expression passes. Otherwise each bare
            // column must be grouped: with GROUP BY a, the item a+b reports b, while a+1 passes.
            // HAVING passes an empty whole, so all its bare columns are checked.
            if (!whole.empty() && grouped(whole)) return;
            for (const Bare& b : columns)
                if (!grouped(b.sql))
                    defer(compileError_, hr::kCommandText,
                          "You tried to execute a query that does not include the specified expression '" +
                              b.written + "' as part of an aggregate function.");
        };
        for (size_t i = 0; i < c.itemBare.size(); ++i) check(c.itemExprs[i], c.itemBare[i]);
        check("", c.havingBare);
        for (const OrderKey& k : order) check(k.sql, k.bare);
    }

    static std::string selectText(const Core& c) {
        std::string s = c.distinct ? "SELECT DISTINCT " : "SELECT ";
        for (size_t i = 0; i < c.items.size(); ++i) s += (i ? ", " : "") + c.items[i];
        return s + c.rest;
    }

    // An ORDER BY key: a column number, a field of the result, or an expression on the tables of a
    // single query.
    static OrderKey fieldKey(std::string sql) {
        // A key given directly as engine text, flagged as no expression, so the DISTINCT check
        // skips it.
        OrderKey k;
        k.sql = std::move(sql);
        return k;
    }
    OrderKey orderKey(std::vector<Core>& members, const std::vector<Col>& cols) {
        Core& first = members.front();
        // A number picks a column of the first member, from 1 up to its item count. A single query
        // sorts by that item's expression when one is known; a union sorts by the number.
        if (peek().kind == K::Number) {
            const long long n = std::atoll(take().value.c_str());
            if (n < 1 || static_cast<size_t>(n) > first.items.size())
                raise(hr::kCommandText, "The ORDER BY clause names column " + std::to_string(n) +
                                            ", which the query does not have.");
            if (members.size() == 1 && !first.itemExprs[static_cast<size_t>(n - 1)].empty())
                return fieldKey(first.itemExprs[static_cast<size_t>(n - 1)]);
            return fieldKey(std::to_string(n));
        }
        // A union can be sorted only by a field of its result, matched without case, and turns
        // into that field's number.
        if (members.size() > 1) {
            // A union is sorted by its fields, named as the first member names them.
            const WbToken& t = take();
            if (t.kind != K::Word && t.kind != K::Name) syntax("ORDER BY clause");
            for (size_t i = 0; i < cols.size(); ++i)
                if (text::equalsNoCase(cols[i].name, t.value)) return fieldKey(std::to_string(i + 1));
            raise(hr::kCommandText,
                  "The ORDER BY clause of a union names '" + t.value + "', which is no field of the query.");
        }
        // A field of the result named alone.
        if ((peek().kind == K::Word || peek().kind == K::Name) && peek(1).kind != K::Dot &&
            peek(1).kind != K::Open) {
            const std::string name = peek().value;
            if (!resolves(*first.scope, name))
                for (size_t i = 0; i < first.cols.size(); ++i)
                    if (text::equalsNoCase(first.cols[i].name, name) && !first.itemExprs[i].empty()) {
                        ++pos_;
                        return fieldKey(first.itemExprs[i]);
                    }
        }
        // Otherwise the key is an expression on the first member's tables. Its bare columns are
        // collected for checkGroups, and the words ASC and DESC end it.
        OrderKey key;
        key.expression = true;
        const size_t from = pos_;
        first.scope->bare = &key.bare;
        key.sql = value(clauseExpression(*first.scope, {"ASC", "DESC"})).sql;
        first.scope->bare = nullptr;
        key.written = written(from, pos_);
        return key;
    }

    Core member(const Scope* outer) {
        // A parenthesized SELECT, as a union member can be written.
        if (peek().kind == K::Open && word("SELECT", 1)) {
            ++pos_;
            Core c = core(outer);
            expect(K::Close, "union query");
            return c;
        }
        return core(outer);
    }

    Core core(const Scope* outer) {
        // Only SELECT statements are translated; any other first word is refused as a construct.
        if (!word("SELECT")) {
            if (peek().kind == K::End) raise(hr::kCommandText, "The command text holds no query.");
            refuseConstruct("The statement '" + peek().value + "'");
        }
        ++pos_;
        Core c;
        c.scope = std::make_unique<Scope>();
        c.scope->outer = outer;
        if (word("DISTINCTROW")) refuseConstruct("DISTINCTROW");
        if (acceptWord("DISTINCT"))
            c.distinct = true;
        else
            acceptWord("ALL");
        if (acceptWord("TOP")) {
            // TOP needs plain digits, so TOP 1.5 and TOP 1e2 are syntax errors.
            if (peek().kind != K::Number || peek().value.find_first_not_of("0123456789") != std::string::npos)
                syntax("TOP clause");
            c.top = std::atoll(take().value.c_str());
            if (word("PERCENT")) refuseConstruct("TOP n PERCENT");
        }
        // The FROM clause first: the select list refers to its tables.
        const size_t listStart = pos_;
        // fromAt stays 0 when no FROM is found; a FROM can never sit at index 0, because SELECT
        // comes before it.
        size_t fromAt = 0;
        int depth = 0;
        // Scans ahead at depth zero for this member's FROM. It stops at UNION, ORDER or WHERE, or
        // at the ')' that closes an enclosing sub-query.
        for (size_t i = pos_; i < tokens_.size(); ++i) {
            const WbToken& t = tokens_[i];
            if (t.kind == K::End) break;
            if (t.kind == K::Open) ++depth;
            if (t.kind == K::Close && --depth < 0) break;
            if (depth == 0 && (isWbWord(t, "UNION") || isWbWord(t, "ORDER") || isWbWord(t, "WHERE"))) break;
            if (depth == 0 && isWbWord(t, "INTO")) refuseConstruct("SELECT ... INTO");
            if (depth == 0 && isWbWord(t, "FROM")) {
                fromAt = i;
                break;
            }
        }
        size_t listEnd = pos_;
        // FROM is translated first to fill the scope, and listEnd remembers where it ends. Then
        // the select list is read from its start, must stop exactly at FROM, and reading jumps
        // past the FROM clause.
        if (fromAt) {
            pos_ = fromAt + 1;
            c.rest = " FROM " + fromList(*c.scope);
            listEnd = pos_;
        }
        pos_ = listStart;
        selectList(c);
        if (fromAt) {
            if (pos_ != fromAt) syntax("the select list");
            pos_ = listEnd;
        }
        // Aggregates are refused in WHERE through noAggregates, which aggregate() reads.
        if (acceptWord("WHERE")) {
            c.scope->noAggregates = "WHERE clause";
            c.rest += " WHERE " + condition(clauseExpression(*c.scope));
            c.scope->noAggregates = nullptr;
        }
        // Each GROUP BY expression's engine text is kept in groups for checkGroups.
        if (word("GROUP") && word("BY", 1)) {
            pos_ += 2;
            std::string group;
            c.scope->noAggregates = "GROUP BY clause";
            do {
                c.groups.push_back(value(clauseExpression(*c.scope)).sql);
                group += (group.empty() ? "" : ", ") + c.groups.back();
            } while (peek().kind == K::Comma && (++pos_, true));
            c.scope->noAggregates = nullptr;
            c.rest += " GROUP BY " + group;
        }
        // HAVING may hold aggregates; its bare columns go to havingBare.
        if (acceptWord("HAVING")) {
            c.scope->bare = &c.havingBare;
            c.rest += " HAVING " + condition(clauseExpression(*c.scope));
            c.scope->bare = nullptr;
        }
        return c;
    }

    // The columns of a source, each named as the provider names it: a name that more than one
    // table of the FROM clause has comes with its table ("o.Ort").
    void star(Core& c, const Source& s) {
        // Counts how many columns of all the member's sources bear this name, its own included.
        // With t and o both holding Ort, the items are named t.Ort and o.Ort.
        for (const Col& col : s.cols) {
            size_t holders = 0;
            for (const Source& other : c.scope->sources)
                for (const Col& oc : other.cols) holders += text::equalsNoCase(oc.name, col.name);
            const std::string name = holders > 1 ? s.display + "." + col.name : col.name;
            const std::string expr = s.emit + "." + quoted(col.name);
            c.items.push_back(expr + " AS " + quoted(name));
            c.itemExprs.push_back(expr);
            c.cols.push_back({name, col.type});
        }
    }

    void selectList(Core& c) {
        // Items that are a column alone, with their position and the table they come from, used
        // below to qualify names shared by two tables.
        std::vector<std::pair<size_t, std::string>> plain;  // items that are a column alone, with its table
        // Star items push no itemBare entry while read, so this pads itemBare to one entry per
        // item, each naming its own column as bare. In a grouped query a * is thus checked column
        // by column.
        auto starred = [&c] {
            c.star = true;
            while (c.itemBare.size() < c.itemExprs.size())
                c.itemBare.push_back({{c.itemExprs[c.itemBare.size()], c.cols[c.itemBare.size()].name}});
        };
        do {
            if (acceptOp("*")) {
                if (c.scope->sources.empty()) syntax("the select list (* without a FROM clause)");
                for (const Source& s : c.scope->sources) star(c, s);
                starred();
                continue;
            }
            if ((peek().kind == K::Word || peek().kind == K::Name) && peek(1).kind == K::Dot &&
                peek(2).kind == K::Operator && peek(2).value == "*") {
                // t.* may name a source of an enclosing query too, because source() walks outward;
                // an unknown name fails at once.
                const Source* s = source(*c.scope, peek().value);
                if (!s)
                    raise(kNoValue, "No value given for one or more required parameters (no table '" +
                                        peek().value + "' in the FROM clause).");
                pos_ += 3;
                star(c, *s);
                starred();
                continue;
            }
            const size_t itemStart = pos_;
            // The entry exists before the expression is read, so the bare columns it names land in
            // it.
            c.itemBare.emplace_back();
            c.scope->bare = &c.itemBare.back();
            Expr e = value(clauseExpression(*c.scope, {"AS"}));
            c.scope->bare = nullptr;
            std::string name;
            // After an alias, the item must still end cleanly; clauseStart_ covers the whole item
            // for the error text.
            if (acceptWord("AS")) {
                const WbToken& t = take();
                if (t.kind != K::Word && t.kind != K::Name) syntax("the alias of a field");
                name = t.value;
                const size_t saved = clauseStart_;
                clauseStart_ = itemStart;
                endOfClauseExpression();
                clauseStart_ = saved;
            } else if (!e.column.empty()) {
                name = e.column;
                plain.emplace_back(c.cols.size(), e.table);
            } else {
                // Named by its place in the result, as the provider names it.
                name = "Expr" + std::to_string(1000 + c.cols.size());
            }
            c.items.push_back(e.sql + " AS " + quoted(name));
            c.itemExprs.push_back(e.sql);
            c.cols.push_back({name, e.type});
        } while (peek().kind == K::Comma && (++pos_, true));
        // Columns of the same name from different tables are named with their table.
        std::vector<size_t> twice;
        // A plain-column name shared by items from different tables gets its table as prefix:
        // SELECT a.id, b.id names them a.id and b.id. The same table named twice keeps the bare
        // name.
        for (const auto& [at, table] : plain)
            for (const auto& [other, otherTable] : plain)
                if (other != at && text::equalsNoCase(c.cols[other].name, c.cols[at].name) &&
                    !text::equalsNoCase(table, otherTable)) {
                    twice.push_back(at);
                    break;
                }
        for (const auto& [at, table] : plain) {
            if (std::find(twice.begin(), twice.end(), at) == twice.end()) continue;
            c.cols[at].name = table + "." + c.cols[at].name;
            c.items[at] = c.itemExprs[at] + " AS " + quoted(c.cols[at].name);
        }
    }

    // ---- FROM ------------------------------------------------------------------------------------

    std::string fromList(Scope& scope) {
        // Comma-separated sources become comma joins in the engine's statement.
        std::string out;
        do {
            out += (out.empty() ? "" : ", ") + joined(scope);
        } while (peek().kind == K::Comma && (++pos_, true));
        return out;
    }

    // A table, or two joined. The provider joins two at a time: a third needs parentheses around
    // the first join, and a JOIN right after an ON condition is a missing operator in it.
    std::string joined(Scope& scope) {
        const Nested level(*this);
        std::string out = tablePrimary(scope);
        std::string kind;
        // Only INNER JOIN and LEFT or RIGHT JOIN, with optional OUTER, are joins. The other join
        // words fail with a syntax error.
        if (word("INNER") && word("JOIN", 1)) {
            kind = " INNER JOIN ";
            pos_ += 2;
        } else if ((word("LEFT") || word("RIGHT")) && (word("JOIN", 1) || (word("OUTER", 1) && word("JOIN", 2)))) {
            kind = word("LEFT") ? " LEFT JOIN " : " RIGHT JOIN ";
            pos_ += word("OUTER", 1) ? 3 : 2;
        } else if (word("JOIN") || word("CROSS") || word("FULL") || word("NATURAL") || word("OUTER")) {
            raise(hr::kCommandText, "Syntax error in JOIN operation: a join is INNER JOIN, LEFT JOIN or RIGHT JOIN.");
        } else {
            return out;
        }
        // One join per level: a JOIN after the ON condition ends no clause expression, so a join
        // of three tables must put the first join in parentheses.
        out += kind + tablePrimary(scope);
        expectWord("ON", "JOIN operation");
        // Aggregates are refused in ON as in WHERE.
        scope.noAggregates = "JOIN operation";
        out += " ON " + condition(clauseExpression(scope));
        scope.noAggregates = nullptr;
        return out;
    }

    std::string tablePrimary(Scope& scope) {
        // A parenthesized SELECT is a derived table and needs a name. Its result columns become
        // the source's columns, and its scope's outer is this scope.
        if (peek().kind == K::Open) {
            ++pos_;
            if (word("SELECT")) {
                std::vector<Col> cols;
                const std::string inner = query(&scope, cols, nullptr);
                expect(K::Close, "FROM clause");
                acceptWord("AS");
                const WbToken& t = take();
                if (t.kind != K::Word && t.kind != K::Name) syntax("FROM clause (a subquery needs a name)");
                scope.sources.push_back({t.value, text::fold(t.value), quoted(t.value), cols});
                return "(" + inner + ") AS " + quoted(t.value);
            }
            // A parenthesized join, for chains of more than two tables.
            std::string inner = joined(scope);
            expect(K::Close, "FROM clause");
            return "(" + inner + ")";
        }
        // A name with a $ (every sheet's) is written in brackets: [Daten$].
        if (peek().kind == K::Word && peek().value.find('$') != std::string::npos) syntax("FROM clause");
        const WbToken& t = take();
        if (t.kind != K::Word && t.kind != K::Name) syntax("FROM clause");
        // Qualified names and IN 'file' refer to other files and are refused.
        if (peek().kind == K::Dot) refuseConstruct("A table of another file ('" + t.value + "')");
        if (word("IN") && peek(1).kind == K::Text)
            refuseConstruct("A table of another file (IN '" + peek(1).value + "')");
        std::optional<WbTable> table;
        // An unknown-table DbError from the lookup is kept for later; any other DbError leaves at
        // once.
        try {
            table = lookup_(t.value);
        } catch (const kx::db::DbError& e) {
            if (e.number() != hr::kUnknownTable) throw;
            if (!unknownTable_) unknownTable_ = e;
        }
        if (!table) {
            // A lookup that returns no table counts as unknown too. A table with no columns stands
            // in, so reading goes on, and unknownTable_ is thrown before the unknown names its
            // columns produce.
            if (!unknownTable_)
                unknownTable_ = kx::db::DbError(
                    hr::kUnknownTable,
                    "The workbook has no sheet or range '" + t.value +
                        "'. Make sure the name is spelled correctly (a sheet is named with a $ at the end).");
            // The rest of the statement is still read, for the errors that come first.
            table = WbTable{t.value, {}};
        }
        std::string alias;
        if (acceptWord("AS")) {
            const WbToken& a = take();
            if (a.kind != K::Word && a.kind != K::Name) syntax("FROM clause");
            alias = a.value;
        } else if (peek().kind == K::Word || peek().kind == K::Name) {
            static constexpr std::string_view kClause[] = {"WHERE", "GROUP", "HAVING",  "ORDER", "UNION",
                                                           "INNER", "LEFT",  "RIGHT",   "JOIN",  "ON",
                                                           "FULL",  "CROSS", "NATURAL", "OUTER", "IN"};
            bool clause = false;
            for (auto w : kClause) clause = clause || word(w);
            if (!clause) alias = take().value;
        }
        Source s;
        s.display = alias.empty() ? table->name : alias;
        s.key = text::fold(s.display);
        s.emit = quoted(alias.empty() ? table->name : alias);
        for (const auto& [name, decl] : table->columns) s.cols.push_back({name, typeOfDeclared(decl)});
        // Only the sources of this member are compared, so an inner query may reuse an outer
        // alias; a repeat here fails at once.
        for (const Source& other : scope.sources)
            if (other.key == s.key)
                raise(hr::kCommandText,
                      "The table '" + (alias.empty() ? table->name : alias) +
                          "' is named twice in the FROM clause; give one of them an alias.");
        scope.sources.push_back(std::move(s));
        // The engine gets the table's name with the alias as written.
        return quoted(table->name) + (alias.empty() ? "" : " AS " + quoted(alias));
    }

    static const Source* source(const Scope& scope, std::string_view key) {
        // Walks from the innermost scope outward, and the first match wins, so an inner alias
        // hides an outer one of the same key.
        const std::string k = text::fold(key);
        for (const Scope* s = &scope; s; s = s->outer)
            for (const Source& src : s->sources)
                if (src.key == k) return &src;
        return nullptr;
    }

    static bool resolves(const Scope& scope, std::string_view name) {
        // Used by orderKey, so that a table column of that name outranks an alias of the result.
        for (const Scope* s = &scope; s; s = s->outer)
            for (const Source& src : s->sources)
                for (const Col& c : src.cols)
                    if (text::equalsNoCase(c.name, name)) return true;
        return false;
    }

    Expr column(const Scope& scope, const std::string& qualifier, const std::string& name) {
        // Scopes are searched from the innermost. Within one scope, a name found in two sources
        // fails at once, and a qualifier limits the search to the source with that folded key.
        for (const Scope* s = &scope; s; s = s->outer) {
            const Source* found = nullptr;
            const Col* col = nullptr;
            for (const Source& src : s->sources) {
                if (!qualifier.empty() && src.key != text::fold(qualifier)) continue;
                for (const Col& c : src.cols)
                    if (text::equalsNoCase(c.name, name)) {
                        if (found && found != &src)
                            raise(hr::kFail, "The specified field '" + name +
                                                 "' could refer to more than one table listed in the FROM "
                                                 "clause of your SQL statement.");
                        found = &src;
                        col = &c;
                        break;
                    }
            }
            if (found) {
                Expr e;
                e.sql = found->emit + "." + quoted(col->name);
                e.type = col->type;
                e.column = col->name;
                e.table = found->display;
                // Recorded in the scope where the column was found: a sub-query naming an outer
                // column makes it bare for the outer query, unless the outer query is inside an
                // aggregate.
                if (s->bare && s->aggregateDepth == 0)
                    s->bare->push_back({e.sql, qualifier.empty() ? name : qualifier + "." + name});
                return e;
            }
        }
        // The provider takes a name it does not know for a parameter, and fails for its missing
        // value only when it runs the statement.
        if (!unknownName_)
            unknownName_ = kx::db::DbError(kNoValue, "No value given for one or more required parameters ('" +
                                                         (qualifier.empty() ? name : qualifier + "." + name) +
                                                         "' is no field of the tables of the query).");
        // An unresolved name becomes NULL with type 'P', so reading goes on. Its error waits in
        // unknownName_, where only the first one is kept.
        Expr e;
        e.sql = "NULL";
        e.type = 'P';
        return e;
    }

    // ---- expressions -----------------------------------------------------------------------------

    static std::string condition(const Expr& e) {
        // A value becomes a condition by testing it against zero, so -1 is true and Null stays
        // unknown.
        if (e.pred) return e.sql;
        return "(" + e.sql + " <> 0)";
    }
    static Expr value(Expr e) {
        // A condition becomes a truth value: the engine's 1 or 0 is negated to -1 or 0, and
        // unknown stays Null.
        if (e.pred) {
            e.sql = "(-(" + e.sql + "))";
            e.pred = false;
            e.type = 'B';
        }
        return e;
    }
    // The Null literal and parameters reach KXJ as 'V'.
    static char argType(char t) { return t == 'Z' || t == 'P' ? 'V' : t; }
    static Expr kxj(std::string_view name, const std::vector<Expr>& args, char type) {
        // Builds KXJ('name', 'types', args...). A text column joined with 1 by & becomes KXJ('&',
        // 'SL', "t"."c", 1).
        std::string types, list;
        for (const Expr& a : args) {
            types += argType(a.type);
            list += ", " + value(a).sql;
        }
        Expr e;
        e.sql = "KXJ('" + std::string(name) + "', '" + types + "'" + list + ")";
        e.type = type;
        return e;
    }
    static bool condLike(const Expr& e) { return e.pred || e.type == 'B'; }
    static Expr logical(std::string_view op, const Expr& a, const Expr& b) {
        // Two condition-like operands stay conditions of the engine; any other pair goes to KXJ
        // with a whole-number result.
        if (condLike(a) && condLike(b)) {
            Expr e;
            e.pred = true;
            e.sql = "(" + condition(a) + " " + std::string(op) + " " + condition(b) + ")";
            return e;
        }
        return kxj(op, {a, b}, 'L');
    }

    Expr expression(const Scope& scope) {
        const Nested level(*this);
        Expr left = orLevel(scope);
        // XOR binds loosest. EQV and IMP are refused. The result is always a value, typed 'B' when
        // both sides are condition-like and 'L' otherwise.
        while (word("XOR") || word("EQV") || word("IMP")) {
            if (!word("XOR")) refuseConstruct("The operator " + peek().value);
            ++pos_;
            Expr right = orLevel(scope);
            Expr e = kxj("XOR", {left, right}, 'L');
            if (condLike(left) && condLike(right)) {
                e.type = 'B';
            }
            left = e;
        }
        return left;
    }
    // A level of left-associative operators of one precedence: operands of the next level joined by
    // any of `ops` (words such as AND, or operator signs) through `join`, from the left.
    using Level = Expr (Translator::*)(const Scope&);
    Expr leftChain(const Scope& scope, Level next, std::initializer_list<std::string_view> ops,
                   Expr (*join)(std::string_view, const Expr&, const Expr&)) {
        // Words (those starting with a letter) are matched with acceptWord, signs with acceptOp. a
        // - b - c groups as (a - b) - c.
        Expr left = (this->*next)(scope);
        for (;;) {
            auto op = std::find_if(ops.begin(), ops.end(), [this](std::string_view o) {
                return std::isalpha(static_cast<unsigned char>(o.front())) ? acceptWord(o) : acceptOp(o);
            });
            if (op == ops.end()) return left;
            left = join(*op, left, (this->*next)(scope));
        }
    }
    // From loosest to tightest: XOR, OR, AND, NOT, comparisons, &, + and -, MOD, \, * and /, unary
    // signs, ^, then primaries.
    Expr orLevel(const Scope& scope) { return leftChain(scope, &Translator::andLevel, {"OR"}, logical); }
    Expr andLevel(const Scope& scope) { return leftChain(scope, &Translator::notLevel, {"AND"}, logical); }
    Expr notLevel(const Scope& scope) {
        // NOT NOT x recurses, each level counted by Nested. A condition stays a condition; any
        // other value goes to KXJ.
        if (acceptWord("NOT")) {
            const Nested level(*this);
            Expr inner = notLevel(scope);
            if (condLike(inner)) {
                Expr e;
                e.pred = true;
                e.sql = "(NOT " + condition(inner) + ")";
                return e;
            }
            return kxj("NOT", {inner}, 'L');
        }
        return comparison(scope);
    }

    // Two values compared: a text against a number or a date is a type mismatch, as the provider
    // reports it; a date against a number compares the date's serial.
    std::pair<std::string, std::string> comparable(const Expr& a0, const Expr& b0) {
        Expr a = value(a0), b = value(b0);
        const char ta = a.type, tb = b.type;
        // Text against a non-Null number or a date is deferred as a run-time mismatch. A date
        // against a number, text or truth value is compared by its serial, so a date column >
        // 45000 becomes KXJ('CDBL', 'D', column) > 45000.
        if ((ta == 'S' && ((numeric(tb) && tb != 'Z') || tb == 'D')) ||
            (tb == 'S' && ((numeric(ta) && ta != 'Z') || ta == 'D')))
            defer(runError_, kMismatch, "Data type mismatch in criteria expression.");
        if (ta == 'D' && tb != 'D' && tb != 'Z' && tb != 'V' && tb != 'P') a = kxj("CDBL", {a}, 'N');
        if (tb == 'D' && ta != 'D' && ta != 'Z' && ta != 'V' && ta != 'P') b = kxj("CDBL", {b}, 'N');
        return {a.sql, b.sql};
    }

    Expr comparison(const Scope& scope) {
        // Comparisons chain from the left: a = b = c compares the -1 or 0 of a = b with c.
        Expr left = concat(scope);
        for (;;) {
            const WbToken& t = peek();
            if (t.kind == K::Operator && (t.value == "=" || t.value == "<>" || t.value == "<" ||
                                          t.value == ">" || t.value == "<=" || t.value == ">=")) {
                const std::string op = take().value;
                Expr right = concat(scope);
                auto [a, b] = comparable(left, right);
                Expr e;
                e.pred = true;
                e.sql = "(" + a + " " + op + " " + b + ")";
                left = e;
                continue;
            }
            // NOT before LIKE, BETWEEN or IN negates that test; the flag wraps the result in NOT
            // below.
            const bool negated = word("NOT") && (word("LIKE", 1) || word("BETWEEN", 1) || word("IN", 1));
            if (negated) ++pos_;
            Expr e;
            e.pred = true;
            if (acceptWord("LIKE")) {
                Expr pattern = concat(scope);
                // KXJ_LIKE's result is compared with 1, so any other result, Null included, is not
                // a match.
                e.sql = "(KXJ_LIKE(" + value(left).sql + ", " + value(pattern).sql + ") = 1)";
            } else if (acceptWord("BETWEEN")) {
                Expr low = concat(scope);
                expectWord("AND", "BETWEEN operator");
                Expr high = concat(scope);
                auto [a1, b1] = comparable(left, low);
                auto [a2, b2] = comparable(left, high);
                // BETWEEN includes both ends, and each end gets the same mismatch check and date
                // conversion as a comparison.
                e.sql = "(" + a1 + " >= " + b1 + " AND " + a2 + " <= " + b2 + ")";
            } else if (acceptWord("IN")) {
                expect(K::Open, "IN operator");
                if (word("SELECT")) {
                    std::vector<Col> cols;
                    const std::string inner = query(&scope, cols, nullptr);
                    // The sub-query must yield one column; otherwise the error is deferred as a
                    // compile error.
                    if (cols.size() != 1) defer(compileError_, hr::kCommandText, std::string(kOneField));
                    e.sql = "(" + value(left).sql + " IN (" + inner + "))";
                } else {
                    std::string list;
                    do {
                        Expr item = concat(scope);
                        // Each list item gets the mismatch check against the tested value.
                        list += (list.empty() ? "" : ", ") + comparable(left, item).second;
                    } while (peek().kind == K::Comma && (++pos_, true));
                    e.sql = "(" + comparable(left, left).first + " IN (" + list + "))";
                }
                expect(K::Close, "IN operator");
            } else if (acceptWord("IS")) {
                const bool isNot = acceptWord("NOT");
                expectWord("NULL", "IS NULL");
                // IS [NOT] NULL tests the value as it is, with no conversion.
                e.sql = "(" + value(left).sql + (isNot ? " IS NOT NULL)" : " IS NULL)");
                left = e;
                continue;
            } else {
                if (negated) syntax("query expression");
                return left;
            }
            if (negated) e.sql = "(NOT " + e.sql + ")";
            left = e;
        }
    }

    Expr concat(const Scope& scope) {
        Expr left = additive(scope);
        while (acceptOp("&")) left = kxj("&", {left, additive(scope)}, 'S');
        return left;
    }

    static Expr arithmetic(std::string_view op, const Expr& a0, const Expr& b0) {
        const Expr a = value(a0), b = value(b0);
        // +, - and * on two numbers stay engine arithmetic, whole only when both sides are whole:
        // 2 * 3 gives 'L', 2 * 1.5 'N', and True + 1 'N'.
        if (numeric(a.type) && numeric(b.type) && (op == "+" || op == "-" || op == "*")) {
            Expr e;
            e.sql = "(" + a.sql + " " + std::string(op) + " " + b.sql + ")";
            e.type = a.type == 'L' && b.type == 'L' ? 'L' : 'N';
            return e;
        }
        char type = 'N';
        if (op == "+") {
            if (a.type == 'S' && b.type == 'S')
                type = 'S';
            else if ((a.type == 'D') != (b.type == 'D'))
                type = 'D';
            else if (a.type == 'V' || b.type == 'V')
                type = 'V';
        } else if (op == "-") {
            if (a.type == 'D' && b.type != 'D')
                type = 'D';
            else if (a.type == 'V' || b.type == 'V')
                type = 'V';
        } else if (op == "\\" || op == "MOD") {
            type = 'L';
        }
        return kxj(op, {a, b}, type);
    }

    Expr additive(const Scope& scope) { return leftChain(scope, &Translator::modulo, {"+", "-"}, arithmetic); }
    Expr modulo(const Scope& scope) { return leftChain(scope, &Translator::intDivision, {"MOD"}, arithmetic); }
    Expr intDivision(const Scope& scope) {
        return leftChain(scope, &Translator::multiplicative, {"\\"}, arithmetic);
    }
    Expr multiplicative(const Scope& scope) {
        return leftChain(scope, &Translator::unary, {"*", "/"}, arithmetic);
    }
    Expr negate(const Expr& x0) {
        const Expr x = value(x0);
        // A negated truth value becomes a whole number, because -(-1) is 1 and no longer a truth
        // value. Other types go to KXJ's NEG, and text comes back as a number.
        if (numeric(x.type)) {
            Expr e;
            e.sql = "(-" + x.sql + ")";
            e.type = x.type == 'B' ? 'L' : x.type;
            return e;
        }
        return kxj("NEG", {x}, x.type == 'S' ? 'N' : x.type);
    }
    Expr unary(const Scope& scope) {
        // A unary sign applies to a whole power, so -2^2 gives -(2^2), that is -4. '+' only turns
        // a condition into a value.
        if (acceptOp("-")) {
            const Nested level(*this);
            return negate(unary(scope));
        }
        if (acceptOp("+")) {
            const Nested level(*this);
            return value(unary(scope));
        }
        return power(scope);
    }
    Expr power(const Scope& scope) {
        Expr left = primary(scope);
        // ^ takes a primary on the right, so 2^3^2 groups as (2^3)^2; the exponent may carry its
        // own minus, as in 2^-1.
        while (acceptOp("^")) {
            Expr right = acceptOp("-") ? negate(primary(scope)) : primary(scope);
            left = kxj("^", {value(left), value(right)}, 'N');
        }
        return left;
    }

    Expr primary(const Scope& scope) {
        const WbToken& t = peek();
        Expr e;
        switch (t.kind) {
            case K::Number: {
                ++pos_;
                e.sql = t.value;
                // Digits only and fewer than ten characters give 'L'. Longer runs of digits gain
                // ".0" so the engine reads them as real numbers: 1234567890 becomes 1234567890.0.
                // Decimals and exponents give 'N'.
                const bool whole = t.value.find_first_not_of("0123456789") == std::string::npos;
                e.type = whole && t.value.size() < 10 ? 'L' : 'N';
                if (whole && t.value.size() >= 10) e.sql = t.value + ".0";
                return e;
            }
            case K::Text:
                ++pos_;
                e.sql = textLiteral(t.value);
                e.type = 'S';
                return e;
            case K::Date:
                ++pos_;
                e.sql = "'" + dateLiteral(t) + "'";
                e.type = 'D';
                return e;
            case K::Parameter:
                ++pos_;
                // Parameters are numbered in reading order, matching the count run() reports.
                e.sql = "?" + std::to_string(++parameters_);
                e.type = 'P';
                return e;
            case K::Open: {
                ++pos_;
                if (word("SELECT")) {
                    // A sub-query used as a value: one field, and at most one row, which the
                    // engine would not check (it takes the first).
                    std::vector<Col> cols;
                    const std::string inner = query(&scope, cols, nullptr);
                    if (cols.size() != 1) defer(compileError_, hr::kCommandText, std::string(kOneField));
                    // The sub-query becomes a named WITH holding one column, KXJ_V, and KXJ_SINGLE
                    // takes its value. The counter gives each such sub-query a name of its own.
                    const std::string q = "\"KXJ_S" + std::to_string(++subqueries_) + "\"";
                    e.sql = "(WITH " + q + "(\"KXJ_V\") AS (" + inner + ") SELECT KXJ_SINGLE(\"KXJ_V\") FROM " + q + ")";
                    e.type = cols.empty() ? 'V' : cols.front().type;
                    expect(K::Close, "query expression");
                    return e;
                }
                e = expression(scope);
                e.sql = "(" + e.sql + ")";
                // A parenthesized column is no longer a plain column, so an unaliased item (a)
                // gets an Expr name. Its condition flag is kept.
                e.column.clear();
                if (peek().kind != K::Close) missingOperator();
                ++pos_;
                return e;
            }
            case K::Word: {
                // TRUE, YES and ON give -1; FALSE, NO and OFF give 0. None counts before a dot or
                // '(', and a bracketed [Yes] is a Name token, so it never matches here.
                for (auto [w, v] : {std::pair{"TRUE", "-1"},
                                    {"YES", "-1"},
                                    {"ON", "-1"},
                                    {"FALSE", "0"},
                                    {"NO", "0"},
                                    {"OFF", "0"}})
                    if (word(w) && peek(1).kind != K::Dot && peek(1).kind != K::Open) {
                        ++pos_;
                        e.sql = v;
                        e.type = 'B';
                        return e;
                    }
                if (acceptWord("NULL")) {
                    e.sql = "NULL";
                    e.type = 'Z';
                    return e;
                }
                // The sub-query's columns are not checked, and the result is a condition.
                if (word("EXISTS") && peek(1).kind == K::Open) {
                    pos_ += 2;
                    if (!word("SELECT")) syntax("EXISTS");
                    std::vector<Col> cols;
                    e.sql = "(EXISTS (" + query(&scope, cols, nullptr) + "))";
                    e.pred = true;
                    expect(K::Close, "EXISTS");
                    return e;
                }
                // A word before '(' is a function call.
                if (peek(1).kind == K::Open) return call(scope);
                [[fallthrough]];
            }
            case K::Name: {
                // Outside brackets a $ belongs only to a function's name (Mid$).
                auto dollar = [](const WbToken& w) {
                    return w.kind == K::Word && w.value.find('$') != std::string::npos;
                };
                // A $ in an unbracketed column or table name is a missing operator.
                if (dollar(t)) missingOperator();
                ++pos_;
                if (peek().kind == K::Dot) {
                    ++pos_;
                    if (dollar(peek())) missingOperator();
                    const WbToken& n = take();
                    if (n.kind != K::Word && n.kind != K::Name) syntax("query expression");
                    return column(scope, t.value, n.value);
                }
                return column(scope, "", t.value);
            }
            default:
                syntax("query expression");
        }
    }

    std::vector<Expr> arguments(const Scope& scope) {
        expect(K::Open, "function call");
        std::vector<Expr> args;
        // Empty parentheses give no arguments, which the function's minimum then judges.
        if (peek().kind == K::Close) {
            ++pos_;
            return args;
        }
        do {
            args.push_back(expression(scope));
        } while (peek().kind == K::Comma && (++pos_, true));
        expect(K::Close, "function call");
        return args;
    }

    Expr aggregate(const Scope& scope, const std::string& upper, const std::string& name) {
        expect(K::Open, "aggregate function");
        Expr e;
        // Aggregates in WHERE, GROUP BY or ON, or inside another aggregate of the same scope, are
        // deferred as compile errors. An aggregate in a sub-query inside an aggregate uses the
        // sub-query's own scope.
        if (scope.noAggregates)
            defer(compileError_, hr::kCommandText,
                  "Cannot have aggregate function in " + std::string(scope.noAggregates) + " (" + clauseText() + ").");
        if (scope.aggregateDepth > 0)
            defer(compileError_, hr::kCommandText, "Cannot have aggregate function in expression (" + clauseText() + ").");
        scope.sawAggregate = true;
        if (upper == "COUNT" && acceptOp("*")) {
            expect(K::Close, "aggregate function");
            e.sql = "COUNT(*)";
            e.type = 'L';
            return e;
        }
        // DISTINCT or ALL inside an aggregate is refused.
        if (word("DISTINCT") || word("ALL")) refuseConstruct(name + "(DISTINCT ...)");
        // While the argument is read, its columns are not bare, and a nested aggregate is caught.
        ++scope.aggregateDepth;
        Expr arg = value(expression(scope));
        --scope.aggregateDepth;
        expect(K::Close, "aggregate function");
        if (upper == "COUNT") {
            e.sql = "COUNT(" + arg.sql + ")";
            e.type = 'L';
        } else if (upper == "SUM" || upper == "AVG") {
            if (arg.type == 'S' || arg.type == 'D')
                defer(runError_, kMismatch, "Data type mismatch in criteria expression (" + name + " of a text or date).");
            e.sql = upper + "(" + arg.sql + ")";
            // SUM of whole numbers or truth values stays whole; AVG always gives 'N'. MIN, MAX,
            // FIRST and LAST keep their argument's type.
            e.type = upper == "SUM" && (arg.type == 'L' || arg.type == 'B') ? 'L' : 'N';
        } else {
            e.sql = (upper == "FIRST"  ? "KXJ_FIRST("
                     : upper == "LAST" ? "KXJ_LAST("
                                       : upper + "(") +
                    arg.sql + ")";
            e.type = arg.type;
        }
        return e;
    }

    Expr call(const Scope& scope) {
        const std::string name = take().value;
        std::string upper = text::uCase(name);
        // Aggregates are recognized by name before the function table is consulted.
        if (upper == "COUNT" || upper == "SUM" || upper == "AVG" || upper == "MIN" || upper == "MAX" ||
            upper == "FIRST" || upper == "LAST")
            return aggregate(scope, upper, name);
        if (upper == "STDEV" || upper == "STDEVP" || upper == "VAR" || upper == "VARP")
            refuseConstruct("The aggregate function " + name);
        const WbFunction* f = findWbFunction(name);
        // The arguments are read even for an unknown function, so the rest of the statement is
        // still checked.
        std::vector<Expr> args = arguments(scope);
        // Found when the query is compiled, after the whole statement is read.
        Expr unknown;
        unknown.sql = "NULL";
        if (!f) {
            defer(compileError_, hr::kCommandText, "Undefined function '" + name + "' in expression.");
            return unknown;
        }
        upper = std::string(f->name);
        // The count must fit the function's range, and SWITCH needs condition and value pairs, so
        // an odd count is refused.
        if (static_cast<int>(args.size()) < f->minArgs || static_cast<int>(args.size()) > f->maxArgs ||
            (upper == "SWITCH" && args.size() % 2)) {
            defer(compileError_, hr::kCommandText,
                  "Wrong number of arguments used with function in query expression '" + name + "'.");
            return unknown;
        }
        // Null literals are skipped. Differing numeric types give 'N', and any other difference
        // gives 'V', as does an all-Null list. IIf(c, 1, 2.5) gives 'N', while IIf(c, 'a', 1)
        // gives 'V'.
        auto common = [](const std::vector<const Expr*>& vs) {
            char t = 0;
            for (const Expr* v : vs) {
                const char vt = v->pred ? 'B' : v->type;
                if (vt == 'Z') continue;
                if (!t)
                    t = vt;
                else if (t != vt)
                    t = numeric(t) && numeric(vt) ? 'N' : 'V';
            }
            return t ? t : 'V';
        };
        Expr e;
        if (upper == "IIF") {
            // The condition is tested against zero, so a Null condition takes the ELSE branch.
            e.sql = "(CASE WHEN " + condition(args[0]) + " THEN " + value(args[1]).sql + " ELSE " +
                    value(args[2]).sql + " END)";
            e.type = common({&args[1], &args[2]});
            return e;
        }
        if (upper == "SWITCH") {
            std::vector<const Expr*> results;
            e.sql = "(CASE";
            for (size_t i = 0; i < args.size(); i += 2) {
                e.sql += " WHEN " + condition(args[i]) + " THEN " + value(args[i + 1]).sql;
                results.push_back(&args[i + 1]);
            }
            e.sql += " END)";
            e.type = common(results);
            return e;
        }
        if (upper == "CHOOSE") {
            std::vector<const Expr*> results;
            // The index is truncated by FIX. An index outside 1 to n matches no WHEN, and the
            // CASE, having no ELSE, gives Null.
            e.sql = "(CASE " + kxj("FIX", {args[0]}, 'N').sql;
            for (size_t i = 1; i < args.size(); ++i) {
                e.sql += " WHEN " + std::to_string(i) + " THEN " + value(args[i]).sql;
                results.push_back(&args[i]);
            }
            e.sql += " END)";
            e.type = common(results);
            return e;
        }
        if (upper == "ISNULL") {
            // ISNULL becomes a condition of the engine, not a call to KXJ.
            e.sql = "(" + value(args[0]).sql + " IS NULL)";
            e.pred = true;
            return e;
        }
        char type = f->result;
        // '1' takes the first argument's type, with Null and parameters read as 'V'. INT, FIX and
        // ABS of text give a number.
        if (type == '1') type = argType(value(args[0]).type);
        if ((upper == "INT" || upper == "FIX" || upper == "ABS") && type == 'S') type = 'N';
        return kxj(upper, args, type);
    }

    std::string_view sql_;
    std::vector<WbToken> tokens_;
    const WbTableLookup& lookup_;
    size_t pos_ = 0;
    int parameters_ = 0;
    size_t clauseStart_ = 0;  // the first token of the clause expression being read
    int subqueries_ = 0;
    // Counted up by Nested and down in its destructor, so the count is right again after an
    // exception.
    int nesting_ = 0;  // the levels of Nested alive
    // The first unknown table and the first unknown name, raised once the whole statement is read.
    std::optional<kx::db::DbError> unknownTable_, compileError_, unknownName_, runError_;
};

}  // namespace

WbTranslation translateWorkbookSql(std::string_view sql, const WbTableLookup& lookup) {
    // A new Translator for each call, since its position, counters and error slots hold one
    // query's state.
    return Translator(sql, lookup).run();
}

}  // namespace kx::connector::sources_detail
