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
class Recordset;
}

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

// Numbers: Null (and never assigned) become 0. Dates: 0 (and never assigned) becomes Null.
// Texts: "" (and never assigned) becomes Null. Other columns stay as they are.
void fixNullFields(kx::ado::Recordset& rs);

// The recordset behind an object reference: Nothing raises 91, any other object 13.
kx::automation::Ptr<kx::ado::Recordset> recordsetOf(const kx::automation::ObjectPtr& o);

// Appends one entry to the database log kxdb.log in the temporary folder: the time, the error
// number in hexadecimal and the description; the SQL text; a line of 28 asterisks.
void logFailure(int32_t number, const std::string& description, const std::string& sql);

// Raises 445 for a member this platform does not provide (source: owner + member).
[[noreturn]] void notAvailable(const char* owner, const char* member);

}  // namespace kx::connector::data_detail
