#pragma once
// The rows of a result, read forward with SQLFetch; each row's values are taken with SQLGetData,
// long ones in pieces. When the last row is read, the results of the remaining statements of the
// command text are run through (their errors surface here). Internal to the ODBC driver.
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Cursor.h"
#include "platform/db/odbc/OdbcSession.h"

namespace kx::db::odbc {

class OdbcCursor : public Cursor {
  public:
    // Takes over the current result of the handle (none: a cursor without columns).
    OdbcCursor(std::shared_ptr<OdbcSession> session, std::shared_ptr<StatementHandle> handle, bool hasResult);
    ~OdbcCursor() override;

    const std::vector<ColumnInfo>& columns() const override { return columns_; }
    bool next() override;
    Value::Type type(int column) const override;
    int64_t integer(int column) const override;
    double real(int column) const override;
    std::string_view text(int column) const override;

    enum class Fetch : uint8_t { Integer, Real, Text, Guid, Blob, Timestamp, Time };

  private:
    struct Cell {
        Value::Type type = Value::Type::Null;
        int64_t i = 0;
        double d = 0;
        std::string bytes;
    };
    void describe();
    void readCell(int index);
    void finish();     // runs through the remaining results, frees the result
    void endResult();  // no longer counted as an active result
    [[noreturn]] void fail(std::string_view fallback);

    std::shared_ptr<OdbcSession> s_;
    std::shared_ptr<StatementHandle> h_;
    uint64_t run_;
    bool finished_ = false;
    std::vector<ColumnInfo> columns_;
    std::vector<Fetch> fetch_;
    std::vector<Cell> row_;
    mutable std::string scratch_;  // text() of a number
    std::basic_string<SQLWCHAR> wide_;
    std::string piece_;
};

}  // namespace kx::db::odbc
