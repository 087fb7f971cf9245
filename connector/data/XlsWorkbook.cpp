#include "connector/data/XlsWorkbook.h"

#include <freexl.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "platform/ado/AdoConstants.h"
#include "platform/automation/AutomationError.h"
#include "platform/db/Value.h"
#include "platform/db/sqlite/SqliteConnection.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OsError.h"
#include "platform/os/Path.h"
#include "platform/os/TempFolder.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"

namespace kx::connector::data_detail {

using kx::automation::AutomationError;
using kx::db::Value;

namespace {

constexpr int32_t kFormatError = static_cast<int32_t>(0x80004005u);

// Closes the reader's handle on every way out.
struct Handle {
    const void* h = nullptr;
    ~Handle() {
        if (h) freexl_close(h);
    }
};

void check(int rc, const std::string& file, const char* what) {
    if (rc != FREEXL_OK)
        throw AutomationError(kFormatError, "cDAL.GetXLSRecordset",
                              "External table is not in the expected format: " + file + " (" + what +
                                  ", code " + std::to_string(rc) + ").");
}

std::string quotedName(std::string_view name) {
    return "\"" + text::replace(name, "\"", "\"\"") + "\"";
}

std::string numberText(double d) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", d);
    return buffer;
}

enum class CellKind { Empty, Number, Date, Text };

CellKind kindOf(const FreeXL_CellValue& c) {
    switch (c.type) {
        case FREEXL_CELL_INT:
        case FREEXL_CELL_DOUBLE:
            return CellKind::Number;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return CellKind::Date;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            return c.value.text_value && *c.value.text_value ? CellKind::Text : CellKind::Empty;
        default:
            return CellKind::Empty;
    }
}

double numberOf(const FreeXL_CellValue& c) {
    return c.type == FREEXL_CELL_INT ? c.value.int_value : c.value.double_value;
}

// A date or time cell in the stored form of dates ("YYYY-MM-DD HH:MM:SS"); times lie on the
// automation calendar's day zero.
std::string storedDate(const FreeXL_CellValue& c) {
    const std::string s = c.value.text_value ? c.value.text_value : "";
    if (c.type == FREEXL_CELL_DATE) return s + " 00:00:00";
    if (c.type == FREEXL_CELL_TIME) return "1899-12-30 " + s;
    return s;
}

// The text of any cell, for a text column.
std::string textOf(const FreeXL_CellValue& c) {
    switch (kindOf(c)) {
        case CellKind::Number:
            return numberText(numberOf(c));
        case CellKind::Date:
        case CellKind::Text:
            return c.value.text_value ? c.value.text_value : "";
        default:
            return {};
    }
}

// Column names from the first row, as described in the header.
std::vector<std::string> columnNames(const void* h, unsigned short columns) {
    std::vector<std::string> names;
    for (unsigned short col = 0; col < columns; ++col) {
        FreeXL_CellValue c{};
        std::string name;
        if (freexl_get_cell_value(h, 0, col, &c) == FREEXL_OK) name = text::trim(textOf(c));
        name = text::replace(name, ".", "#");
        bool used = name.empty();
        for (const auto& other : names) used = used || text::equalsNoCase(other, name);
        if (used) name = "F" + std::to_string(col + 1);
        names.push_back(std::move(name));
    }
    return names;
}

void loadSheet(const void* h, kx::db::Connection& db, const std::string& table, const std::string& file) {
    unsigned int rows = 0;
    unsigned short columns = 0;
    check(freexl_worksheet_dimensions(h, &rows, &columns), file, "sheet size");
    // The format's own limits; a sheet claiming more is damaged.
    if (rows > 65536 || columns > 256) check(FREEXL_CRAFTED_FILE, file, "sheet size");
    if (columns == 0) {
        // An empty sheet still is a table (of one column), so that queries on it find no rows.
        db.execute("CREATE TABLE " + quotedName(table) + " (F1 nvarchar(255) COLLATE CI_AS)");
        return;
    }
    const std::vector<std::string> names = columnNames(h, columns);

    // The type of each column from the kinds of its values below the header.
    std::vector<CellKind> kinds(columns, CellKind::Empty);
    std::vector<bool> longText(columns, false);
    for (unsigned int row = 1; row < rows; ++row) {
        for (unsigned short col = 0; col < columns; ++col) {
            FreeXL_CellValue c{};
            if (freexl_get_cell_value(h, row, col, &c) != FREEXL_OK) continue;
            const CellKind k = kindOf(c);
            if (k == CellKind::Empty) continue;
            if (kinds[col] == CellKind::Empty)
                kinds[col] = k;
            else if (kinds[col] != k)
                kinds[col] = CellKind::Text;
            if (!longText[col] && text::len(textOf(c)) > 255) longText[col] = true;
        }
    }

    std::string create = "CREATE TABLE " + quotedName(table) + " (";
    std::string insert = "INSERT INTO " + quotedName(table) + " VALUES (";
    for (unsigned short col = 0; col < columns; ++col) {
        std::string type = kinds[col] == CellKind::Number ? "float"
                           : kinds[col] == CellKind::Date ? "datetime"
                           : longText[col]                ? "ntext COLLATE CI_AS"
                                                          : "nvarchar(255) COLLATE CI_AS";
        create += (col ? ", " : "") + quotedName(names[col]) + " " + type;
        insert += col ? ", ?" : "?";
    }
    db.execute(create + ")");

    auto statement = db.prepare(insert + ")");
    std::vector<Value> values(columns);
    for (unsigned int row = 1; row < rows; ++row) {
        for (unsigned short col = 0; col < columns; ++col) {
            FreeXL_CellValue c{};
            Value v;
            if (freexl_get_cell_value(h, row, col, &c) == FREEXL_OK && kindOf(c) != CellKind::Empty) {
                if (kinds[col] == CellKind::Number)
                    v = Value(numberOf(c));
                else if (kinds[col] == CellKind::Date)
                    v = Value::text(storedDate(c));
                else
                    v = Value::text(textOf(c));
            }
            values[col] = std::move(v);
        }
        statement->execute(values);
    }
}

}  // namespace

XlsWorkbook::XlsWorkbook(const std::string& path) {
    const std::string file = os::resolvePath(path);
    if (!os::fileExists(file)) os::raiseFileError(53, path);

    Handle h;
    check(freexl_open(file.c_str(), &h.h), path, "not a workbook");
    // The reader may report success without a handle for some damaged files.
    if (!h.h) check(FREEXL_NULL_HANDLE, path, "not a workbook");
    unsigned int sheets = 0;
    check(freexl_get_info(h.h, FREEXL_BIFF_SHEET_COUNT, &sheets), path, "sheet count");

    database_ = os::tempFileName("db");
    try {
        kx::db::sqlite::SqliteOptions options;
        options.create = true;
        auto db = kx::db::sqlite::SqliteConnection::open(database_, options);
        db->beginTransaction(kx::db::IsolationLevel::Unspecified);
        for (unsigned short i = 0; i < sheets; ++i) {
            const char* name = nullptr;
            check(freexl_get_worksheet_name(h.h, i, &name), path, "sheet name");
            check(freexl_select_active_worksheet(h.h, i), path, "sheet");
            std::string table = std::string(name ? name : "") + "$";
            loadSheet(h.h, *db, table, path);
            tables_.push_back(std::move(table));
        }
        db->commit();
        db->close();
    } catch (...) {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((database_ + suffix).c_str());
        throw;
    }
}

XlsWorkbook::~XlsWorkbook() {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((database_ + suffix).c_str());
}

kx::automation::Ptr<kx::ado::Connection> XlsWorkbook::connect(int32_t connectionTimeout) const {
    auto con = kx::automation::make<kx::ado::Connection>();
    con->setConnectionTimeout(connectionTimeout);
    con->setCursorLocation(kx::ado::adUseClient);
    con->Open("provider=sqloledb;data source=" + database_);
    return con;
}

}  // namespace kx::connector::data_detail
