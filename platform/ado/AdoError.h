#pragma once
// Raising the object model's own errors with ADO's numbers and texts; the source names the class
// ("ADODB.Recordset").
#include <cstdint>
#include <string>
#include <string_view>

namespace kx::ado {

// The standard text of one of the err:: numbers ("" when it has none).
std::string standardText(int32_t number);

// Throws AutomationError(number, "ADODB." + object, description or the standard text).
[[noreturn]] void raise(int32_t number, std::string_view object, std::string description = {});

}  // namespace kx::ado
