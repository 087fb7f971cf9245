#pragma once
// Excel 97-2003 workbooks (.xls, BIFF8) made queryable with SQL: every worksheet is copied into a
// table of a private database, where a caller's query then runs like on any other database.
//
// A sheet becomes the table "<sheet name>$" (so "SELECT * FROM [Tabelle1$]" works as it does on
// the original platform). The first row gives the column names (an empty one, or one used twice,
// becomes F<column number>; a "." becomes "#"); the rows below it are the data. A column whose
// values are all numbers is a Double column, one whose values are all dates or times a Date column,
// any other a text column (numbers and dates in it keep their text form). Text comparisons ignore
// case.
//
// The workbook is outside input: names reach the database only as quoted identifiers and values
// only as parameters, and a file that the reader refuses raises an error.
#include <memory>
#include <string>
#include <vector>

#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Object.h"

namespace kx::connector::data_detail {

class XlsWorkbook {
  public:
    // Reads the workbook (Windows or native path) into a new database in the temporary folder.
    // Raises 53 for a missing file and 0x80004005 for a file that is no readable workbook.
    explicit XlsWorkbook(const std::string& path);
    // Removes the database files. Connections opened on it keep working on what they have open.
    ~XlsWorkbook();
    XlsWorkbook(const XlsWorkbook&) = delete;
    XlsWorkbook& operator=(const XlsWorkbook&) = delete;

    // A connection to the workbook's database, opened with the given connection time-out.
    kx::automation::Ptr<kx::ado::Connection> connect(int32_t connectionTimeout) const;
    // The table names, one per sheet, in the workbook's order.
    const std::vector<std::string>& tables() const { return tables_; }

  private:
    std::string database_;
    std::vector<std::string> tables_;
};

}  // namespace kx::connector::data_detail
