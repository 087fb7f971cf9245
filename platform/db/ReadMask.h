#pragma once
// What a reader without the right to a detail row sees in place of its values. The embedded
// driver's views, the server text of the rights layer and the masked copy of a result all show
// the same masks, from this one rule.
#include <cstdint>
#include <string>
#include <string_view>

namespace kx::db {

class ReadMask {
  public:
    enum class Kind : uint8_t {
        Keep,       // the value itself
        Zero,       // numbers
        ZeroDate,   // dates: the date 0 (1899-12-30)
        EmptyText,  // short texts (24 characters or less)
        Text,       // longer and long texts, long binaries: the mask text
        Null,       // any other type: no value
    };

    // The text a masked text shows.
    static constexpr std::string_view kText = "-Keine Leseberechtigung-";

    // By the column's ADO type and defined size (db::adotype numbers); GUIDs keep their value.
    static Kind forType(int adoType, int64_t definedSize);
    // Whether a column keeps its value by its name (any case): the access list, the owner, the key
    // and the record's number stay readable whatever their type.
    static bool keptByName(std::string_view name);
    // A column of a detail table (upper or any case, e.g. OBJDET), by name and type. The row's own
    // key, access list and owner, its master's key (OBJ_DSN) and its field type (FLDART_DSN) stay,
    // so that the master's join and the look-up of a field find every row, whose values then show
    // masked. Every other key (the chosen option FLDARTOP_DSN, the linked record LINK_DSN, any
    // other _DSN or GUID column) is a value of the row and becomes Null: it names what the user
    // may not read.
    static Kind forDetailColumn(std::string_view detailTable, std::string_view name, int adoType,
                                int64_t definedSize);
    // The mask as a literal of the server's dialect ("0", "''", ...); "" for Keep.
    static std::string sqlLiteral(Kind kind);
};

}  // namespace kx::db
