// Workbooks come from outside: any bytes must end in the workbook's sheets, cells and names, or in
// an automation error, never in a read past the data, a loop or an allocation beyond its size.
// The bytes are the compound file; the first byte also picks whether they are taken as the
// workbook stream itself, so that the record reader is reached without a valid container, or as
// a query of the workbook's SQL, translated and run on a small table of every column type.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "connector/sources/BiffWorkbook.h"
#include "connector/sources/CompoundFile.h"
#include "connector/sources/WorkbookSqlFunctions.h"
#include "connector/sources/WorkbookSqlTranslator.h"
#include "platform/base/AutomationError.h"
#include "platform/db/DbError.h"

using kx::connector::sources_detail::BiffWorkbook;
using kx::connector::sources_detail::CompoundFile;
namespace wb = kx::connector::sources_detail;

namespace {

sqlite3* database() {
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        sqlite3_open(":memory:", &d);
        wb::registerWbFunctions(d);
        sqlite3_exec(d,
                     "CREATE TABLE \"Blatt$\" (\"Zahl\" float, \"Datum\" datetime, \"Ja\" bit, "
                     "\"Größe\" nvarchar(255) COLLATE KXJ_TEXT);"
                     "INSERT INTO \"Blatt$\" VALUES (1.5, '2024-01-15 00:00:00', -1, 'Köln'), "
                     "(-3, '1899-12-30 10:30:00', 0, NULL), (NULL, NULL, NULL, 'a%b_c');"
                     "CREATE TABLE \"Zwei$\" (\"Ort\" nvarchar(255) COLLATE KXJ_TEXT, \"N\" float);"
                     "INSERT INTO \"Zwei$\" VALUES ('köln', 2), ('Bonn', 0);",
                     nullptr, nullptr, nullptr);
        sqlite3_limit(d, SQLITE_LIMIT_LENGTH, 1 << 20);
        return d;
    }();
    return db;
}

std::optional<wb::WbTable> lookup(std::string_view name) {
    auto is = [&](std::string_view n) {
        if (n.size() != name.size()) return false;
        for (size_t i = 0; i < n.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(n[i])) !=
                std::tolower(static_cast<unsigned char>(name[i])))
                return false;
        return true;
    };
    if (is("Blatt$"))
        return wb::WbTable{
            "Blatt$", {{"Zahl", "float"}, {"Datum", "datetime"}, {"Ja", "bit"}, {"Größe", "nvarchar(255)"}}};
    if (is("Zwei$")) return wb::WbTable{"Zwei$", {{"Ort", "nvarchar(255)"}, {"N", "float"}}};
    return std::nullopt;
}

// A query: translated (or refused), and what is translated runs to its end or to an error.
void runQuery(std::string_view sql) {
    wb::WbTranslation t;
    try {
        t = wb::translateWorkbookSql(sql, lookup);
    } catch (const kx::db::DbError&) {
        return;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(database(), t.sql.c_str(), static_cast<int>(t.sql.size()), &st, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(st);
        return;
    }
    if (sqlite3_bind_parameter_count(st) > t.parameters) __builtin_trap();
    for (int i = 0; i < 1000 && sqlite3_step(st) == SQLITE_ROW; ++i) {
    }
    sqlite3_finalize(st);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 2) {
        if (bytes.size() <= 4096) runQuery(bytes);
        return 0;
    }
    try {
        std::optional<std::string> stream;
        if (data[0] & 1)
            stream = std::string(bytes);
        else
            stream = CompoundFile(bytes).stream("Workbook");
        if (!stream) return 0;
        const BiffWorkbook book(*stream);
        size_t total = 0;
        for (const auto& sheet : book.sheets())
            for (const auto& cell : sheet.cells)
                if (cell.kind == BiffWorkbook::CellKind::Text) total += book.text(cell.text).size();
        for (const auto& name : book.names())
            if (name.sheet >= book.sheets().size() || name.area.firstRow > name.area.lastRow)
                __builtin_trap();
        (void)total;
    } catch (const kx::automation::AutomationError&) {
    }
    return 0;
}
