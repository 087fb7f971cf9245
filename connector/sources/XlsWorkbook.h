#pragma once
// Excel 97-2003 workbooks (.xls, BIFF8) made queryable with SQL: the workbook is read (our own
// bounds-checked reader of the compound file and its records) and every worksheet and defined
// name copied into a table of a private database, where a caller's query then runs.
//
// Tables, as on the original platform:
//   - "<sheet>$": the sheet's used area (from its dimensions);
//   - "<name>": a workbook-wide defined name that stands for one cell area; "<sheet>$<name>" one
//     that belongs to that sheet;
//   - "<sheet>$A1:C20", "<sheet>$A:C", "<sheet>$B2": a cell area, made when a command names it.
// The table schema lists a sheet whose name is not a plain word (a blank or another sign in it, a
// digit first) in quotes, "'Leere Zeile$'", as the provider does; a query may name it either way.
// The first row of the area gives the column names (an empty one, or one used twice, becomes
// F<column number within the area>; a "." becomes "#"); the rows below it are the data, up to the
// sheet's last used row. A column whose values are all numbers is a Double column, all dates or
// times a Date column, all truth values a Boolean column, any other a text column (other values
// keep their text form); truth values are kept as -1 and 0. Text comparisons ignore case. Queries
// are written in the workbook provider's SQL (see WorkbookSqlTranslator).
//
// The workbook is outside input: names reach the database only as quoted identifiers and values
// only as parameters, and a file that the reader refuses raises an error. The workbook is never
// written: the connection refuses every command that would change a table (see XlsConnection).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connector/sources/BiffWorkbook.h"
#include "platform/ado/Connection.h"
#include "platform/automation/Object.h"
#include "platform/db/Connection.h"
#include "platform/db/sqlite/SqliteConnection.h"

namespace kx::connector::sources_detail {

class XlsWorkbook {
  public:
    // Reads the workbook (Windows or native path) into a new database in the temporary folder.
    // Raises 53 for a missing file and 0x80004005 for a file that is no readable workbook.
    explicit XlsWorkbook(const std::string& path);
    // Removes the database files. Connections opened on it keep working on what they have open.
    ~XlsWorkbook();
    XlsWorkbook(const XlsWorkbook&) = delete;
    XlsWorkbook& operator=(const XlsWorkbook&) = delete;

    // A read-only connection to the workbook's database, opened with the given connection time-out.
    kx::automation::Ptr<kx::ado::Connection> connect(int32_t connectionTimeout) const;
    // The table names: one per worksheet in the workbook's order, then one per defined name.
    const std::vector<std::string>& tables() const { return tables_; }
    // The same names as the table schema lists them, the sheet's part quoted where it needs it.
    const std::vector<std::string>& listedTables() const { return listed_; }
    // The table a name of the listed form stands for ("'Leere Zeile$'A1:B3" is "Leere Zeile$A1:B3");
    // any other name unchanged.
    static std::string unquotedTable(std::string_view name);

    // Copies an area of a sheet into a new table of `db` (a temporary one when asked).
    static void loadArea(const BiffWorkbook& book, size_t sheet, const BiffWorkbook::Area& area,
                         kx::db::sqlite::SqliteConnection& db, const std::string& table, bool temporary);
    // The sheet and area a table name such as "Sheet1$A1:C20" stands for; empty when the name is
    // no cell area of a sheet of the workbook. Raises 0x80040E37 for an area that lies outside
    // the format's 256 columns and 65536 rows.
    static std::optional<std::pair<size_t, BiffWorkbook::Area>> areaOf(const BiffWorkbook& book,
                                                                       std::string_view table);

  private:
    std::string path_;
    std::string database_;
    std::shared_ptr<const BiffWorkbook> book_;
    std::vector<std::string> tables_;
    std::vector<std::string> listed_;
};

}  // namespace kx::connector::sources_detail
