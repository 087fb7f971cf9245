#pragma once
// The rewriter's working state, shared by the files that translate one concern each (statements,
// lexing and scopes, typing, literals and conversions, arithmetic, words and functions). One
// Rewriter translates one command text: tokens are read once, each statement's passes record their
// edits in `ed_` (prefix, suffix, replacement or skip per token), and `emit` writes them out.
// Internal to the embedded database's dialect translation; callers use TsqlRewriter.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/SqlLexer.h"
#include "platform/db/sqlite/TsqlRewriter.h"

namespace kx::db::sqlite::tsql {

using K = SqlTokenKind;
inline constexpr int kMaxDepth = 200;        // parentheses deeper than this are refused
inline constexpr int kMaxPercentLimits = 4;  // TOP .. PERCENT clauses in one statement (each repeats its select)
inline constexpr int kMaxNesting = 32;       // IF and BEGIN .. END inside each other
inline constexpr int kMaxCaseNesting = 10;   // CASE inside CASE, as deep as the server allows
inline constexpr size_t kMaxTables = 256;    // table references in one statement, as the server allows
inline constexpr size_t kTop = static_cast<size_t>(-1);  // "outside every parenthesis"
inline constexpr int kMaxShapeDepth = 16;
inline constexpr int kMaxQuantified = 32;  // comparisons with ALL / ANY / SOME in one command    // derived tables looked through to find a column's type

[[noreturn]] void syntaxError(const std::string& message);

std::string upperAscii(std::string_view s);

bool hasNonAscii(std::string_view s);

// A name as the engine sees it: double-quoted; names with letters beyond ASCII upper-cased, since
// the engine matches only ASCII letters without regard to case and the schema spells such names
// in upper case.
std::string quoteName(std::string_view name);

std::string quoteString(std::string_view s);

// Words the engine reserves that the dialect does not: as plain names they are quoted.
bool isEngineOnlyKeyword(std::string_view upper);

// Functions of the engine that the server has not, or has with another meaning (LOG is the natural
// logarithm there, FORMAT formats .NET-style): a call of one is refused, never run with the
// engine's meaning.
bool isEngineOnlyFunction(std::string_view u);

bool isStatementKeyword(std::string_view u);

class Rewriter {
  public:
    Rewriter(std::string_view sql, const TsqlRewriter::CatalogResolver& resolver,
             const TsqlRewriter::ColumnResolver& columns);

    std::vector<BatchStatement> batch();

    // The command with its first comparison with ALL, ANY or SOME of a sub-query written out
    // (Quantified.cpp), "" when it has none. `number` names the written-out sub-query.
    std::string quantifiedComparison(int number) const;

    // Refuses CASE inside CASE deeper than the server allows. Run on the caller's text only: the
    // comparisons written out above nest CASE expressions of their own.
    void refuseDeepCases() const;

  private:
    // ---- token helpers ------------------------------------------------------------------------
    std::string_view text(size_t i) const { return t_[i].text(sql_); }
    bool kindAt(size_t i, K k) const { return i < n_ && t_[i].kind == k; }
    bool is(size_t i, std::string_view upperWord) const {
        return i < n_ && SqlLexer::isWord(sql_, t_[i], upperWord);
    }
    bool isOp(size_t i, std::string_view op) const { return kindAt(i, K::Operator) && text(i) == op; }
    bool isKeywordAt(size_t i) const { return kindAt(i, K::Word) && SqlLexer::isKeyword(text(i)); }
    bool isNameAt(size_t i) const {
        return kindAt(i, K::QuotedName) || (kindAt(i, K::Word) && !SqlLexer::isKeyword(text(i)));
    }
    std::string upperAt(size_t i) const { return upperAscii(text(i)); }
    std::string rawText(size_t b, size_t e) const {
        if (b >= e) return {};
        return std::string(sql_.substr(t_[b].begin, t_[e - 1].end - t_[b].begin));
    }
    std::string_view gap(size_t k) const {
        std::string_view g = sql_.substr(t_[k - 1].end, t_[k].begin - t_[k - 1].end);
        if (g.find_first_of("-/") != std::string_view::npos) return " ";
        return g;
    }
    bool isSetOperator(size_t i) const { return is(i, "UNION") || is(i, "EXCEPT") || is(i, "INTERSECT"); }

    // ---- statements ---------------------------------------------------------------------------

    // Where a statement that begins at `start` ends: at a semicolon, or at a word (outside
    // parentheses) that begins another statement.
    size_t statementEnd(size_t start) const;

    BatchStatement statement(size_t& pos, bool first);

    // A SET statement [b, e): refused unless it leaves the answers as they are.
    void sessionOption(size_t b, size_t e) const;

    // A stored-procedure call: name, then literal arguments separated by commas.
    void call(BatchStatement& s, size_t& pos);

    void argument(ProcedureArg& a, size_t& pos);

    static std::string hexBytes(std::string_view hex);

    size_t closingBrace(size_t open) const;

    // The literal of {ts '..'}, {d '..'} or {t '..'} at `open`, as quoted text for the engine.
    std::string odbcLiteral(size_t open) const;

    // ---- translation of one statement ---------------------------------------------------------

    struct Translated {
        std::string sql;
        std::vector<std::string> columnTypes;
        std::vector<std::optional<std::string>> columnNames;
        int firstParameter = 0;
        int parameterCount = 0;
    };

    // A LIMIT counted by a query over the select's own rows: TOP n PERCENT, TOP n WITH TIES.
    struct PercentLimit {
        size_t at, bodyBegin, bodyEnd;
        std::string expr;
        bool closeWrap;
        bool percent = true;
        bool ties = false;  // the ORDER BY clause runs from bodyEnd to at
    };

    struct Edits {
        size_t base = 0;
        std::vector<std::string> prefix, suffix, limit, replace;
        std::vector<char> skip, replaced;
        std::vector<char> aliasIs;  // the = of a select-list item "alias = expression"
        std::vector<PercentLimit> percent;
        int firstParameter = -1;
        void init(size_t b, size_t e) {
            base = b;
            const size_t m = e - b + 1;
            prefix.assign(m, {});
            suffix.assign(m, {});
            limit.assign(m, {});
            replace.assign(m, {});
            skip.assign(m, 0);
            aliasIs.assign(m, 0);
            replaced.assign(m, 0);
        }
        void set(size_t i, std::string s) {
            replace[i - base] = std::move(s);
            replaced[i - base] = 1;
        }
    };

    Edits ed_;

    Translated translate(size_t b, size_t e);

    std::string paramText(size_t i) const;

    // Token-by-token replacements.
    void tokens(size_t b, size_t e);

    // A number the engine would read as a double must be one a double gives back exactly: a decimal
    // constant of more than 15 significant digits (or an integer beyond 64 bits) is refused instead
    // of being rounded. Constants with an exponent are floats on the server too.
    void exactNumber(size_t i) const;

    static std::string hexText(std::string_view digits);

    std::string systemVariable(size_t i) const;

    // db..table, db.dbo.table, dbo.table. Returns true when the name at i was handled.
    bool qualifiedName(size_t i, size_t e);

    std::string catalog(const std::string& name) const;

    void word(size_t i, size_t e);

    // A collation named with COLLATE (Collations.cpp): the engine's collation of that name, or
    // refused naming it where the embedded database cannot honour it.
    void collation(size_t i);
    // Comparisons and LIKE with a collation named on one side decide under it, as the server's
    // explicit collation outranks the database's; two different ones named are a conflict (468).
    // CHARINDEX, REPLACE and PATINDEX find what is equal under a collation named on an input.
    void namedCollations(size_t b, size_t e);
    // A collation named on a select-list item of a derived table or common table expression is
    // not carried to the query around it by the engine: refused where that query reads the
    // column; on a select-list item of a view, refused.
    void derivedColumnCollations(size_t b, size_t e) const;

    // A text computed by a function or a CASE carries no collation in the engine, which would
    // compare, group, sort and merge it byte by byte; it gets the columns' collation.
    void computedTextCollation(size_t b, size_t e);
    static constexpr std::string_view kCollateCiAs = " COLLATE CI_AS";

    // ODBC escapes. Returns the index of the last token the escape consumed.
    size_t escape(size_t open, size_t e);

    // CONVERT(type, x[, style]) and CAST(x AS type) -> KX_CONVERT('type', x[, style]).
    void conversions(size_t b, size_t e);

    // A datetime or number handed to a function that takes text, or matched with LIKE, is converted
    // as the server converts it implicitly (a number by its type, so a decimal keeps its scale).
    void valuesAsText(size_t b, size_t e);
    // A number stored in a text, integer or real column (INSERT .. VALUES, INSERT .. SELECT, UPDATE ..
    // SET) is converted as CONVERT converts it to the column's type.
    void numbersIntoColumns(size_t b, size_t e);

    static std::string knownType(std::string t) { return t == kUnknownColumnType ? std::string() : t; }

    std::string typeText(size_t b, size_t e) const;

    // ---- a + b ----------------------------------------------------------------------------------

    // The end of the CASE expression that starts at i (index past END), or i when it has none.
    size_t caseEnd(size_t i, size_t e) const;

    size_t primary(size_t j, size_t e) const;

    size_t term(size_t i, size_t e) const;

    void additions(size_t b, size_t e);

    // The call that checks an integer step for overflow ("" for other types).
    static std::string checkCall(const std::string& type);

    // The digits of an integer constant, which takes part in decimal arithmetic as a decimal of its
    // own precision (3 as decimal(1,0)); 0 for anything else.
    int constantDigits(size_t b, size_t e) const;

    // The steps of x * y / z % w at the level of the term [tb, te), from the left: int and bigint
    // steps checked for overflow, decimal and money steps computed exactly at their result's scale.
    // Closing calls are added at each factor's end; returns the opening calls for the term's start.
    std::string products(size_t tb, size_t te);

    // Whether [b, e) multiplies, divides or takes a remainder at its own level.
    bool hasProduct(size_t b, size_t e) const;

    // ---- TOP ------------------------------------------------------------------------------------

    void tops(size_t b, size_t e);

    // TOP n WITH TIES takes the rows whose rank in the ORDER BY is at most n: the limit counts them
    // with RANK() OVER (the statement's ORDER BY). The window's ORDER BY sees the FROM clause's
    // columns only, so an ORDER BY that names a column of the select list by its position or alias
    // (which the window would read otherwise) is refused.
    void checkTiesOrder(size_t select, size_t listBegin, size_t orderBy, size_t at) const;

    // ((select ..) union (select ..)): the engine takes no parentheses around compound members.
    void unionMembers(size_t b, size_t e);
    // a UNION b INTERSECT c: the engine takes set operators from the left; the server INTERSECT first.
    void intersectRuns(size_t b, size_t e);
    // Select-list items written "alias = expression" found (before the literals are typed, which
    // must not read that = as a comparison) and, at the end, written as "expression AS alias".
    void findAliasAssignments(size_t b, size_t e);
    void aliasAssignments(size_t b, size_t e);
    // Whether the token at `op` is an = that assigns and compares nothing: that of UPDATE .. SET
    // column = value, or of a select-list item "alias = expression" (found above).
    bool isAssignment(size_t op) const;
    // A sub-query used as a value gives the one value of its one row: more rows fail (KX_SINGLE).
    void scalarSubqueries(size_t b, size_t e);
    bool unicodeLike(size_t i) const;
    std::string withColumnNamed(size_t s, size_t close, const std::string& name) const;
    static std::string negatedType(const std::string& type);
    static std::string joinedText(const std::string& l, const std::string& r);
    // &, | and ^ take integers (and bit, binary): a text operand is refused as on the server.
    void bitwiseOperands(size_t b, size_t e) const;
    // Columns of the types text, ntext and image are neither compared (except IS NULL and LIKE),
    // sorted, grouped, made DISTINCT nor measured with LEN on the server: refused the same way.
    void largeTextColumns(size_t b, size_t e) const;
    bool usedAsValue(size_t open) const;


    // ---- types ----------------------------------------------------------------------------------
    // The rewrite reads each literal as the server would for the type it meets: a text compared
    // with or assigned to a date column is read as a date under the login's rules at rewrite time,
    // so the engine compares stored dates with stored dates (and an index still serves).

    // A table of a FROM list (or the target of UPDATE / INSERT INTO). `owner` is the SELECT
    // keyword of the select the FROM belongs to (kTop outside every select), so that a column
    // reference is looked up in its own select first and in the enclosing ones after (correlated
    // subqueries).
    struct TableRef {
        std::string alias;
        std::string table;  // a table or view of the database; "" for a derived table, a common
                            // table expression or a table of another database
        std::string name;   // what a qualifier without alias matches: the table or the expression's name
        size_t owner = kTop;
        int shape = -1;
        bool listed = false;  // a table of a FROM clause or a join (not the target of INSERT or UPDATE)  // derived table or common table expression: index into shapes_
    };
    // The result columns of a derived table or common table expression, worked out when first asked:
    // each select-list item's name and server type (kUnknownColumnType where the rewrite cannot type
    // it). `*` and `t.*` items make the columns of their tables visible by name as well.
    struct Shape {
        size_t open = 0;                 // the parenthesis that encloses the (first) select
        std::vector<std::string> names;  // column names given in the definition, if any
        bool done = false, busy = false;
        std::vector<std::pair<std::string, std::string>> columns;
        std::vector<std::string> stars;  // "" for *, the qualifier for t.*
    };
    std::vector<TableRef> scope_;
    mutable std::vector<Shape> shapes_;
    std::vector<std::pair<std::string, int>> ctes_;  // common table expressions by name
    bool collateLiterals_ = true;
    struct PendingConversion {
        size_t close;
        bool hasStyle;
        std::string sourceType;
    };
    std::vector<PendingConversion> pendingConversions_;

    enum class Family { None, Date, Integer, Bit, Exact, Float, Text };

    static Family family(const std::string& decl);

    // The SELECT keyword of the select that token p belongs to (the FROM tables of that select
    // are owned by it; each member of a UNION has its own), or kTop outside every select.
    size_t selectOwner(size_t p) const;
    // The select around the one whose SELECT is at `level`.
    size_t outerSelect(size_t level) const;

    // The parenthesis of the first select inside the parenthesis at `open` (looking through the
    // parentheses of a first UNION member).
    size_t firstSelect(size_t open) const;

    static bool isMoney(const std::string& decl);

    // The server's type of `l op r` (op one of + - * / %) for number operands, "" when either is no
    // number: float when a float takes part, int or bigint for integers, money for money with money
    // or integers, else decimal by the server's rules for precision and scale (money as
    // decimal(19,4), an integer as decimal(10,0), an integer constant as a decimal of its own digits).
    static std::string numericResult(const std::string& l, char op, const std::string& r, int lDigits, int rDigits);

    void collectScope(size_t b, size_t e);

    // One table of a FROM list: name [[AS] alias] or (select ...) [AS] alias [(columns)]. Returns
    // the index past it.
    size_t tableRef(size_t j, size_t e, size_t owner);

    bool qualifies(const TableRef& r, const std::string& qualifier) const;

    // The server type of a column referred to as [qualifier.]column at token p: the declared type
    // of a table's column, the type of a derived table's or common table expression's result
    // column, kUnknownColumnType when the column exists but its type cannot be known (a computed
    // column the rewrite cannot type, or a name that two tables give different types), "" when no
    // table in scope has such a column.
    std::string columnType(const std::string& qualifier, const std::string& column, size_t p, int depth = 0) const;

    std::string refColumn(const TableRef& r, const std::string& column, int depth) const;

    std::string shapeColumn(size_t si, const std::string& column, int depth) const;

    // Names and types of the result columns of the select at shapes_[si].open; a compound's columns
    // take the type of highest precedence among its members'.
    void describeShape(size_t si, int depth) const;
    // Whether the select at `s` (up to the set operator that ends it, or `end`) reads the table
    // expression `name` in its FROM list: a recursive member of that common table expression.
    bool readsItself(size_t s, size_t end, const std::string& name) const;

    // The items of the select list that starts at `s` (SELECT), up to `end`: name and type each.
    // `next` is set to the set operator that ends this select, or `end`.
    std::vector<std::pair<std::string, std::string>> selectItems(size_t s, size_t end, int depth, size_t& next,
                                                                 std::vector<std::string>* stars) const;

    // A column reference (name or qualifier.name) starting at p: the index past it, or p.
    size_t colRefAt(size_t p, size_t e, std::string& qual, std::string& col) const;

    // A column reference that ends just before `end`: its start, or `end` when there is none.
    size_t colRefBefore(size_t end, size_t b, std::string& qual, std::string& col) const;

    bool isArithmetic(size_t k) const {
        if (!kindAt(k, K::Operator)) return false;
        const std::string_view o = text(k);
        return o == "+" || o == "-" || o == "*" || o == "/" || o == "%" || o == "||" || o == "&" || o == "|" ||
               o == "^" || o == "~";
    }
    bool isComparison(size_t k) const {
        if (!kindAt(k, K::Operator)) return false;
        const std::string_view o = text(k);
        return o == "=" || o == "<>" || o == "!=" || o == "<" || o == ">" || o == "<=" || o == ">=" || o == "!<" ||
               o == "!>";
    }
    // The server's name of the comparison `op` in its messages ("like" for LIKE): !> is "not
    // greater than", so less than or equal to, and !< greater than or equal to.
    static const char* operationName(std::string_view op) {
        if (op == "=") return "equal to";
        if (op == "<>" || op == "!=") return "not equal to";
        if (op == "<") return "less than";
        if (op == ">") return "greater than";
        if (op == "<=" || op == "!>") return "less than or equal to";
        if (op == ">=" || op == "!<") return "greater than or equal to";
        return "like";
    }
    bool isLiteral(size_t k, size_t e) const {
        return k < e && (kindAt(k, K::String) || kindAt(k, K::NString)) && t_[k].terminated;
    }
    // A literal that stands alone as an operand (no operator binds it into a larger expression).
    bool loneLiteral(size_t k, size_t b, size_t e) const {
        return isLiteral(k, e) && !(k + 1 < e && (isArithmetic(k + 1) || is(k + 1, "COLLATE"))) &&
               !(k > b && isArithmetic(k - 1));
    }
    // A literal used as a column alias ('x' after AS, or right after an expression).
    bool isAlias(size_t k) const;

    [[noreturn]] static void conversionError(int32_t number, const std::string& message);

    static std::string trimmed(std::string v);

    // The type a text literal compared with the column at `ref` is read as. A column whose type
    // the rewrite cannot know is refused: the engine would compare the text as it stands, where
    // the server would read it as a date or number.
    std::string literalColumnType(const std::string& q, const std::string& c, size_t ref) const;

    // The literal at i converted as the server converts text to `decl`; replaced in place.
    void typeLiteral(size_t i, const std::string& decl);

    // Type of a number literal: int, numeric(p,s) for a decimal point or a value beyond int, float
    // for an exponent.
    static std::string numberType(std::string_view n);

    // The first token of the operand that ends just before the comparison at `op`: back over
    // names, literals, arithmetic, calls and CASE .. END, up to a keyword, comma or parenthesis.
    size_t operandStart(size_t op, size_t b) const;
    // The start of the primary that ends just before token i (not before b): a parenthesised
    // expression with its function name, a qualified name, or the one token.
    size_t primaryBefore(size_t i, size_t b) const;

    // The index past the operand that starts at j: terms joined by + and -.
    size_t operandEnd(size_t j, size_t e) const;
    // The AND that ends the lower bound of the BETWEEN at `op` (an AND inside a CASE of the bound
    // is passed over); e when there is none before e.
    size_t betweenAnd(size_t op, size_t e) const;

    void typedLiterals(size_t b, size_t e);
    void numbersAsDates(const std::string& decl, size_t k, size_t b, size_t e);
    void textAsNumber(size_t b, size_t e, const std::string& decl, const std::string& number);
    // A text compared with a number, bit or date is converted to its type (TextAgainstNumbers.cpp).
    void textAgainstNumbers(size_t b, size_t e);
    bool computedTextOperand(size_t b, size_t e, std::string& type) const;
    std::string textTarget(const std::vector<std::string>& types) const;

    // INSERT INTO t (a, b) VALUES ('..', '..'): each literal read for its column's type.
    void insertValues(size_t b, size_t e);

    // SUM and AVG give the server's result type: SUM of int is int and fails beyond it (bigint sums
    // fail in the engine itself), AVG of an integer column is an integer (truncated), SUM of a decimal
    // keeps its scale, AVG of a decimal(p,s) has max(s,6) places (truncated, as a quotient), money
    // stays money with four places. SUM and AVG of a bit column, a text, a date, a key or bytes are
    // refused.
    void averages(size_t b, size_t e);
    // ABS, ROUND, POWER and unary minus keep their operand's type: checked for its range.
    void numberResults(size_t b, size_t e);
    void byteLengths(size_t b, size_t e);
    void nullFunctions(size_t b, size_t e);
    static std::string integerName(const std::string& decl);
    static void textOperands(const std::string& l, const std::string& r, char op);
    static void remainderOperands(const std::string& l, const std::string& r);

    // x / y and x % y: the divisor is checked, so that a zero fails as on the server instead of
    // giving Null.
    void divisions(size_t b, size_t e);

    // A real compared with an integer or decimal compares as real (the server converts the other
    // side to the type of higher precedence): the other side is rounded to single precision.
    void realComparisons(size_t b, size_t e);

    // KX_CONVERT('type', x[, style]) gets its style (Null when none) and the type of x, after the
    // other rewrites have closed their calls inside x.
    void finishConversions();

    static std::string lowerAscii(std::string_view s);

    // The server's type of the expression [b, e), as a declared type name; "" when unknown.
    std::string exprType(size_t b, size_t e) const;

    std::vector<std::pair<size_t, size_t>> arguments(size_t open) const;

    std::string functionType(size_t b, size_t e) const;

    // The first token of the select list of the SELECT at s: past ALL or DISTINCT and a TOP clause.
    size_t afterSelectHead(size_t s) const;

    // One item of a select list: its expression's tokens [exprBegin, exprEnd) without the alias,
    // and the alias's token (kTop where the item has none).
    struct SelectItem {
        size_t exprBegin, exprEnd, alias;
    };
    // The items of the select list of the SELECT at b, up to the first * or t.* (the columns after
    // it are the schema's own).
    std::vector<SelectItem> selectItems(size_t b, size_t e) const;
    // The columns INSERT INTO t [(a, b)] fills, from the token after the table's name (moved past
    // the list): the names listed, or without a list the table's columns by position.
    std::vector<std::string> insertColumns(size_t& j, size_t e) const;

    // The declared types the engine cannot report for the result columns of a SELECT statement.
    std::vector<std::string> resultTypes(size_t b, size_t e) const;
    // The names of the result columns of a SELECT statement as written, where they hold letters
    // beyond ASCII ("" for the others).
    std::vector<std::optional<std::string>> resultNames(size_t b, size_t e) const;

    // ---- result type by data type precedence (Precedence.cpp) --------------------------------
    // UNION (EXCEPT, INTERSECT) columns, CASE, IIF, COALESCE and CHOOSE take the type of highest
    // precedence among their values; the others are converted to it when they are returned, so
    // that a failing conversion fails as on the server and a branch never returned never fails.

    // The result expressions of the CASE at c (END just before `end`): after each THEN and ELSE.
    std::vector<std::pair<size_t, size_t>> caseResults(size_t c, size_t end) const;
    // The server type of one value of such a construct: a text literal as varchar(n) of its
    // length, the Null constant as "null", "" when the rewrite cannot type it.
    std::string branchType(size_t b, size_t e) const;
    // The type of highest precedence among `types` ("null" entries take no part), with the
    // server's precision and scale of decimals and the longest length of texts. "" when no type
    // is known, or when one is not known beside known ones (the server's answer may be of another
    // type than the engine's): with `refuse` that case, and types that do not convert into each
    // other, are refused naming `construct`.
    std::string mergeTypes(const std::vector<std::string>& types, std::string_view construct, bool refuse) const;
    // Whether a value of type `from` must be converted to stand as `to` (a text read as a number
    // or date, a number as float or date); integers, decimals and texts among themselves keep
    // their values.
    static bool needsConversion(const std::string& from, const std::string& to);
    // The members of the compound select whose set operators are at the depth of `op`: each
    // member's SELECT and the end of its select list's range. Empty when a member is not a plain
    // select.
    std::vector<std::pair<size_t, size_t>> compoundMembers(size_t op, size_t b, size_t e) const;
    // The merged type of each column of the compound at `op` ("" where not known); empty when the
    // members' columns cannot be lined up (a * item, or counts that differ).
    std::vector<std::string> compoundTypes(size_t op, size_t b, size_t e, bool refuse,
                                           std::vector<std::vector<SelectItem>>* items = nullptr) const;
    bool hasStarItem(size_t s, size_t e) const;
    // The rows of the table value constructor whose parenthesis opens at `open` ((VALUES (..), (..))):
    // each row's values. Empty when a row stands without its parentheses.
    std::vector<std::vector<std::pair<size_t, size_t>>> valueRows(size_t open) const;
    // The type of each column of that constructor, of highest precedence over its rows as a UNION's
    // column ("" where not known). With `refuse`, rows of different lengths and the cases mergeTypes
    // refuses are refused; without, they give no types.
    std::vector<std::string> valueColumnTypes(size_t open, bool refuse) const;
    void precedenceResults(size_t b, size_t e);
    void convertBranch(size_t from, size_t to, const std::string& type, const std::string& source);

    // ---- queries of groups (Grouping.cpp) -------------------------------------------------------
    // A column of a query of groups that is neither grouped nor inside an aggregate is refused as
    // on the server (the engine would take it from an arbitrary row).
    void ungroupedColumns(size_t b, size_t e) const;
    void groupedSelect(size_t s, size_t b, size_t e) const;
    struct GroupedColumn {
        std::string key, display;
        size_t level = kTop;
        bool found = false;
    };
    struct GroupUnit {
        size_t b, e;
        std::string key;
    };
    GroupedColumn groupedColumn(const std::string& q, const std::string& c, size_t p) const;
    std::vector<GroupUnit> groupUnits(size_t b, size_t e) const;
    int bindingAt(size_t k) const;
    bool notAColumn(size_t p, size_t select) const;

    // ---- what the server refuses in a select's clauses (Clauses.cpp) ----------------------------
    void clauseChecks(size_t b, size_t e) const;
    void selectClauses(size_t s, size_t b, size_t e) const;
    bool isCondition(size_t b, size_t e) const;
    // Where [b, e) is no condition: the token the server's error 4145 names (that after the value
    // found, or its last one at `limit`), kTop when each operand of its AND, OR and NOT is one.
    size_t nonCondition(size_t b, size_t e, size_t limit) const;
    void conditionArguments(size_t b, size_t e) const;
    // WHERE, HAVING and the ON of a join hold conditions; WHERE no aggregate (147), and none of
    // these nor GROUP BY a window function (4108).
    void conditionClauses(size_t b, size_t e) const;
    // ORDER BY of a derived table, sub-query, common table expression or view without TOP or
    // OFFSET (1033); ORDER BY before a set operator (156).
    void orderPlacement(size_t b, size_t e) const;
    // TRUE and FALSE are no literals of the server: names of columns, or invalid ones (207).
    void truthWords(size_t b, size_t e) const;
    void derivedColumnNames() const;
    void orderLists(size_t b, size_t e) const;
    std::string itemName(const SelectItem& it) const;

    // ---- what the server refuses in a window (Windows.cpp) --------------------------------------
    void windows(size_t b, size_t e) const;
    // An offset of LAG or LEAD that is no constant is checked when the rows are read (KX_COUNT).
    void windowOffsets(size_t b, size_t e);
    // The value of a number constant [b, e), with its signs and parentheses; nullopt for anything else.
    std::optional<double> constantNumber(size_t b, size_t e) const;

    // ---- constructs under another form, and those refused (Constructs.cpp) -----------------------
    void refusedConstructs(size_t b, size_t e) const;
    void queryOptions(size_t b, size_t e);
    void offsetFetch(size_t b, size_t e);
    void valueTables(size_t b, size_t e);
    void trimFrom(size_t b, size_t e);
    void exclusiveOr(size_t b, size_t e);
    void recursions(size_t b, size_t e);
    std::string recursiveColumnType(const std::vector<std::string>& values) const;
    int maxRecursion_ = 100;  // OPTION (MAXRECURSION n) of the statement; 0 for no bound

    // ---- UPDATE and DELETE with a FROM clause of joins (JoinedWrites.cpp) -------------------------
    // The statement's target is named by an alias or name of its FROM clause (or, named nowhere
    // there, joins it as a table of its own); it runs as a write of the target's rows found by the
    // join, each row once, with the values of one joined row: the engine's rows of the target
    // (rowid) tie the join to the write.
    struct JoinedWrite {
        bool update = false;
        size_t keyword = kTop;  // the UPDATE or DELETE [FROM] whose table reference is the target's name
        size_t set = kTop;      // UPDATE: the SET keyword
        size_t from = kTop;     // the FROM of the join
        std::string target;     // the target as written (its last name)
        std::string table;      // the table written, as the database names it
        std::string qualifier;  // what names the target's row inside the join
        bool added = false;     // the target is no table of the FROM clause: it joins it
    };
    std::optional<JoinedWrite> joined_;
    // The form's parts, before the scopes are collected; nullopt for any other statement.
    std::optional<JoinedWrite> findJoinedWrite(size_t b, size_t e) const;
    // The target bound to a table of the FROM clause (after the scopes are collected).
    void bindJoinedTarget(size_t b, size_t e);
    std::string joinedWriteText(size_t b, size_t e) const;
    // Two tables of one FROM clause under one exposed name (errors 1013 and 1011).
    void exposedNames() const;

    // ---- output ---------------------------------------------------------------------------------

    std::string emit(size_t b, size_t e, bool withEndLimits) const;

    std::string_view sql_;
    const TsqlRewriter::CatalogResolver& resolver_;
    const TsqlRewriter::ColumnResolver& columns_;
    std::vector<SqlToken> t_;
    size_t n_ = 0;
    std::vector<long> match_;
    std::vector<size_t> parent_;      // the open parenthesis around each token, kTop outside all
    std::vector<size_t> ownSelect_;   // the last SELECT before each token within its parentheses
    std::vector<int> paramNo_;
    int nesting_ = 0;
};

}  // namespace kx::db::sqlite::tsql
