#pragma once
// The SQL of a workbook connection, as the desktop database engine's OLE DB provider reads it for
// "Excel 8.0" workbooks, translated into statements of the embedded engine. Only queries are
// translated; every name is resolved against the workbook's tables while translating, so a table,
// a column or a function the provider would not know is refused here, with the provider's error.
//
// Read as the provider reads it:
//   'text' "text"          texts (a doubled quote inside stands for one); compared without regard
//                          to case
//   #1/15/2024 10:30#      dates, month first (#2024-01-15# too); #10:30# is a time on day zero
//   True Yes On / False No Off   -1 / 0
//   &  Mod  \  ^           joins texts (Null as ""), remainder, whole-number division, power
//   + - * /                numbers; + of two texts joins them; a date plus or minus days; / by zero fails
//   = <> < > <= >=         a text against a number or a date is a type mismatch (refused)
//   Like                   % and _ as wildcards, [list] and [!list]; case ignored
//   Is [Not] Null, [Not] Between .. And .., [Not] In (list | query), Exists (query), Not, And, Or, Xor
//   functions              see WorkbookSqlFunctions.h; IIf, Switch, Choose, IsNull
//   aggregates             Count, Sum, Avg, Min, Max, First, Last
//   SELECT [DISTINCT] [TOP n] ... FROM sheets, ranges and (SELECT ..) AS x, joined two at a time
//   with INNER / LEFT [OUTER] / RIGHT [OUTER] JOIN .. ON (a third join needs parentheses around
//   the first: (a INNER JOIN b ON ..) INNER JOIN c ON ..); WHERE, GROUP BY, HAVING, UNION [ALL],
//   ORDER BY
//   [Sheet$] ['Leere Zeile$'] a sheet's name in brackets (outside them a $ is a syntax error), in
//                          the quoted form of the table schema as well
//   TOP n with ORDER BY    also the rows tied with the n-th (the provider does not break ties)
//   names                  as written: an alias keeps its case (AS [Größe] is the field Größe);
//                          a computed column without an alias is named Expr1000, Expr1001, ...
// Refused, with an error that names the construct: every command but a query, DISTINCTROW,
// TOP n PERCENT, the aggregates StDev and Var, Eqv and Imp, a JOIN without INNER/LEFT/RIGHT,
// tables of other files, functions the provider does not know (Nz, Replace, Round, ...).
// Refused as the provider refuses them, with its number and text: what it cannot read (CASE, an
// alias without AS, a second JOIN after an ON condition: "missing operator"); a sub-query used as
// a value with more than one field, or (when it runs) more than one record; a column of a query
// of groups neither grouped nor in an aggregate, in the select list, HAVING, ORDER BY or a
// sub-query; an aggregate in WHERE, GROUP BY, ON or another aggregate; a DISTINCT query ordered by
// what is none of its fields. As the provider reads the whole statement before it looks anything
// up, the errors come in its order: syntax, an unknown table, what compiling finds (an unknown
// function, the rules above), a name taken for a parameter without a value, a type mismatch.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::connector::sources_detail {

struct WbTable {
    std::string name;  // as the database spells it
    // Each column's name and declared type (float, datetime, bit or a text type).
    std::vector<std::pair<std::string, std::string>> columns;
};

// The table of that name (any case), made first where it is a cell area; empty when the workbook
// has none.
using WbTableLookup = std::function<std::optional<WbTable>(std::string_view name)>;

struct WbTranslation {
    std::string sql;     // one statement of the engine's dialect, parameters ?1..?n
    int parameters = 0;  // the markers "?" of the command
    // The declared type of each result column as the provider types it ("" where unknown).
    std::vector<std::string> columnTypes;
    // Helper columns at the end of the result that are no fields of the query.
    int hiddenColumns = 0;
};

// The collation the translation gives texts: case ignored, trailing blanks kept.
inline constexpr std::string_view kWbCollation = "KXJ_TEXT";

// Raises kx::db::DbError for a command that is no query or that the provider would refuse.
WbTranslation translateWorkbookSql(std::string_view sql, const WbTableLookup& lookup);

}  // namespace kx::connector::sources_detail
