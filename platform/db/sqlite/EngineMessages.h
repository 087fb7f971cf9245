#pragma once
// The engine's own error texts never leave the driver: each is answered with the server's message
// for the same fault where there is one, and with a message of the driver's own otherwise.
#include <string>
#include <string_view>

namespace kx::db::sqlite {

// The message a caller sees for an error the engine raised with `engineText`. Names of the
// driver's internal functions (KX_...) are never shown.
std::string callerMessage(std::string_view engineText);

}  // namespace kx::db::sqlite
