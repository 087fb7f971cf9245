#include "platform/db/ColumnInfo.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace kx::db {
namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Splits "nvarchar ( 50 )" into "nvarchar" and the numbers in parentheses; "max" gives -1. Runs
// for every column of every result, so it reads the text in place.
struct Declared {
    char lower[24] = {};  // the first word in lower case; empty when longer than any known name
    size_t length = 0;
    int args[2] = {-2, -2};  // -2: absent
    int argCount = 0;
    std::string_view base() const { return {lower, length}; }
};

Declared parseDeclared(std::string_view s) {
    Declared d;
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    size_t start = i;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
    if (i - start < sizeof d.lower) {
        d.length = i - start;
        for (size_t k = 0; k < d.length; ++k) d.lower[k] = lowerAscii(s[start + k]);
    }
    // "double precision", "national character varying" and the like: only the first word counts,
    // except the few two-word names below.
    size_t open = s.find('(', i);
    if (open != std::string_view::npos) {
        size_t pos = open + 1;
        const auto isMax = [&](size_t at) {
            return at + 3 <= s.size() && lowerAscii(s[at]) == 'm' && lowerAscii(s[at + 1]) == 'a' &&
                   lowerAscii(s[at + 2]) == 'x';
        };
        while (d.argCount < 2 && pos < s.size()) {
            while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
            if (isMax(pos)) {
                d.args[d.argCount++] = -1;
                pos += 3;
            } else if (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
                long v = 0;
                while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
                    if (v < 100000000) v = v * 10 + (s[pos] - '0');
                    ++pos;
                }
                d.args[d.argCount++] = static_cast<int>(v);
            } else {
                break;
            }
            while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
            if (pos < s.size() && s[pos] == ',')
                ++pos;
            else
                break;
        }
    }
    return d;
}

constexpr int64_t kLongText = 2147483647;
constexpr int64_t kLongWText = 1073741823;

}  // namespace

TypeInfo typeFromDeclaration(std::string_view declared) {
    using namespace adotype;
    Declared d = parseDeclared(declared);
    const std::string_view b = d.base();
    const int n = d.args[0];
    TypeInfo t;
    auto sized = [&](int type, int64_t dflt) {
        t.adoType = type;
        t.definedSize = n == -2 ? dflt : n;
    };
    if (b == "int" || b == "integer") {
        t = {kInteger, 4, 10, 255};
    } else if (b == "smallint") {
        t = {kSmallInt, 2, 5, 255};
    } else if (b == "tinyint") {
        t = {kUnsignedTinyInt, 1, 3, 255};
    } else if (b == "bigint") {
        t = {kBigInt, 8, 19, 255};
    } else if (b == "bit" || b == "boolean") {
        t = {kBoolean, 2, 255, 255};
    } else if (b == "float" || b == "double") {
        if (n > 0 && n <= 24)
            t = {kSingle, 4, 7, 255};
        else
            t = {kDouble, 8, 15, 255};
    } else if (b == "real") {
        t = {kSingle, 4, 7, 255};
    } else if (b == "money") {
        t = {kCurrency, 8, 19, 4};
    } else if (b == "smallmoney") {
        t = {kCurrency, 4, 10, 4};
    } else if (b == "decimal" || b == "numeric" || b == "dec") {
        t = {kNumeric, 19, n > 0 ? n : 18, d.args[1] >= 0 ? d.args[1] : 0};
    } else if (b == "datetime" || b == "datetime2") {
        t = {kDBTimeStamp, 16, 23, 3};
    } else if (b == "smalldatetime") {
        t = {kDBTimeStamp, 16, 16, 0};
    } else if (b == "date") {
        t = {kDBDate, 6, 10, 0};
    } else if (b == "time") {
        t = {kDBTime, 6, 8, 0};
    } else if (b == "uniqueidentifier") {
        t = {kGuid, 16, 255, 255};
    } else if (b == "varchar") {
        if (n == -1)
            t = {kLongVarChar, kLongText, 255, 255, true};
        else
            sized(kVarChar, 1);
    } else if (b == "char") {
        sized(kChar, 1);
    } else if (b == "nvarchar") {
        if (n == -1)
            t = {kLongVarWChar, kLongWText, 255, 255, true};
        else
            sized(kVarWChar, 1);
    } else if (b == "nchar") {
        sized(kWChar, 1);
    } else if (b == "text" || b == "clob") {
        t = {kLongVarChar, kLongText, 255, 255, true};
    } else if (b == "ntext") {
        t = {kLongVarWChar, kLongWText, 255, 255, true};
    } else if (b == "binary") {
        sized(kBinary, 1);
    } else if (b == "varbinary") {
        if (n == -1)
            t = {kLongVarBinary, kLongText, 255, 255, true};
        else
            sized(kVarBinary, 1);
    } else if (b == "image" || b == "blob") {
        t = {kLongVarBinary, kLongText, 255, 255, true};
    } else if (b == "timestamp" || b == "rowversion") {
        t = {kBinary, 8, 255, 255, false, true};
    } else if (b == "sql_variant") {
        t = {kVariant, 8016, 255, 255};
    }
    return t;
}

}  // namespace kx::db
