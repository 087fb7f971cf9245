#pragma once
// Queries of the data classes that must not take a time-out for "no rows": settings rows and
// Kennung numbers would otherwise add a duplicate row or restart the numbering at 1.
#include <cstdint>
#include <string>

#include "platform/ado/AdoConstants.h"
#include "platform/automation/Object.h"

namespace kx::ado {
class Recordset;
}

namespace kx::connector {
class cDAL;
class cUtil;
}  // namespace kx::connector

namespace kx::connector::data_detail {

// Opens `sql` through dal.GetRecordset (time-outs on) and returns the disconnected recordset.
// When the query ran out of time, raises 0x80040E31 instead of handing back the empty stand-in.
kx::automation::Ptr<kx::ado::Recordset> openOrRaise(cDAL& dal, const std::string& connect,
                                                    const std::string& sql,
                                                    int32_t lockType = kx::ado::adLockReadOnly);
// The same through a new cDAL with its construction settings.
kx::automation::Ptr<kx::ado::Recordset> openOrRaise(const std::string& connect, const std::string& sql);

// Appends one entry to the database log kxdb.log in the temporary folder: the time, the error
// number in hexadecimal and the description; the SQL text; a line of 28 asterisks.
void logFailure(cUtil& util, int32_t number, const std::string& description, const std::string& sql);

}  // namespace kx::connector::data_detail
