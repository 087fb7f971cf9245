#pragma once
// Translates a command text of the SQL Server dialect into statements the embedded engine runs,
// token by token (never by patterns on the raw text). A command text may hold several statements
// with or without semicolons; they come back in order. Stored-procedure calls, IF and
// transaction statements come back as their own kinds for the driver to carry out.
//
// Translations (text in -> text out):
//   [name], "name"            -> "NAME" (non-ASCII letters upper-cased: the schema spells them so)
//   N'text'                   -> 'text'
//   comments                  -> a blank
//   SELECT TOP n ...          -> SELECT ... LIMIT n (TOP n PERCENT: a counted limit; TOP of the first
//                                member of a UNION limits that member only)
//   {ts 'x'} {t 'x'}          -> 'x'       {d 'x'} -> 'x 00:00:00'     {fn f(..)} -> f(..)
//   a + b                     -> KX_ADD(a, b): adds numbers, joins texts, at run time
//   ISNULL(                   -> COALESCE(           LEFT( RIGHT( SUBSTRING( -> KX_LEFT( ...
//   CONVERT(type, x[, style]) -> KX_CONVERT('type', x[, style])   CAST(x AS type) likewise
//   DATEADD(day, ..)          -> DATEADD('day', ..)   (also DATEDIFF, DATEPART, DATENAME)
//   @@dbts                    -> the database's current row version (8 bytes)
//   db..table, db.dbo.table   -> <attached schema>.table        dbo.table -> table
//   ((select ..) union (select ..)) -> (SELECT * FROM (select ..) union SELECT * FROM (select ..))
//   WITH (NOLOCK) and other table hints -> dropped
//   0x1F2E                    -> X'1F2E'             !< !> -> >= <=
//   ?                         -> ?N (numbered, so a duplicated text binds the same value)
//   'text'                    -> 'text' COLLATE CI_AS (literals compare as columns do)
//   x COLLATE Latin1_General_CS_AS -> x COLLATE CS_AS (the engine's collation of the same rules; a
//                                name it cannot honour is refused); a collation named on the right
//                                of a comparison is named around the left operand too
//   a UNION b INTERSECT c     -> a UNION SELECT * FROM (b INTERSECT c)
//   date_col > '01.06.2025'   -> date_col > '2025-06-01 00:00:00' (literals compared with or assigned
//                                to a typed column, or to a number, are converted at rewrite time as
//                                the server converts them; a literal it would refuse is refused).
//                                Columns of derived tables, common table expressions and views
//                                carry the type of their select-list item; a text compared with a
//                                column whose type cannot be known is refused
//   x / y, x % y              -> x / KX_DIVISOR(y) (division by zero fails as on the server)
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Value.h"

namespace kx::db::sqlite {

// A column that exists but whose server type cannot be known (a computed column of a view).
inline constexpr std::string_view kUnknownColumnType = "?";
// No name of a column: the engine's names never hold the character 0.
inline constexpr std::string_view kColumnAt{"\0#", 2};

struct ProcedureArg {
    enum class Kind { Literal, Parameter, Default };
    Kind kind = Kind::Literal;
    std::string name;   // "@x" of a named argument "@x = ...", else ""
    Value value;        // Literal
    int parameter = 0;  // Parameter: index into the command's parameters
};

struct BatchStatement {
    enum class Kind { Sql, Call, If, Block, Begin, Commit, Rollback, Nop };
    Kind kind = Kind::Sql;
    std::string sent;        // the statement as the caller wrote it
    std::string sql;         // Sql: the translated text; If: a query that yields 1 when the condition holds
    int firstParameter = 0;  // Sql, If: the command's parameter that ?1 of `sql` stands for
    int parameterCount = 0;
    std::string procedure;  // Call: the procedure's name
    std::vector<ProcedureArg> args;
    std::vector<BatchStatement> body;      // If: the statement run when true; Block: its statements
    std::vector<BatchStatement> elseBody;  // If: the statement run when false (may be empty)
    // Sql: the server's type of each result column that the engine cannot report itself (a
    // computed date, bit, money or decimal), as a declared type name; "" where the engine's own
    // report stands. May be shorter than the result.
    std::vector<std::string> columnTypes;
    // Sql: `columnTypes` stand before the types the engine declares: the engine declares a
    // compound's column with its first member's type, the server's is the merged one.
    bool typesOverDeclared = false;
    // Sql: the name of each result column as the statement wrote it (its alias, or the column as
    // named) where the engine would report another: a name with letters beyond ASCII, which the
    // engine sees upper-cased, or "" for an expression without an alias, which the server leaves
    // unnamed. Empty where the engine's own name stands. May be shorter than the result.
    std::vector<std::optional<std::string>> columnNames;
};

class TsqlRewriter {
  public:
    // Maps the database name of db..table to the engine's schema name (attaching the database
    // when needed) or raises DbError. Without a resolver such names are refused.
    using CatalogResolver = std::function<std::string(std::string_view catalog)>;

    // The declared type of a column of a table or view of the connection's database (lower case, as
    // in "datetime" or "varchar(50)"), kUnknownColumnType for a view's column whose type the engine
    // cannot tell (a computed one), or "" when there is no such column. Lets text literals compared
    // with or assigned to a column be read as the server reads them for the column's type.
    // A column given as kColumnAt followed by a number n is the n-th column (from 0) of the table,
    // as INSERT without a column list fills them ("" past the last).
    using ColumnResolver = std::function<std::string(std::string_view table, std::string_view column)>;

    explicit TsqlRewriter(CatalogResolver resolver = {}, ColumnResolver columns = {})
        : resolver_(std::move(resolver)), columns_(std::move(columns)) {}

    // Raises DbError (hresult::kCommandText) for text the dialect does not accept.
    std::vector<BatchStatement> rewrite(std::string_view commandText) const;

  private:
    CatalogResolver resolver_;
    ColumnResolver columns_;
};

}  // namespace kx::db::sqlite
