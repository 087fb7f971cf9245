#pragma once
// What a recordset knows of one of its columns: the facts Field and its Properties report, and what
// the batch writer needs to find the column's row in its base table.
#include <cstdint>
#include <string>

namespace kx::ado::detail {

struct FieldInfo {
    std::string name;
    int32_t type = 200;       // DataTypeEnum
    int64_t definedSize = 0;  // characters for texts, bytes otherwise
    uint8_t precision = 255;
    uint8_t scale = 255;
    int32_t attributes = 0;  // FieldAttributeEnum flags
    // Base-table facts of a column read from the database; empty for computed and appended ones.
    bool hasBaseInfo = false;
    std::string baseCatalog;
    std::string baseTable;
    std::string baseColumn;
    bool isKey = false;
    bool isRowVersion = false;
};

}  // namespace kx::ado::detail
