#pragma once
// The whole system at work on a demo installation, as `kx demo` shows it after creating it:
//
//   1. two users log on through "KXConnector.Application" and run the same query on the
//      activities; each sees the rows the access lists give them;
//   2. through "KXDeveloper.Application", bound to a connector session, a script-like sequence
//      creates an address and a property object (through the developer object's SQL layer), an
//      activity of a configured type linked to both, with a document; the document is checked out,
//      changed and checked in; then everything is read back.
//
// Both libraries are reached by ProgID only, as client programs reach them. The demo's working files
// (the document it attaches, the local copies of checked-out documents unless XDG_DOCUMENTS_DIR
// names another documents folder, the exported copy) go to a new folder "kx-demo-XXXXXX" in the
// user's private temporary folder, never into the installation; the demo prints where, and removes
// the folder when it ends, also when a step fails.
// Returns 0 when every step worked; a failing step raises its AutomationError.
#include <string>

namespace kx::apps {

int showWholeSystem(const std::string& folder);

}  // namespace kx::apps
