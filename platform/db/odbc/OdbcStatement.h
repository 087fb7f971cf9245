#pragma once
// A command text of the server's dialect with its "?" parameters, run as the driver receives it.
// Internal to the ODBC driver.
#include <memory>
#include <string>

#include "platform/db/Connection.h"
#include "platform/db/odbc/OdbcSession.h"

namespace kx::db::odbc {

class OdbcStatement : public Statement {
  public:
    OdbcStatement(std::shared_ptr<OdbcSession> session, std::string text);
    int64_t execute(std::span<const Value> params) override;
    std::unique_ptr<Cursor> query(std::span<const Value> params) override;

  private:
    // Binds, executes and sends the long values; on return the first result is current.
    void run(std::span<const Value> params);
    [[noreturn]] void fail(std::string_view fallback);

    std::shared_ptr<OdbcSession> s_;
    std::string text_;
    std::shared_ptr<StatementHandle> h_;
    SQLRETURN lastRun_ = SQL_SUCCESS;  // what the execution of the last run returned
};

}  // namespace kx::db::odbc
