#include "platform/ado/Error.h"

#include "platform/automation/ClassInfo.h"

namespace kx::ado {

const automation::ClassInfo& Error::classInfo() const {
    using namespace automation;
    static const ClassInfo info("Error", {
                                             propGet("Description", &Error::Description).asDefault(),
                                             propGet("Number", &Error::Number),
                                             propGet("Source", &Error::Source),
                                             propGet("HelpFile", &Error::HelpFile),
                                             propGet("HelpContext", &Error::HelpContext),
                                             propGet("SQLState", &Error::SQLState),
                                             propGet("NativeError", &Error::NativeError),
                                         });
    return info;
}

}  // namespace kx::ado
