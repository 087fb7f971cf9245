#pragma once
// The declared type of a result column, rebuilt from what the driver reports, so that both drivers
// derive the ADO facts from the same declaration (typeFromDeclaration). The server's own type name
// wins ("money", "ntext", "timestamp" are names SQL Server reports); where the driver reports a
// name the declaration table does not know, the ODBC SQL type stands in.
#include <sql.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kx::db::odbc {

struct OdbcColumnDescription {
    std::string typeName;  // SQL_DESC_TYPE_NAME
    SQLLEN sqlType = 0;    // SQL_DESC_CONCISE_TYPE
    SQLLEN length = 0;     // SQL_DESC_LENGTH: characters or bytes
    SQLLEN precision = 0;
    SQLLEN scale = 0;
};

// "nvarchar(50)", "decimal(18,4)", "image", "varbinary(max)".
std::string declarationFor(const OdbcColumnDescription& column);

}  // namespace kx::db::odbc
