#pragma once
// The engine's own error texts never leave the driver: each is answered with the server's message
// for the same fault where there is one, and with a message of the driver's own otherwise.
#include <string>
#include <string_view>

namespace kx::db::sqlite {

// The message a caller sees for an error the engine raised with `engineText`. Names of the
// driver's internal functions (KX_...) are never shown.
std::string callerMessage(std::string_view engineText);

// The message of a statement that met a change of the database's structure (made by another
// connection or program) and could not be prepared again for it.
inline constexpr std::string_view kStructureChangedMessage =
    "The structure of the database changed during the call (a table, column or index was added or "
    "removed); the statement was not run to its end. Run it again.";

}  // namespace kx::db::sqlite
