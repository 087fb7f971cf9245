#pragma once
// The embedded driver: a SQLite database file spoken to in the SQL Server dialect (TsqlRewriter
// translates, SqliteFunctions supplies the server's functions and the collation CI_AS).
//
// Engine settings: WAL journal, synchronous NORMAL, a wait for locks that other connections hold
// (the connection's time-out, or the thread's LockWaitLimit; a lock still held after it is a
// transient error), command time-out through a progress handler, foreign keys off, recursive
// triggers off (the row-version triggers rely on it). Isolation levels: read uncommitted and read
// committed begin a deferred transaction; repeatable read and serializable begin an immediate one
// (the write lock is taken at once; WAL gives every transaction a stable snapshot anyway).
//
// Stored procedures live in the table KX_PROCEDURES(NAME, PARAMS, BODY): PARAMS lists the
// parameter names without "@" in call order, separated by commas; BODY holds statements of the
// engine's own dialect separated by ";" that use the parameters as @name. A call binds its
// arguments by position (or by name, "@name = value"); missing ones are Null. The statements run
// in order inside one save point: a failure undoes all of them.
#include <memory>
#include <string>

#include "platform/db/Connection.h"

struct sqlite3;

namespace kx::db::sqlite {

struct SqliteOptions {
    int connectionTimeout = 15;  // seconds; also the longest wait for a lock while opening
    int commandTimeout = 30;     // seconds, 0 = no limit
    std::string catalogFolder;   // where the files of other catalogs (db..table) are found
    std::string catalog;         // the catalog this file is (its db..table names mean this file)
    bool create = false;         // create the file when it does not exist
    // Taken from and given back to the pool of idle connections of the file (an open by a
    // connection string): close() keeps a connection that nothing of its user is left on, and open()
    // hands it out again as a new one. Never for create.
    bool pooled = false;
};

struct Handle;  // shared by a connection and its cursors

class SqliteConnection : public Connection {
  public:
    // Opens the database file; raises DbError kLoginFailed when it does not exist (unless
    // options.create), is empty or is no database (such a file is left untouched). A database that
    // this process may not change (file or folder read-only) is opened for reading; a change then
    // fails with a DbError that says so.
    static std::unique_ptr<SqliteConnection> open(const std::string& path, const SqliteOptions& options);
    ~SqliteConnection() override;

    std::unique_ptr<Statement> prepare(std::string_view commandText) override;
    void beginTransaction(IsolationLevel level) override;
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

    // Runs SQL of the engine's own dialect as it is (several statements separated by ";"), without
    // translation. For schema scripts.
    void executeNative(std::string_view sql);
    // One statement of the engine's own dialect, already translated by the caller (a connection
    // that speaks another dialect): no translation, no table rights. Its parameters are ?1..?n;
    // `columnTypes` gives the declared type of computed result columns as in BatchStatement.
    std::unique_ptr<Statement> prepareNative(std::string sql, int parameterCount,
                                             std::vector<std::string> columnTypes);
    // The engine's handle. A connection whose handle or native dialect was used is closed by
    // close(), never pooled: the driver cannot tell what was left on it.
    sqlite3* nativeHandle() const;

    // The idle connections of the pool, of every database; closes them all.
    static size_t idleConnections();
    static void closeIdleConnections();

  private:
    explicit SqliteConnection(std::shared_ptr<Handle> h) : h_(std::move(h)) {}
    std::shared_ptr<Handle> h_;
};

}  // namespace kx::db::sqlite
