#include "platform/db/sqlite/SqliteFunctions.h"
#include "platform/db/sqlite/AddChain.h"
#include "platform/db/sqlite/FunctionSupport.h"
#include "platform/db/sqlite/ServerCollations.h"
#include "platform/db/sqlite/NumberText.h"

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/utf8.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/AutomationError.h"
#include "platform/base/DateSerial.h"
#include "platform/db/ColumnInfo.h"
#include "platform/db/DbError.h"
#include "platform/db/StoredDate.h"
#include "platform/db/sqlite/ExactDecimal.h"
#include "platform/db/sqlite/ServerDate.h"
#include "platform/db/sqlite/TsqlRewriter.h"
#include "platform/os/Clock.h"
#include "platform/text/Unicode.h"

namespace kx::db::sqlite {
namespace {

using namespace fn;

// ---- keys, clock -----------------------------------------------------------------------------------

void newidFn(sqlite3_context* ctx, int, sqlite3_value**) {
    uuid_t u;
    uuid_generate_random(u);
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13],
                  u[14], u[15]);
    sqlite3_result_text(ctx, buf, 38, SQLITE_TRANSIENT);
}


// Eight bytes, most significant first: the form of a row version.
void be8Fn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    uint64_t v = static_cast<uint64_t>(sqlite3_value_int64(argv[0]));
    unsigned char b[8];
    for (int i = 7; i >= 0; --i, v >>= 8) b[i] = static_cast<unsigned char>(v & 0xFF);
    sqlite3_result_blob(ctx, b, 8, SQLITE_TRANSIENT);
}

// OBJECT_ID(name[, type]): an id when the database has such an object, else Null. Types: 'P'
// procedure, 'U' table, 'V' view; without a type any of them.
void objectIdFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string name(argText(argv[0]));
    if (auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    std::string type =
        argc > 1 && sqlite3_value_type(argv[1]) != SQLITE_NULL ? kx::text::upper(argText(argv[1])) : "";
    while (!type.empty() && type.back() == ' ') type.pop_back();
    sqlite3* db = sqlite3_context_db_handle(ctx);
    auto lookup = [&](const char* sql) -> std::optional<int64_t> {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return std::nullopt;
        }
        std::string key = kx::text::upper(name);
        sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        std::optional<int64_t> id;
        if (sqlite3_step(st) == SQLITE_ROW) id = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return id;
    };
    std::optional<int64_t> id;
    if (type.empty() || type == "P")
        id = lookup("SELECT rowid + 1000000 FROM KX_PROCEDURES WHERE NAME = ?1 COLLATE NOCASE");
    if (!id && (type.empty() || type == "U"))
        id = lookup("SELECT rowid FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
    if (!id && (type.empty() || type == "V"))
        id = lookup("SELECT rowid FROM sqlite_master WHERE type = 'view' AND name = ?1 COLLATE NOCASE");
    if (id)
        sqlite3_result_int64(ctx, *id);
    else
        sqlite3_result_null(ctx);
}


struct Fn {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
    bool deterministic;
};

// The function or operator as the caller's text writes it, for the errors of a function.
const char* shownName(const char* name) {
    static const std::pair<std::string_view, const char*> kShown[] = {
        {"KX_LEFT", "LEFT"},         {"KX_RIGHT", "RIGHT"},     {"KX_SUBSTRING", "SUBSTRING"},
        {"KX_LOCATE", "CHARINDEX"},  {"KX_CONCAT", "the + operator"},        {"KX_CONVERT", "CONVERT"}, {"KX_XOR", "the ^ operator"}, {"KX_RECURSION", "a recursive common table expression"}, {"KX_TRY_CONVERT", "TRY_CONVERT"},
        {"KX_ADD", "the + operator"},             {"KX_ADD_CHAIN", "the + operator"},     {"KX_SUB", "the - operator"},
        {"KX_DIVISOR", "the / operator"},         {"KX_DEC", "an arithmetic operator"},  {"KX_INT", "an arithmetic operator"}, {"KX_REAL", "an arithmetic operator"},
        {"KX_BIGINT", "an arithmetic operator"}, {"KX_EXACT", "an aggregate"}, {"KX_SUM", "SUM"},
        {"KX_AVG", "AVG"},           {"KX_CURDATE", "CURDATE"}, {"KX_CURTIME", "CURTIME"},
        {"KX_BE8", "@@DBTS"},        {"KX_ASTEXT", "a conversion to text"},
    };
    for (const auto& [internal, shown] : kShown)
        if (internal == name) return shown;
    return name;
}

}  // namespace

std::string declaredColumnType(sqlite3* db, std::string_view table, std::string_view column) {
    auto spelled = [](std::string_view name) {
        const bool wide = std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        return wide ? kx::text::upper(name) : std::string(name);
    };
    const std::string t = spelled(table), c = spelled(column);
    // kColumnAt + n: the n-th column (from 0) of the table, as INSERT without a column list fills them.
    const bool ordinal = column.starts_with(kColumnAt);
    size_t position = 0;
    if (ordinal) {
        for (char ch : column.substr(kColumnAt.size())) position = position * 10 + static_cast<size_t>(ch - '0');
    } else {
        // The name as a statement would find it (temporary objects first), else the database's own table.
        for (const char* schema : {static_cast<const char*>(nullptr), "main"}) {
            const char* type = nullptr;
            if (sqlite3_table_column_metadata(db, schema, t.c_str(), c.c_str(), &type, nullptr, nullptr, nullptr,
                                              nullptr) == SQLITE_OK)
                return type ? kx::text::lower(type) : std::string();
        }
        for (const char* schema : {static_cast<const char*>(nullptr), "main"})
            if (sqlite3_table_column_metadata(db, schema, t.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr) == SQLITE_OK)
                return {};  // a table without that column
    }
    // A view: the engine tells the declared type of a column it passes through unchanged; a
    // computed column has none. Only compiled, never run.
    std::string sql = "SELECT * FROM \"";
    for (char ch : t) {
        sql += ch;
        if (ch == '"') sql += '"';
    }
    sql += "\"";
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && st) {
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const char* name = sqlite3_column_name(st, i);
            if (ordinal ? static_cast<size_t>(i) != position : !name || !kx::text::equalsNoCase(name, c)) continue;
            const char* type = sqlite3_column_decltype(st, i);
            out = type && *type ? kx::text::lower(type) : std::string(kUnknownColumnType);
            break;
        }
    }
    sqlite3_finalize(st);
    return out;
}

// KX_RECURSION(level, bound): the level of a row of a recursive common table expression, failing
// beyond the bound (0: none).
static void recursionFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int64_t level = sqlite3_value_int64(argv[0]), bound = sqlite3_value_int64(argv[1]);
    if (bound > 0 && level > bound)
        return fail(ctx, hresult::kCommandText,
                    "The statement terminated. The maximum recursion " + std::to_string(bound) +
                        " has been exhausted before statement completion.");
    sqlite3_result_int64(ctx, level);
}

static void tryConvertFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    attemptConversion(ctx, argc, argv, convertFn);
}

void registerFunctions(sqlite3* db) {
    static const Fn kFns[] = {
        {"NEWID", 0, newidFn, false},
        {"GETDATE", 0, getdateFn, false},
        {"KX_CURDATE", 0, curdateFn, false},
        {"KX_CURTIME", 0, curtimeFn, false},
        {"LEN", 1, lenFn, true},
        {"DATALENGTH", 1, datalengthFn, true},
        {"KX_LEFT", 2, leftFn, true},
        {"KX_RIGHT", 2, rightFn, true},
        {"KX_SUBSTRING", 3, substringFn, true},
        {"KX_SUBSTRING", 2, substringFn, true},
        {"CHARINDEX", 2, charindexFn, true},
        {"CHARINDEX", 3, charindexFn, true},
        {"KX_LOCATE", 2, charindexFn, true},
        {"KX_LOCATE", 3, charindexFn, true},
        {"UPPER", 1, upperFn, true},
        {"LOWER", 1, lowerFn, true},
        {"UCASE", 1, upperFn, true},
        {"LCASE", 1, lowerFn, true},
        {"REPLACE", 3, replaceFn, true},
        {"SPACE", 1, spaceFn, true},
        {"REPLICATE", 2, replicateFn, true},
        {"REPLICATE", 3, replicateFn, true},
        {"KX_CONCAT", -1, concatFn, true},
        {"KX_CONVERT", 2, convertFn, true},
        {"KX_CONVERT", 3, convertFn, true},
        {"KX_ADD", 2, addFn, true},
        {"KX_ADD_CHAIN", -1, addChainFn, true},
        {"KX_BE8", 1, be8Fn, true},
        {"OBJECT_ID", 1, objectIdFn, false},
        {"OBJECT_ID", 2, objectIdFn, false},
        {"DATEADD", 3, dateaddFn, true},
        {"DATEDIFF", 3, datediffFn, true},
        {"DATEPART", 2, datepartFn, true},
        {"DATENAME", 2, datenameFn, true},
        {"EOMONTH", 1, eomonthFn, true},
        {"EOMONTH", 2, eomonthFn, true},
        {"ISDATE", 1, isdateFn, true},
        {"ISDATE", 2, isdateFn, true},
        {"ISNUMERIC", 1, isnumericFn, true},
        {"PATINDEX", 2, patindexFn, true},
        {"STUFF", 4, stuffFn, true},
        {"REVERSE", 1, reverseFn, true},
        {"STR", 1, strFn, true},
        {"STR", 2, strFn, true},
        {"STR", 3, strFn, true},
        {"CONCAT", -1, concatServerFn, true},
        {"CONCAT_WS", -1, concatWsFn, true},
        {"TRANSLATE", 3, translateFn, true},
        {"NCHAR", 1, ncharFn, true},
        {"ROUND", 2, roundFn, true},
        {"ROUND", 3, roundFn, true},
        {"KX_DIVISOR", 1, divisorFn, true},
        {"KX_EXACT", 2, exactFn, true},
        {"KX_EXACT", 3, exactFn, true},
        {"KX_DEC", 4, decimalFn, true},
        {"KX_BIGINT", 1, bigintFn, true},
        {"KX_INT", 1, intFn, true},
        {"KX_REAL", 1, realFn, true},
        {"KX_SMALLINT", 1, narrowIntFn<-32768, 32767>, true},
        {"KX_TINYINT", 1, narrowIntFn<0, 255>, true},
        {"KX_POWER", 3, powerFn, true},
        {"KX_FITS", 2, fitsFn, true},
        {"KX_DATALENGTH", 2, serverDatalengthFn, true},
        {"ABS", 1, absFn, true},
        {"KX_XOR", 2, xorFn, true},
        {"KX_RECURSION", 2, recursionFn, true},
        {"FLOOR", 1, wholeFn<false>, true},
        {"CEILING", 1, wholeFn<true>, true},
        {"SQRT", 1, mathFn<0>, true},
        {"ASIN", 1, mathFn<1>, true},
        {"ACOS", 1, mathFn<2>, true},
        {"LOG10", 1, mathFn<3>, true},
        {"EXP", 1, mathFn<4>, true},
        {"KX_LOG", 1, mathFn<5>, true},
        {"KX_LOG", 2, mathFn<5>, true},
        {"KX_SUB", 2, subFn, true},
        {"KX_CONVERT", 4, convertFn, true},
        {"KX_TRY_CONVERT", 4, tryConvertFn, true},
        {"KX_ASTEXT", 3, asTextFn, true},
        {"YEAR", 1, ymdFn<0>, true},
        {"MONTH", 1, ymdFn<1>, true},
        {"DAY", 1, ymdFn<2>, true},
        {"LIKE", 2, likeFn, true},
        {"LIKE", 3, likeFn, true},
    };
    for (const Fn& f : kFns) {
        int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        if (sqlite3_create_function_v2(db, f.name, f.args, flags, const_cast<char*>(shownName(f.name)), f.fn,
                                       nullptr, nullptr, nullptr) !=
            SQLITE_OK)
            throw DbError(hresult::kFail, std::string("Cannot register the function ") + f.name + ".");
    }
    struct Aggregate {
        const char* name;
        int args;
        void (*value)(sqlite3_context*);
    };
    static const Aggregate kAggregates[] = {{"KX_SUM", 1, sumValue<false>}, {"KX_AVG", 2, sumValue<true>}};
    for (const Aggregate& a : kAggregates)
        if (sqlite3_create_window_function(db, a.name, a.args, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                           const_cast<char*>(shownName(a.name)), sumStep,
                                           a.value, a.value, sumInverse, nullptr) != SQLITE_OK)
            throw DbError(hresult::kFail, std::string("Cannot register the function ") + a.name + ".");
    registerServerScalars(db);
    if (sqlite3_create_collation_v2(db, "CI_AS", SQLITE_UTF8, nullptr, collate, nullptr) != SQLITE_OK)
        throw DbError(hresult::kFail, "Cannot register the collation CI_AS.");
    registerCollations(db);
}

}  // namespace kx::db::sqlite
