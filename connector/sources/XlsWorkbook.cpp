/*
 * Reads a binary workbook file into a private engine database and hands out query-only connections
 * to it. The constructor takes the Workbook stream out of the compound file and parses it. It
 * writes each sheet's used area and each defined name's area as a table of a temporary database
 * file, recording each table's name and the form the table schema lists. loadArea builds one
 * table: column names from the area's first row, a type per column from the kinds of its values,
 * and one insert per row. areaOf and unquotedTable turn a written name into a sheet and an area,
 * which connections use to make range tables on demand.
 */
#include "connector/sources/XlsWorkbook.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "connector/sources/CompoundFile.h"
#include "connector/sources/WorkbookSqlFunctions.h"
#include "connector/sources/XlsConnection.h"
#include "platform/ado/AdoConstants.h"
#include "platform/base/AutomationError.h"
#include "platform/db/DbError.h"
#include "platform/db/StoredDate.h"
#include "platform/db/Value.h"
#include "platform/db/sqlite/SqliteConnection.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OsError.h"
#include "platform/os/Path.h"
#include "platform/os/TextFileIo.h"
#include "platform/os/TempFolder.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"

namespace kx::connector::sources_detail {

using kx::automation::AutomationError;
using kx::db::Value;
using Cell = BiffWorkbook::Cell;
using CellKind = BiffWorkbook::CellKind;
using Area = BiffWorkbook::Area;

namespace {

// Error number of the format refusals raised by the constructor.
constexpr int32_t kFormatError = static_cast<int32_t>(0x80004005u);

std::string quotedName(std::string_view name) {
    // Quotes inside are doubled: a"b becomes "a""b".
    return "\"" + text::replace(name, "\"", "\"\"") + "\"";
}

std::string numberText(double d) {
    char buffer[32];
    // %.15g keeps up to 15 significant digits and drops trailing zeros, so 2.5 gives 2.5 and 3.0
    // gives 3.
    std::snprintf(buffer, sizeof buffer, "%.15g", d);
    return buffer;
}

// A date in its text form: the date alone when it has no time, the time alone on day zero.
std::string dateText(double serial) {
    // The stored form has the date in its first ten characters and the time after a blank, from
    // position 11. A serial in [0, 1) keeps only the time, so 0.5 gives 12:00:00, and a midnight
    // time is cut off.
    const std::string s = kx::db::formatStoredDate(serial);
    if (serial >= 0 && serial < 1) return s.substr(11);
    if (s.size() > 10 && s.substr(10) == " 00:00:00") return s.substr(0, 10);
    return s;
}

std::string textOf(const BiffWorkbook& book, const Cell& c) {
    switch (c.kind) {
        case CellKind::Number:
            return numberText(c.number);
        case CellKind::Date:
            return dateText(c.number);
        case CellKind::Boolean:
            // Any nonzero value reads as TRUE.
            return c.number != 0 ? "TRUE" : "FALSE";
        case CellKind::Text:
            return book.text(c.text);
    }
    // A kind not handled above gives an empty text.
    return {};
}

void removeDatabase(const std::string& file) {
    // The engine may leave write-ahead, shared-memory or journal files beside the database; each
    // one is unlinked, and a missing file or a failed unlink is ignored.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((file + suffix).c_str());
}

// The cells of rows [firstRow, lastRow] (all columns), in order.
std::pair<const Cell*, const Cell*> rowsOf(const std::vector<Cell>& cells, uint32_t firstRow,
                                           uint32_t lastRow) {
    auto byRow = [](const Cell& c, uint32_t row) { return c.row < row; };
    // lower_bound needs the cells sorted by row. It finds the first cell of firstRow, and then the
    // first cell past lastRow.
    auto from = std::lower_bound(cells.begin(), cells.end(), firstRow, byRow);
    // A lastRow at or past the sheet's last row takes every cell to the end without searching.
    auto to = lastRow >= BiffWorkbook::kLastRow ? cells.end()
                                                : std::lower_bound(from, cells.end(), lastRow + 1, byRow);
    return {cells.data() + (from - cells.begin()), cells.data() + (to - cells.begin())};
}

// Column letters and a row number ("C20", "C", "20"); false when the text is none of these.
struct Place {
    // col is zero-based and row one-based; each is absent when the text has no letters or no
    // digits.
    std::optional<uint32_t> col, row;
};
bool parsePlace(std::string_view s, Place& p) {
    size_t i = 0;
    uint64_t col = 0;
    // At most four letters are read, with A=1 .. Z=26 and AA=27, and the column is one less than
    // that: C gives 2 and IV gives 9*26+22-1 = 255.
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i])) && i < 4)
        col = col * 26 + static_cast<uint64_t>(std::toupper(static_cast<unsigned char>(s[i++])) - 'A' + 1);
    if (i > 0) p.col = static_cast<uint32_t>(col - 1);
    const size_t digits = i;
    uint64_t row = 0;
    // At most eight digits are read; any letter or digit left over fails the check below.
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && i - digits < 8)
        row = row * 10 + static_cast<uint64_t>(s[i++] - '0');
    if (i > digits) p.row = static_cast<uint32_t>(row);
    // Accepts letters then digits, letters alone, or digits alone. C20 gives column 2 and row 20;
    // 20C, an empty text or any other sign fails. A row of 0 passes here and is refused by areaOf.
    return i == s.size() && i > 0;
}

// A sheet's part of a table name as the table schema lists it: "<sheet>$", or "'<sheet>$'" (a
// quote inside doubled) when the name is not a plain word: a sign other than a letter, digit or
// underscore in it, or a digit first.
std::string listedSheet(const std::string& sheet) {
    // Bytes at or above 0x80 count as plain, so a name in non-ASCII letters stays unquoted. Sheet
    // 1 becomes 'Sheet 1$', 1st becomes '1st$', O'Neil becomes 'O''Neil$', and an empty name gives
    // '$'.
    bool plain = !sheet.empty() && !std::isdigit(static_cast<unsigned char>(sheet.front()));
    for (unsigned char c : sheet) plain = plain && (std::isalnum(c) || c == '_' || c >= 0x80);
    if (plain) return sheet + "$";
    return "'" + text::replace(sheet + "$", "'", "''") + "'";
}

}  // namespace

std::string XlsWorkbook::unquotedTable(std::string_view name) {
    // A name that does not open with a quote is taken as written.
    if (name.empty() || name.front() != '\'') return std::string(name);
    std::string out;
    size_t i = 1;
    // Reads up to the closing quote, a doubled quote standing for one, and appends what follows
    // it: 'Sheet 1$'A1:B2 gives Sheet 1$A1:B2, and 'O''Neil$' gives O'Neil$.
    for (; i < name.size(); ++i) {
        if (name[i] != '\'') {
            out += name[i];
        } else if (i + 1 < name.size() && name[i + 1] == '\'') {
            out += '\'';
            ++i;
        } else {
            break;
        }
    }
    if (i >= name.size()) return std::string(name);  // not closed: no quoted name
    return out + std::string(name.substr(i + 1));
}

std::optional<std::pair<size_t, Area>> XlsWorkbook::areaOf(const BiffWorkbook& book, std::string_view table) {
    // The last $ splits sheet from range, so a sheet name that holds a $ still resolves:
    // Sheet1$A1:C20 gives sheet Sheet1 and range A1:C20. A name ending in $ is a whole sheet, not
    // an area.
    const size_t dollar = table.rfind('$');
    if (dollar == std::string_view::npos || dollar + 1 == table.size()) return std::nullopt;
    const std::string_view sheetName = table.substr(0, dollar), range = table.substr(dollar + 1);
    std::optional<size_t> sheet;
    // The first sheet whose name matches in any case is taken.
    for (size_t i = 0; i < book.sheets().size() && !sheet; ++i)
        if (text::equalsNoCase(book.sheets()[i].name, sheetName)) sheet = i;
    if (!sheet) return std::nullopt;

    const size_t colon = range.find(':');
    Place a, b;
    // With no colon, substr(0, npos) is the whole range.
    if (!parsePlace(range.substr(0, colon), a)) return std::nullopt;
    if (colon == std::string_view::npos) {
        // A lone cell such as C5 is an area of one cell; a lone column such as C is refused.
        if (!a.row) return std::nullopt;  // a lone cell needs its row
        b = a;
    } else if (!parsePlace(range.substr(colon + 1), b))
        return std::nullopt;
    // Both ends name a cell, or both whole columns; nothing else is an area of cells.
    if (!a.col || !b.col || a.row.has_value() != b.row.has_value()) return std::nullopt;
    const bool wholeColumns = !a.row;
    // An end beyond the sheet's last column or row, or at row 0, raises an unknown-table error
    // instead of returning empty.
    if (*a.col > BiffWorkbook::kLastCol || *b.col > BiffWorkbook::kLastCol ||
        (!wholeColumns && (*a.row == 0 || *b.row == 0 || *a.row > BiffWorkbook::kLastRow + 1 ||
                           *b.row > BiffWorkbook::kLastRow + 1)))
        throw kx::db::DbError(
            kx::db::hresult::kUnknownTable,
            "The range '" + std::string(table) +
                "' lies outside the sheet: a sheet has the columns A to IV and the rows 1 to 65536.");
    Area area;
    // The ends may come in either order, and rows become zero-based. C20:A1 gives columns 0..2 and
    // rows 0..19; A:C gives rows 0 to the sheet's last.
    area.firstCol = std::min(*a.col, *b.col);
    area.lastCol = std::max(*a.col, *b.col);
    area.firstRow = wholeColumns ? 0 : std::min(*a.row, *b.row) - 1;
    area.lastRow = wholeColumns ? BiffWorkbook::kLastRow : std::max(*a.row, *b.row) - 1;
    return std::make_pair(*sheet, area);
}

void XlsWorkbook::loadArea(const BiffWorkbook& book, size_t sheetIndex, const Area& area,
                           kx::db::sqlite::SqliteConnection& db, const std::string& table, bool temporary) {
    const BiffWorkbook::Sheet& sheet = book.sheets()[sheetIndex];
    const size_t columns = area.lastCol - area.firstCol + 1;
    // Tables are made in the engine's own dialect, names spelled exactly as the workbook has them.
    const auto name = [](std::string_view n) { return quotedName(n); };
    // Temporary for the areas connections make, permanent for the constructor's tables.
    const std::string create = std::string("CREATE ") + (temporary ? "TEMP " : "") + "TABLE " + name(table);

    // Column names from the area's first row.
    std::vector<std::string> names(columns);
    auto [headFrom, headTo] = rowsOf(sheet.cells, area.firstRow, area.firstRow);
    for (const Cell* c = headFrom; c != headTo; ++c)
        if (c->col >= area.firstCol && c->col <= area.lastCol)
            names[c->col - area.firstCol] = text::replace(text::trim(textOf(book, *c)), ".", "#");
    // A blank header, or one equal in any case to an earlier column's, is named F with its 1-based
    // position: headers Name, (blank), name give Name, F2, F3.
    for (size_t col = 0; col < columns; ++col) {
        bool used = names[col].empty();
        for (size_t other = 0; other < col && !used; ++other)
            used = text::equalsNoCase(names[other], names[col]);
        if (used) names[col] = "F" + std::to_string(col + 1);
    }

    // The data rows: below the header, down to the area's or the sheet's last row.
    const uint32_t lastRow = sheet.used ? std::min(area.lastRow, sheet.used->lastRow) : 0;
    // Rows exist only below the header, so a one-row area gives a table with columns and no
    // records.
    const bool hasRows = sheet.used && area.firstRow < lastRow;
    auto [from, to] =
        hasRows ? rowsOf(sheet.cells, area.firstRow + 1, lastRow) : std::make_pair(headTo, headTo);
    auto inArea = [&](const Cell& c) { return c.col >= area.firstCol && c.col <= area.lastCol; };

    // The type of each column from the kinds of its values.
    enum class Type { Empty, Number, Date, Boolean, Text };
    std::vector<Type> types(columns, Type::Empty);
    std::vector<bool> longText(columns, false);
    for (const Cell* c = from; c != to; ++c) {
        if (!inArea(*c)) continue;
        const size_t col = c->col - area.firstCol;
        const Type t = c->kind == CellKind::Number    ? Type::Number
                       : c->kind == CellKind::Date    ? Type::Date
                       : c->kind == CellKind::Boolean ? Type::Boolean
                                                      : Type::Text;
        // A column takes the kind of its values, and two kinds make it text: numbers and a date
        // give Text. A column with no values stays Empty and is made as a text column.
        types[col] = types[col] == Type::Empty || types[col] == t ? t : Type::Text;
        // A text longer than 255 characters makes the column ntext instead of nvarchar(255).
        if (!longText[col] && text::len(textOf(book, *c)) > 255) longText[col] = true;
    }

    std::string definition = create + " (";
    std::string insert = "INSERT INTO " + quotedName(table) + " VALUES (";
    for (size_t col = 0; col < columns; ++col) {
        const std::string type = types[col] == Type::Number    ? "float"
                                 : types[col] == Type::Date    ? "datetime"
                                 : types[col] == Type::Boolean ? "bit"
                                 : longText[col]               ? "ntext COLLATE KXJ_TEXT"
                                                               : "nvarchar(255) COLLATE KXJ_TEXT";
        definition += (col ? ", " : "") + name(names[col]) + " " + type;
        // Markers are numbered ?1..?n in column order.
        insert += (col ? ", ?" : "?") + std::to_string(col + 1);
    }
    db.executeNative(definition + ")");
    // With no data rows, only the empty table is made.
    if (!hasRows) return;

    // Prepared once and executed for each row.
    auto statement = db.prepareNative(insert + ")", static_cast<int>(columns), {});
    std::vector<Value> values(columns);
    const Cell* c = from;
    // Walks every row from below the header to lastRow, so a row with no cells in the area still
    // inserts a record of nulls. The cell pointer advances in step, because cells are in row
    // order.
    for (uint32_t row = area.firstRow + 1; row <= lastRow; ++row) {
        // Cells absent from the row stay null.
        std::fill(values.begin(), values.end(), Value());
        for (; c != to && c->row == row; ++c) {
            if (!inArea(*c)) continue;
            const size_t col = c->col - area.firstCol;
            switch (types[col]) {
                case Type::Number:
                    values[col] = Value(c->number);
                    break;
                case Type::Boolean:  // True is -1, as the provider has it
                    values[col] = Value(static_cast<int64_t>(c->number != 0 ? -1 : 0));
                    break;
                case Type::Date:
                    // Dates are stored as the engine's date text.
                    values[col] = Value::text(kx::db::formatStoredDate(c->number));
                    break;
                // In a text column, values of any kind are stored as their text form: the number 3
                // becomes "3", and a date becomes its text from dateText.
                default:
                    values[col] = Value::text(textOf(book, *c));
            }
        }
        statement->execute(values);
    }
}

XlsWorkbook::XlsWorkbook(const std::string& path) : path_(path) {
    const std::string file = os::resolvePath(path);
    // A missing file raises the platform's file error for the path as given, before anything is
    // read.
    if (!os::fileExists(file)) os::raiseFileError(53, path);
    const std::string bytes = os::readFileBytes(file);
    std::optional<std::string> stream;
    {
        // The container is needed only until the stream is copied out.
        CompoundFile container(bytes);
        stream = container.stream("Workbook");
        // A workbook with only a Book stream is refused as the older format; one with neither
        // stream is refused as no workbook.
        if (!stream && container.stream("Book"))
            throw AutomationError(kFormatError, "cDAL.GetXLSRecordset",
                                  "External table is not in the expected format: " + path +
                                      " is an Excel 5.0/95 workbook; only Excel 97-2003 workbooks are read.");
        if (!stream)
            throw AutomationError(kFormatError, "cDAL.GetXLSRecordset",
                                  "External table is not in the expected format: " + path +
                                      " holds no workbook (an encrypted or a newer workbook?).");
    }
    book_ = std::make_shared<const BiffWorkbook>(*stream);
    // The stream's bytes are freed once the workbook is parsed.
    stream.reset();

    // The database lives in a temporary file, which the destructor removes.
    database_ = os::tempFileName("db");
    try {
        kx::db::sqlite::SqliteOptions options;
        options.create = true;
        auto db = kx::db::sqlite::SqliteConnection::open(database_, options);
        registerWbFunctions(db->nativeHandle());
        // All tables are made in one transaction, committed once at the end.
        db->beginTransaction(kx::db::IsolationLevel::Unspecified);
        std::set<std::string> made;  // folded names: the first of two equal ones wins
        auto load = [&](size_t sheet, const std::optional<Area>& area, const std::string& table,
                        const std::string& listed) {
            // A sheet named Data and a workbook name data give one table, the sheet's, because
            // sheets load first.
            if (!made.insert(text::fold(table)).second) return;
            listed_.push_back(listed);
            // A sheet with no used area becomes a one-column table with no rows.
            if (area)
                loadArea(*book_, sheet, *area, *db, table, false);
            else  // an empty sheet still is a table (of one column), so that queries on it find no rows
                db->executeNative("CREATE TABLE " + quotedName(table) + " (F1 nvarchar(255) COLLATE KXJ_TEXT)");
            tables_.push_back(table);
        };
        for (size_t i = 0; i < book_->sheets().size(); ++i)
            load(i, book_->sheets()[i].used, book_->sheets()[i].name + "$", listedSheet(book_->sheets()[i].name));
        for (const auto& name : book_->names()) {
            // A name scoped to a sheet becomes <scope sheet>$<name>, listed with that sheet's
            // listed form; a workbook-wide name is its own table. The cells are read from
            // name.sheet, and the table's name comes from the scoping sheet.
            if (name.scope)
                load(name.sheet, name.area, book_->sheets()[*name.scope].name + "$" + name.name,
                     listedSheet(book_->sheets()[*name.scope].name) + name.name);
            else
                load(name.sheet, name.area, name.name, name.name);
        }
        db->commit();
        // The building connection is closed; each connect opens the file again.
        db->close();
    } catch (...) {
        // On any failure the partial database and its side files are removed before the error goes
        // on.
        removeDatabase(database_);
        throw;
    }
}

XlsWorkbook::~XlsWorkbook() {
    // Removes the database and its side files, including any a connection left behind.
    removeDatabase(database_);
}

kx::automation::Ptr<kx::ado::Connection> XlsWorkbook::connect(int32_t connectionTimeout) const {
    kx::db::sqlite::SqliteOptions options;
    options.connectionTimeout = connectionTimeout;
    // Each call opens a new engine connection to the file with the given timeout and gives it the
    // shared parsed workbook and the table list, so it can resolve names and make area tables.
    auto driver = std::make_unique<XlsConnection>(kx::db::sqlite::SqliteConnection::open(database_, options),
                                                  book_, tables_, path_);
    auto con = kx::automation::make<kx::ado::Connection>();
    con->setConnectionTimeout(connectionTimeout);
    // Cursors are kept on the client side.
    con->setCursorLocation(kx::ado::adUseClient);
    con->openOn(std::move(driver),
                "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path_ + ";Extended Properties=Excel 8.0");
    return con;
}

}  // namespace kx::connector::sources_detail
