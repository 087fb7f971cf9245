#pragma once
// Small helpers shared by the cKXBlob sources (not part of the class's interface).
#include <string>

#include "connector/data/cDAL.h"
#include "platform/automation/Variant.h"
#include "platform/base/AutomationError.h"
#include "platform/os/RefusedEntry.h"

namespace kx::connector::blobsupport {

// The text of a value; "" for Null and Empty.
std::string text(const kx::automation::Variant& v);
// s as an SQL text literal between single quotes, each quote inside doubled.
std::string quoted(const std::string& s);
// The value of a column of the current row.
kx::automation::Variant columnValue(const cDAL::RecordsetPtr& rs, const char* column);
// Appends one line of the info text (each line ends in CR LF; what was there stays).
void appendLine(std::string& info, const std::string& line);
// The info line for a local copy that is not used because the walk to it met `refused` (a link, or
// an entry of the wrong kind).
std::string refusedLine(const std::string& localPath, const kx::os::RefusedEntry& refused);
// Inside a catch block: the failure being handled, as an automation error (for the log).
kx::automation::AutomationError currentFailure();

}  // namespace kx::connector::blobsupport
