#pragma once
// The running-object table: a program publishes an object under a ProgID so that others can
// attach to it with getObject (ClassRegistry.h) instead of creating a new one, as a script
// attaches to the running main program's "Kexaro.Application". Process-wide; ProgIDs are matched
// without regard to case. The table holds a reference until the object is revoked.
#include <string_view>

#include "platform/automation/Object.h"

namespace kx::automation {

class RunningObjectTable {
  public:
    // Publishes obj under progId, replacing an object published earlier under that ProgID.
    static void publish(std::string_view progId, ObjectPtr obj);
    // Withdraws the object published under progId (nothing happens when there is none).
    static void revoke(std::string_view progId);
    // The published object, or null.
    static ObjectPtr find(std::string_view progId);
};

}  // namespace kx::automation
