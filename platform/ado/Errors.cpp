#include "platform/ado/Errors.h"

#include "platform/ado/AdoConstants.h"
#include "platform/ado/AdoError.h"
#include "platform/ado/CommandTimeouts.h"
#include "platform/automation/ClassInfo.h"

namespace kx::ado {

using automation::Ptr;
using automation::Variant;

Ptr<Error> Errors::Item(const Variant& index) const {
    Variant key = index.resolved();
    if (key.isNumericType()) {
        int32_t i = key.toLong();
        if (i >= 0 && i < Count()) return items_[static_cast<size_t>(i)];
    }
    raise(err::adErrItemNotFound, "Errors");
}

// Every provider error of a connection passes here, so this is where a command cut by its time
// limit is counted for the program (CommandTimeouts.h), whatever its caller does with the error.
void Errors::add(const automation::AutomationError& e) {
    if (e.number() == err::DB_E_ABORTLIMITREACHED) countTimedOutCommand();
    add(automation::make<Error>(e.number(), e.description(), e.source()));
}

const automation::ClassInfo& Errors::classInfo() const {
    using namespace automation;
    static const ClassInfo info("Errors", {
                                              propGet("Count", &Errors::Count),
                                              propGet("Item", &Errors::Item).asDefault(),
                                              method("Clear", &Errors::Clear),
                                              method("Refresh", &Errors::Refresh),
                                          });
    return info;
}

}  // namespace kx::ado
