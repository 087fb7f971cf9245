#pragma once
// The server driver: a database reached through the unixODBC driver manager (FreeTDS for SQL
// Server by default). The server's own SQL dialect is passed through unchanged; this driver never
// rewrites a command text.
//
// What it reports matches the embedded driver, so recordsets write back alike: column metadata
// from SQLColAttribute (base table and column, the ADO type derived from the server's type name,
// size, nullability) and the key columns from SQLPrimaryKeys. Long values are read with SQLGetData
// in pieces and sent with SQLPutData in pieces. SQLSTATEs map onto the OLE DB numbers of DbError
// (see OdbcError.h).
//
// Time-outs: the connection time-out becomes SQL_ATTR_LOGIN_TIMEOUT, the command time-out
// SQL_ATTR_QUERY_TIMEOUT. A driver that does not keep the query time-out (it reads back another
// value) gets it enforced by SQLCancel from a watcher thread; either way a command that runs too
// long fails with hresult::kTimeout.
//
// The password goes into the driver's connect call and nowhere else: error texts are scrubbed of
// it, and nothing here logs.
#include <memory>
#include <string>

#include "platform/db/Connection.h"

namespace kx::db::odbc {

struct OdbcSettings {
    // The driver's name as registered with the driver manager (odbcinst.ini), or a library path.
    std::string driver = "FreeTDS";
    // Further "key=value" pairs handed to the driver as they are ("Port=1433;TDS_Version=7.4").
    std::string attributes;
    // SQL run once after every connect, in the server's dialect ("SET DATEFORMAT ymd"); "" for none.
    std::string initSql;

    // The settings from the environment: KX_ODBC_DRIVER (default "FreeTDS"), KX_ODBC_ATTRIBUTES,
    // KX_ODBC_INIT_SQL.
    static OdbcSettings fromEnvironment();
};

struct OdbcOptions {
    OdbcSettings settings;
    int connectionTimeout = 15;  // seconds, 0 = no limit
    int commandTimeout = 30;     // seconds, 0 = no limit
    // Key columns are looked up on a second connection while a result is being read. Needed for
    // drivers that allow one active statement per connection (they say so); tests set it to run
    // that road on any driver.
    bool separateMetadataConnection = false;
};

struct OdbcLogin {
    std::string server;    // the data source: host, host\instance, host,port
    std::string database;  // the initial catalog, "" for the login's default
    std::string userId;
    std::string password;
};

// The driver's connection string: DRIVER, SERVER, DATABASE, UID, PWD, then the extra attributes.
// Values with ";", braces or outer blanks are enclosed in braces. It holds the password: hand it to
// the driver and to nothing else.
std::string odbcConnectString(const OdbcLogin& login, const OdbcSettings& settings);

class OdbcSession;

class OdbcConnection : public Connection {
  public:
    // Connects; raises DbError (kLoginFailed for a refused login, a transient kFail when the server
    // cannot be reached, kFail with the driver manager's text when the driver is not installed).
    static std::unique_ptr<OdbcConnection> open(const OdbcLogin& login, const OdbcOptions& options);
    ~OdbcConnection() override;

    std::unique_ptr<Statement> prepare(std::string_view commandText) override;
    void beginTransaction(IsolationLevel level = IsolationLevel::Unspecified) override;
    void commit() override;
    void rollback() override;
    int transactionDepth() const override;
    void setCommandTimeout(int seconds) override;
    int commandTimeout() const override;
    std::vector<std::string> primaryKeyColumns(std::string_view table) override;
    void setObserver(StatementObserver observer) override;
    const std::optional<DbError>& lastError() const override;
    void close() override;
    bool isOpen() const override;

    // The server product as the driver names it ("Microsoft SQL Server", "SQLite").
    std::string dbmsName() const;

  private:
    explicit OdbcConnection(std::shared_ptr<OdbcSession> session) : s_(std::move(session)) {}
    std::shared_ptr<OdbcSession> s_;
};

}  // namespace kx::db::odbc
