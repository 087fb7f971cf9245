#pragma once
// What a connection, its statements and its cursors share: the driver handles, the settings, the
// transaction depth and the last error. Internal to the ODBC driver.
#include <sql.h>
#include <sqlext.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/odbc/OdbcConnection.h"
#include "platform/db/odbc/OdbcWatchdog.h"

namespace kx::db::odbc {

// One ODBC handle, freed with its owner.
class OdbcHandle {
  public:
    OdbcHandle() = default;
    OdbcHandle(SQLSMALLINT type, SQLHANDLE handle) : type_(type), handle_(handle) {}
    OdbcHandle(OdbcHandle&& o) noexcept : type_(o.type_), handle_(o.handle_) { o.handle_ = SQL_NULL_HANDLE; }
    OdbcHandle& operator=(OdbcHandle&& o) noexcept {
        if (this != &o) {
            reset();
            type_ = o.type_;
            handle_ = o.handle_;
            o.handle_ = SQL_NULL_HANDLE;
        }
        return *this;
    }
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;
    ~OdbcHandle() { reset(); }

    SQLHANDLE get() const noexcept { return handle_; }
    SQLSMALLINT type() const noexcept { return type_; }
    explicit operator bool() const noexcept { return handle_ != SQL_NULL_HANDLE; }
    void reset() noexcept {
        if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, handle_);
        handle_ = SQL_NULL_HANDLE;
    }

  private:
    SQLSMALLINT type_ = 0;
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// A statement handle shared by a prepared statement and the cursor of its latest run. `run` counts
// the runs: a cursor of an earlier run is finished.
struct StatementHandle {
    OdbcHandle handle;
    uint64_t run = 0;
    std::optional<uint64_t> watchTicket;  // armed watchdog of the current run
};

class OdbcSession {
  public:
    OdbcSession() = default;
    OdbcSession(const OdbcSession&) = delete;
    OdbcSession& operator=(const OdbcSession&) = delete;
    ~OdbcSession();

    OdbcOptions options;
    std::string connectString;  // holds the password: only for the driver's connect calls
    std::string password;       // what error texts are scrubbed of
    std::string server;         // the data source, for messages
    OdbcHandle env;
    OdbcHandle dbc;
    OdbcHandle metadataDbc;  // opened on first need, see OdbcOptions::separateMetadataConnection
    bool open = false;

    std::string dbmsName;
    std::string currentCatalog;   // learned with the first result
    bool sqlServer = false;       // the server dialect of savepoints
    bool singleActivity = false;  // one active statement per connection
    bool describesParameters = false;
    // The driver has no wide functions: statements go to it narrow, in UTF-8 as it keeps text, for
    // the driver manager converts wide text for it through UCS-2 (no character past U+FFFF).
    bool narrowDriver = false;
    std::optional<bool> keepsQueryTimeout;  // learned on the first statement with a time-out

    int commandTimeout = 30;
    int depth = 0;
    std::optional<DbError> lastError;
    StatementObserver observer;
    std::map<std::string, std::vector<std::string>> keyCache;  // folded table name -> key columns
    int activeResults = 0;                                     // cursors still reading
    OdbcWatchdog watchdog;

    // Records the error as the last one and throws it.
    [[noreturn]] void raise(DbError error);
    // The error the diagnostics of the handle describe.
    [[noreturn]] void raiseFrom(SQLSMALLINT type, SQLHANDLE handle, std::string_view fallback);
    void check(SQLRETURN r, SQLSMALLINT type, SQLHANDLE handle, std::string_view fallback) {
        if (!SQL_SUCCEEDED(r)) raiseFrom(type, handle, fallback);
    }
    void requireOpen();

    // A new statement handle on the connection, freed at the latest when the connection closes.
    std::shared_ptr<StatementHandle> newStatement();
    // Connects the handle with the connect string (login time-out set first).
    void connect(OdbcHandle& handle);
    // Runs a statement of the server's dialect that returns no rows (save points, set-up).
    void runDirect(std::string_view sql);
    // SQLPrepare and SQLExecDirect of `sql` on `h`, wide or narrow as the driver takes text.
    SQLRETURN prepare(SQLHSTMT h, std::string_view sql) const;
    SQLRETURN execDirect(SQLHSTMT h, std::string_view sql) const;
    // The connection for catalog calls made while a result may be pending.
    SQLHDBC catalogConnection();
    std::vector<std::string> primaryKeys(std::string_view table);
    void close() noexcept;

  private:
    std::vector<std::weak_ptr<StatementHandle>> statements_;
};

}  // namespace kx::db::odbc
