#pragma once
// What a driver reports about one column of a result: the facts ADO's Field and its properties
// show, derived once from the declared type so that both drivers report the same numbers.
#include <cstdint>
#include <string>
#include <string_view>

namespace kx::db {

// ADO data type numbers (DataTypeEnum) the drivers report.
namespace adotype {
constexpr int kSmallInt = 2, kInteger = 3, kSingle = 4, kDouble = 5, kCurrency = 6, kDate = 7, kBoolean = 11,
              kVariant = 12, kTinyInt = 16, kUnsignedTinyInt = 17, kBigInt = 20, kGuid = 72, kBinary = 128,
              kChar = 129, kWChar = 130, kNumeric = 131, kDBDate = 133, kDBTime = 134, kDBTimeStamp = 135,
              kVarChar = 200, kLongVarChar = 201, kVarWChar = 202, kLongVarWChar = 203, kVarBinary = 204,
              kLongVarBinary = 205;
}  // namespace adotype

// The facts that follow from a declared type name such as "varchar(50)" or "money".
struct TypeInfo {
    int adoType = adotype::kVarChar;
    int64_t definedSize = 8000;  // characters for texts, bytes otherwise
    int precision = 255;
    int scale = 255;
    bool isLong = false;        // text, ntext, image, (n)varchar(max), varbinary(max)
    bool isRowVersion = false;  // timestamp / rowversion: 8 bytes, stamped by the database
};

// Maps a declared type (SQL Server names, any case, sizes in parentheses, extra words ignored).
// Unknown names give a varchar of 8000 characters.
TypeInfo typeFromDeclaration(std::string_view declared);

struct ColumnInfo {
    std::string name;          // as the statement names the column
    std::string declaredType;  // as declared in the table ("" for a computed column)
    int adoType = adotype::kVarChar;
    int64_t definedSize = 0;
    int precision = 255;
    int scale = 255;
    bool nullable = true;
    bool isLong = false;
    bool isRowVersion = false;
    bool isKey = false;       // part of its base table's primary key
    std::string baseCatalog;  // "" for the connection's own database, else the other database's name
    std::string baseTable;    // "" for a computed column
    std::string baseColumn;   // "" for a computed column
};

}  // namespace kx::db
