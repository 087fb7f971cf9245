#include "platform/db/ReadMask.h"

#include "platform/db/ColumnInfo.h"
#include "platform/text/Unicode.h"

namespace kx::db {

ReadMask::Kind ReadMask::forType(int adoType, int64_t definedSize) {
    switch (adoType) {
        case adotype::kGuid:
            return Kind::Keep;
        case adotype::kSmallInt:
        case adotype::kInteger:
        case adotype::kSingle:
        case adotype::kDouble:
        case adotype::kCurrency:
        case adotype::kNumeric:
        case adotype::kTinyInt:
        case adotype::kUnsignedTinyInt:
        case adotype::kBigInt:
        case 14:  // decimal
        case 18:  // unsigned small int
        case 19:  // unsigned int
        case 21:  // unsigned big int
            return Kind::Zero;
        case adotype::kDate:
        case adotype::kDBDate:
        case adotype::kDBTime:
        case adotype::kDBTimeStamp:
            return Kind::ZeroDate;
        case adotype::kChar:
        case adotype::kWChar:
        case adotype::kVarChar:
        case adotype::kVarWChar:
            return definedSize <= 24 ? Kind::EmptyText : Kind::Text;
        case adotype::kLongVarChar:
        case adotype::kLongVarWChar:
        case adotype::kLongVarBinary:
            return Kind::Text;
        default:
            return Kind::Null;
    }
}

bool ReadMask::keptByName(std::string_view name) {
    const std::string upper = kx::text::upper(name);
    return upper == "ACL" || upper == "NEU_BEN_DSN" || upper == "DSN" || upper == "KENNUNG";
}

ReadMask::Kind ReadMask::forDetailColumn(std::string_view detailTable, std::string_view name, int adoType,
                                         int64_t definedSize) {
    if (keptByName(name)) return Kind::Keep;
    const std::string upper = kx::text::upper(name);
    std::string master = kx::text::upper(detailTable);
    if (master.size() > 3 && master.ends_with("DET")) master.resize(master.size() - 3);
    if (upper == master + "_DSN" || upper == "FLDART_DSN") return Kind::Keep;
    if (upper.ends_with("_DSN") || adoType == adotype::kGuid) return Kind::Null;
    return forType(adoType, definedSize);
}

std::string ReadMask::sqlLiteral(Kind kind) {
    switch (kind) {
        case Kind::Keep:
            return {};
        case Kind::Zero:
            return "0";
        case Kind::ZeroDate:
            return "'1899-12-30 00:00:00'";
        case Kind::EmptyText:
            return "''";
        case Kind::Text:
            return "'" + std::string(kText) + "'";
        case Kind::Null:
            return "NULL";
    }
    return "NULL";
}

}  // namespace kx::db
