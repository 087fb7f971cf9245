#pragma once
// Diagnostics of the driver manager and the driver, turned into the DbError the rest of the system
// understands: the SQLSTATE picks the OLE DB number, the driver's own text becomes the description.
// Every description passes redact() first, so that the password of the connection never reaches an
// error text (callers log error texts).
#include <sql.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DbError.h"

namespace kx::db::odbc {

struct DiagRecord {
    std::string state;  // five characters, "" when the record had none
    int nativeError = 0;
    std::string message;
};

// All diagnostic records the last call on the handle left behind, in order.
std::vector<DiagRecord> readDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

struct SqlStateMapping {
    int32_t number;
    bool transient;
};

// 28xxx login failed; 42S02 unknown table; other 42xxx command text; HYT00/HYT01 time-out;
// 08xxx (connection lost or refused) and 40001 (deadlock victim) transient failures; 23xxx
// integrity; 22xxx conversion failures; anything else a general failure.
SqlStateMapping mapSqlState(std::string_view state);

// Replaces every occurrence of the secret (and of its brace-quoted form) by "***".
std::string redact(std::string text, std::string_view secret);

// The error for the diagnostics on the handle: the first record that is no warning decides the
// number and gives the description; `fallback` describes the failure when the driver left none.
DbError errorFromDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, std::string_view fallback,
                             std::string_view secret);
DbError errorFromRecords(const std::vector<DiagRecord>& records, std::string_view fallback,
                         std::string_view secret);

}  // namespace kx::db::odbc
