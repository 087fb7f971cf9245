#include "platform/db/odbc/OdbcColumnType.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <array>
#include <cctype>

namespace kx::db::odbc {
namespace {

std::string lowerWord(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') break;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

constexpr std::array kSized = {"char", "varchar", "nchar", "nvarchar", "binary", "varbinary"};
constexpr std::array kPlain = {
    "int",        "integer",    "smallint",      "tinyint", "bigint", "bit",
    "boolean",    "float",      "double",        "real",    "money",  "smallmoney",
    "datetime",   "datetime2",  "smalldatetime", "date",    "time",   "uniqueidentifier",
    "text",       "clob",       "ntext",         "image",   "blob",   "timestamp",
    "rowversion", "sql_variant"};

bool isLongSqlType(SQLLEN t) {
    return t == SQL_LONGVARCHAR || t == SQL_WLONGVARCHAR || t == SQL_LONGVARBINARY;
}

std::string sized(std::string_view base, const OdbcColumnDescription& c) {
    // (n)varchar(max) and varbinary(max) come as long types with no usable length.
    if (isLongSqlType(c.sqlType) || c.length <= 0 || c.length > 8000) {
        if (base == "varchar" || base == "nvarchar" || base == "varbinary")
            return std::string(base) + "(max)";
    }
    return std::string(base) + "(" + std::to_string(c.length > 0 ? c.length : 1) + ")";
}

std::string decimal(std::string_view base, const OdbcColumnDescription& c) {
    return std::string(base) + "(" + std::to_string(c.precision > 0 ? c.precision : 18) + "," +
           std::to_string(c.scale > 0 ? c.scale : 0) + ")";
}

}  // namespace

std::string declarationFor(const OdbcColumnDescription& c) {
    const std::string base = lowerWord(c.typeName);
    for (const char* s : kSized)
        if (base == s) return sized(base, c);
    for (const char* p : kPlain)
        if (base == p) return base == "float" && c.sqlType == SQL_REAL ? "real" : base;
    if (base == "decimal" || base == "numeric") return decimal(base, c);

    switch (c.sqlType) {
        case SQL_CHAR:
            return sized("char", c);
        case SQL_VARCHAR:
            return sized("varchar", c);
        case SQL_LONGVARCHAR:
            return "text";
        case SQL_WCHAR:
            return sized("nchar", c);
        case SQL_WVARCHAR:
            return sized("nvarchar", c);
        case SQL_WLONGVARCHAR:
            return "ntext";
        case SQL_BIT:
            return "bit";
        case SQL_TINYINT:
            return "tinyint";
        case SQL_SMALLINT:
            return "smallint";
        case SQL_INTEGER:
            return "int";
        case SQL_BIGINT:
            return "bigint";
        case SQL_REAL:
            return "real";
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return "float";
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            return decimal("decimal", c);
        case SQL_TYPE_DATE:
            return "date";
        case SQL_TYPE_TIME:
            return "time";
        case SQL_TYPE_TIMESTAMP:
            return "datetime";
        case SQL_GUID:
            return "uniqueidentifier";
        case SQL_BINARY:
            return sized("binary", c);
        case SQL_VARBINARY:
            return sized("varbinary", c);
        case SQL_LONGVARBINARY:
            return "image";
        default:
            return c.length > 0 && c.length <= 4000 ? sized("nvarchar", c) : "ntext";
    }
}

}  // namespace kx::db::odbc
