#include "connector/util/cfrmLead.h"

namespace kx::connector {

const kx::automation::ClassInfo& cfrmLead::classInfo() const {
    // A form with no members of its own for late-bound callers.
    static const kx::automation::ClassInfo info("cfrmLead", {});
    return info;
}

}  // namespace kx::connector
