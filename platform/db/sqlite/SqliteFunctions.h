#pragma once
// The server functions, the case-blind collation CI_AS and LIKE of the SQL Server dialect,
// registered on every connection of the embedded driver (and on the one that creates a database).
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace kx::db::sqlite {

// Registers everything below on `db`. Raises DbError when the engine refuses.
//   NEWID() GETDATE() LEN LEFT/RIGHT (as KX_LEFT/KX_RIGHT) CHARINDEX KX_SUBSTRING UPPER LOWER
//   REPLACE DATALENGTH SPACE REPLICATE KX_CONVERT DATEADD DATEDIFF DATEPART YEAR MONTH DAY
//   OBJECT_ID KX_ADD KX_BE8 KX_CONCAT KX_CURDATE KX_CURTIME LIKE, collation CI_AS,
//   DATENAME EOMONTH ISDATE ISNUMERIC PATINDEX STUFF REVERSE STR CONCAT NCHAR ROUND, and the
//   helpers of the typed rewrite: KX_SUB (date arithmetic), KX_DIVISOR (division by zero fails),
//   KX_EXACT (an aggregate's decimal scale), KX_DEC (exact decimal and money arithmetic, see
//   ExactDecimal.h), KX_SUM and KX_AVG (exact sums of decimals), KX_INT and KX_BIGINT (integer
//   overflow fails), KX_REAL (real keeps single precision), the collations of ServerCollations.h.
//   Dates follow a German login (DATEFIRST 1,
//   German names); see ServerDate.h.
void registerFunctions(sqlite3* db);

// Functions report failures with a message that starts with this marker, the OLE DB number in
// eight hexadecimal digits and a colon; the driver turns it back into that number. The message
// ends with kFunctionMark and the name of the function as the caller's text spells it, so that
// the connection can name the function without repeating the message (whose text may quote an
// operand).
inline constexpr const char* kErrorMarker = "KX#";
inline constexpr char kFunctionMark = '\x1F';

// The names the driver keeps for itself: functions of the rewrite's own (the caller writes
// CONVERT, the rewrite KX_CONVERT) start with this prefix, case ignored. A caller's text never calls
// one of them by name.
inline constexpr std::string_view kInternalPrefix = "KX_";

// The declared type of a column of the database (lower case), "" when there is no such column.
// Reads the engine's schema directly for tables; a view is compiled (never run) to read the types
// of its columns, "?" (kUnknownColumnType) for a computed one. A view the authorizer refuses
// reads as having no columns.
std::string declaredColumnType(sqlite3* db, std::string_view table, std::string_view column);

// Case-blind comparison with trailing blanks ignored, in the order of the collation CI_AS.
int compareCiAs(std::string_view a, std::string_view b);
// SQL Server LIKE under the collation CI_AS: % _ [abc] [a-z] [^a] and an optional escape
// character; nothing where the server's answer is not known (a ß against a wildcard or set).
std::optional<bool> likeMatch(std::string_view pattern, std::string_view text, int escape = -1);

}  // namespace kx::db::sqlite
