#pragma once
// Shared work of the data classes: queries that must not take a time-out for "no rows" (settings
// rows and Kennung numbers would otherwise add a duplicate row or restart the numbering at 1),
// the batch write of a disconnected recordset, the row normaliser and the database log.
#include <cstdint>
#include <string>

#include "platform/ado/AdoConstants.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace kx::ado {
class Connection;
class Recordset;
}  // namespace kx::ado

namespace kx::connector::data_detail {

// Opens `sql` with a client-side static cursor on a connection of its own (command time-out 300
// seconds) and returns the recordset detached from it. A query that runs out of time raises
// 0x80040E31; it never comes back as an empty result.
kx::automation::Ptr<kx::ado::Recordset> openOrRaise(const std::string& connect, const std::string& sql,
                                                    int32_t lockType = kx::ado::adLockReadOnly);

// Writes the pending rows of `rs` on a connection of its own (connection time-out
// `connectionTimeOut`, 300 when negative) under the given "Update Criteria", and detaches the
// recordset again on every way out. Rows the database refuses are never reported as written: each
// refusal goes to the database log, the refused rows stay pending with their status, and one error
// (source `member`) names the first refusal and how many there were; its number is 0x80040E38
// when any row met a concurrency conflict. The rows the database took
// stay written.
void writeBatch(const std::string& connect, int32_t connectionTimeOut,
                const kx::automation::Ptr<kx::ado::Recordset>& rs, int32_t criteria,
                const std::string& member);

// A write transaction of the calling thread on one database. While it lives, every query,
// statement and batch write that the data classes run on the same connection string on this
// thread runs on its one connection, inside the transaction, instead of on a connection of its
// own: so a save that deletes rows, writes the delete log and the phone index, numbers Kennung
// codes and writes its batch either happens as a whole or not at all. It takes the database's
// write lock at once (serializable isolation), so that what it reads (the highest code so far)
// stays true until it commits. Failures inside it are raised at once, never retried or turned
// into empty results. Anything not committed is rolled back when it ends. One per thread.
class WriteTransaction {
  public:
    WriteTransaction(const std::string& connect, int32_t connectionTimeOut);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void commit();
    kx::ado::Connection& connection() { return *conn_; }

  private:
    std::string connect_;
    kx::automation::Ptr<kx::ado::Connection> conn_;
    bool open_ = false;
};

// The connection of the calling thread's write transaction when it works on `connect`; Nothing
// otherwise.
kx::automation::Ptr<kx::ado::Connection> enlistedConnection(const std::string& connect);

// Numbers: Null (and never assigned) become 0. Dates: 0 (and never assigned) becomes Null.
// Texts: "" (and never assigned) becomes Null. Other columns stay as they are.
void fixNullFields(kx::ado::Recordset& rs);

// The recordset behind an object reference: Nothing raises 91, any other object 13.
kx::automation::Ptr<kx::ado::Recordset> recordsetOf(const kx::automation::ObjectPtr& o);

// Appends one entry to the database log kxdb.log in the temporary folder: the time, the error
// number in hexadecimal and the description; the SQL text; a line of 28 asterisks.
void logFailure(int32_t number, const std::string& description, const std::string& sql);

}  // namespace kx::connector::data_detail
