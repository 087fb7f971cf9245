#pragma once
// The user's printers: the destinations of the CUPS scheduler that the user's settings name (the
// CUPS_SERVER variable or client.conf, else the local scheduler), each under its CUPS name: the
// queue, or "queue/instance" for an instance of the user's or the system's lpoptions. The default
// is the user's (LPDEST, PRINTER, lpoptions) or else the scheduler's. Without a reachable
// scheduler there are no printers.
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Desktop.h"

namespace kx::ui::printers {

// The names in the scheduler's order (sorted by name). Raises 482 when the scheduler answers the
// listing with an error; an unreachable scheduler lists none.
std::vector<std::string> names();
// The name of the default printer; "" when there is none.
std::string defaultName();
// The default printer's resolution as twips per pixel; nothing when there is no default printer
// or it states no resolution (a raw queue).
std::optional<TwipsPerPixel> defaultResolution();

}  // namespace kx::ui::printers
