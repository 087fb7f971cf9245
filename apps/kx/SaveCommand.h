#pragma once
// SaveCommand: kx save TABLE KEY COLUMN=VALUE on a logged-on session. The row is read as the user
// may read it, one column changed and the row saved through the session's rights layer, as every
// save of a client program goes.
//
// Refused before anything is saved (UsageError, exit code 2): a table name that is no plain name,
// a column the table lacks, a key column (DSN or the table's primary key: a changed key would save
// another row, or none), the row version (STAMP, set by the database on every save), a column the
// save's own rules set in place of the caller's value (stamps such as TOUCH and ÄN_BEN_DSN, the
// stored owner NEU_BEN_DSN and creation time ANGELEGT, the protected system and user columns), and
// a value its column cannot take (CommandLineValue.h), and a code (KENNUNG) that another row of the
// table holds, as RecordCode.h compares codes. A row the user may not read is a failure
// with an error number (exit code 1).
//
// The report names the column with its stored value: "(saved)", or "(saved; it already held this
// value)" when the value typed was the stored one, and then every other column the save's rules
// changed ("also changed by the save: TOUCH = ... (was ...)"). A row the rights layer put back is
// reported as not saved (exit code 3).
#include <string>

#include "apps/kx/TimeOutWatch.h"
#include "apps/kx/UsageError.h"
#include "platform/automation/Dispatch.h"

namespace kx::apps {

struct SaveRequest {
    std::string user;
    std::string installation;  // the installation folder, absolute
    std::string table;
    std::string key;
    std::string change;  // COLUMN=VALUE
};

// Checks what needs no database (UsageError).
void checkSaveRequest(const SaveRequest& request);

// The exit code: 0 saved, 3 put back by the rights layer.
int saveOneColumn(kx::automation::Dispatch& app, const SaveRequest& request, const TimeOutWatch& watch);

}  // namespace kx::apps
