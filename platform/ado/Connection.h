#pragma once
// An open session with a database: the connection string names the provider and database
// ("provider=sqloledb;data source=...;Initial Catalog=...;user id=...;password=..."), the driver is
// chosen from it. Time-outs in seconds with 0 meaning no limit; CommandTimeout defaults to 30 and
// ConnectionTimeout to 15. Close rolls back a transaction that is still open.
#include <memory>
#include <new>
#include <string>

#include "platform/ado/AdoConstants.h"
#include "platform/ado/Errors.h"
#include "platform/ado/Properties.h"
#include "platform/automation/Object.h"

namespace kx::db {
class Connection;
}

namespace kx::ado {

class Recordset;

class Connection : public automation::Object {
  public:
    Connection();
    ~Connection() override;

    const std::string& ConnectionString() const noexcept { return connectionString_; }
    // Raises adErrObjectOpen (3705) while open.
    void setConnectionString(const std::string& s);
    int32_t CommandTimeout() const noexcept { return commandTimeout_; }
    void setCommandTimeout(int32_t seconds);
    int32_t ConnectionTimeout() const noexcept { return connectionTimeout_; }
    void setConnectionTimeout(int32_t seconds);
    int32_t IsolationLevel() const noexcept { return isolationLevel_; }
    // One of the IsolationLevelEnum values; anything else raises adErrInvalidArgument (3001).
    void setIsolationLevel(int32_t level);
    int32_t CursorLocation() const noexcept { return cursorLocation_; }
    void setCursorLocation(int32_t location);
    int32_t State() const noexcept;
    std::string Version() const { return "2.6"; }
    std::string Provider() const;
    automation::Ptr<ado::Errors> Errors() const { return errors_; }
    automation::Ptr<ado::Properties> Properties() const { return properties_; }

    // Opens with the given connection string (or the one set before); user and password, when
    // given, are added to it.
    void Open(const std::string& connectionString = {}, const std::string& userId = {},
              const std::string& password = {}, int32_t options = -1);
    void Close();
    // Opens the connection on a driver the caller made, for a source that is no database of its own
    // (a workbook read into one). `connectionString` is what ConnectionString and Provider show;
    // opening again by it needs a provider that openConnection knows.
    void openOn(std::unique_ptr<db::Connection> driver, const std::string& connectionString);
    // Begins a transaction at the connection's isolation level; returns its nesting level.
    int32_t BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    // Runs a command. Row-returning commands give an open read-only recordset; other commands a
    // closed one (or Nothing with adExecuteNoRecords). `recordsAffected` receives the rows changed.
    automation::Ptr<Recordset> Execute(const std::string& commandText, automation::Variant& recordsAffected,
                                       int32_t options = -1);
    automation::Ptr<Recordset> Execute(const std::string& commandText);

    // --- for the other objects of this layer ------------------------------------------------------
    bool isOpen() const noexcept;
    // The driver; raises adErrInvalidConnection (3709) when the connection is closed.
    db::Connection& driver();
    // Runs fn(driver) with the connection's Errors cleared before and filled with what it raises.
    template <class Fn>
    decltype(auto) guarded(Fn&& fn) {
        errors_->Clear();
        try {
            return fn(driver());
        } catch (const automation::AutomationError& e) {
            errors_->add(e);
            throw;
        } catch (const std::bad_alloc&) {
            // A result that does not fit in memory fails the call, not the process.
            const automation::AutomationError e(err::E_OUTOFMEMORY, "Connection",
                                                "Out of memory: the result is too large to be read.");
            errors_->add(e);
            throw e;
        }
    }

    const automation::ClassInfo& classInfo() const override;

  private:
    std::string connectionString_;
    int32_t commandTimeout_ = 30;
    int32_t connectionTimeout_ = 15;
    int32_t isolationLevel_;
    int32_t cursorLocation_;
    int32_t transactionLevel_ = 0;
    automation::Ptr<ado::Errors> errors_;
    automation::Ptr<ado::Properties> properties_;
    std::unique_ptr<db::Connection> driver_;
};

}  // namespace kx::ado
