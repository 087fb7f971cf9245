#pragma once
// CommandLineValue: a value typed for a column on kx's command line (kx save TABLE KEY COLUMN=VALUE),
// read by the column's type and always the same way, whatever the installation's regional settings:
//
//   numbers     digits with an optional sign and a decimal point (1234.5, -3, 2.5e3); a comma or
//               a digit group is refused, since "1.234" and "1,234" mean different numbers in
//               different regions
//   money       as numbers, with at most four decimal places, kept exactly
//   dates       2026-12-15, 2026-12-15 09:30 or 2026-12-15T09:30:00, within the column's range
//               (a datetime column holds 1753-01-01 to 9999-12-31)
//   Booleans    true or false (1 or 0)
//   texts       as typed
// Every value must be UTF-8 without control characters (tab and line breaks allowed): the database
// keeps text in UTF-8, and other bytes would come back unreadable in every output.
// An empty value makes a number, date or Boolean column Null. Binary columns (row versions and
// documents) are not written from the command line. A value the column cannot hold (a number
// beyond the range of its integer type, a text longer than its defined size) is refused with the
// column, its limit and the value's size named.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/automation/Variant.h"

namespace kx::apps {

// A value that cannot be read as its column's type; the text names the column.
struct ValueError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The value for a column of that ADO type (Field.Type) and defined size (Field.DefinedSize, in
// characters for texts; 0 or less: no limit known).
kx::automation::Variant valueForColumn(const std::string& column, int32_t adoType, const std::string& typed,
                                       int64_t definedSize = 0);

}  // namespace kx::apps
