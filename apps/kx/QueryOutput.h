#pragma once
// QueryOutput: how kx prints the rows of a query.
//
//   table  (default) one line per row, columns lined up by the width texts take on a terminal
//          (platform/text/DisplayWidth.h); values as the installation's regional settings write
//          them (dates, Booleans, decimal commas), long texts cut to 40 columns and line breaks and
//          other control characters shown as blanks; NULL for a database Null, binary values in hex
//          (0x...).
//   csv    RFC 4180: a header line, fields separated by ",", lines ended by CR LF; a field holding
//          a comma, quote, line break, tab or outer blank is quoted with inner quotes doubled; a
//          Null is an empty field, an empty text the quoted "".
//   json   an array of objects, one per row, keys in column order; Null as null.
// csv and json carry whole values in a form that does not depend on the regional settings:
// numbers with a decimal point, dates as ISO 8601 (2026-12-15T09:30:00), Booleans as true/false,
// binary values as 0x followed by hex digits.
// Every format names each column once, and never with an empty name: an expression without a name
// (COUNT(*) without AS), or with one of blanks and control characters only, is named by its place,
// column1 for the first column of the result; a name
// that several columns share (KENNUNG of both tables of a join) is qualified by its table
// (AD.KENNUNG, OBJ.KENNUNG); a name that still repeats (a table joined twice, two expressions
// named alike) is numbered from its second column on (KENNUNG, KENNUNG_2). Names are compared
// without regard to case. The table shows control characters of a name as blanks.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/Dispatch.h"
#include "platform/automation/Variant.h"

namespace kx::apps {

enum class OutputFormat { Table, Csv, Json };

// "table", "csv" or "json"; nothing for any other name.
std::optional<OutputFormat> outputFormatNamed(const std::string& name);

// The names the output gives the columns of `fields`: their own (columnN for a column without a
// name, N its place counted from 1), qualified by the base table where several columns share one,
// and numbered (_2, _3) where even that repeats; never two alike, never empty.
std::vector<std::string> columnNames(kx::automation::Dispatch& fields);

// Prints the rows from the current one to the end; the number printed.
size_t printRows(kx::automation::Dispatch& rs, OutputFormat format);

// A whole value in the form csv and json carry (Null and Empty as ""); also what kx save reports.
std::string wholeText(const kx::automation::Variant& v);

}  // namespace kx::apps
