#pragma once
// Module procedures of the session code, the user object and the detail-entry parser.
#include <cstdint>
#include <string>

#include "platform/automation/Variant.h"

namespace kx::connector {

// Null gives "", a Boolean "-1" or "0", anything else comes back unchanged; an object is taken by
// its default value first (a recordset field by its Value). Never raises.
kx::automation::Variant NzStr(const kx::automation::Variant& value);

// True when the amount is not 0.
bool CurToBool(kx::automation::Currency value);

// Item n (from 1) of a list of texts joined by separator; n below 1 reads the first item. Past the
// end, and for every n when the separator is empty, the item is "". Case-sensitive; a search for
// the next separator starts one character after the previous hit.
std::string StrListItem(const std::string& list, const std::string& separator, int32_t n);

// Services of the CRM's main program. This library has none of them: each raises 628
// "Funktion ist in diesem Zusammenhang nicht definiert!" without a source, whatever its arguments.
std::string HostFieldText(const std::string& fieldName, const std::string& dsn);
std::string HostCommandArg(const std::string& commandSwitch);
std::string HostPath(const std::string& name);
kx::automation::Variant HostProfileValue(const kx::automation::Variant& argument);

}  // namespace kx::connector
