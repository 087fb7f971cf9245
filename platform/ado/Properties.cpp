/*
 * Looks up entries of a Properties collection by name or ordinal and publishes Count, Item (the
 * default member) and Refresh to late-bound callers. Item resolves the index first; a string goes
 * through find, a number is a 0-based position, and anything else, or no match, raises
 * adErrItemNotFound.
 */
#include "platform/ado/Properties.h"

#include "platform/ado/AdoConstants.h"
#include "platform/ado/AdoError.h"
#include "platform/automation/ClassInfo.h"
#include "platform/text/Unicode.h"

namespace kx::ado {

using automation::Ptr;
using automation::Variant;

Ptr<Property> Properties::find(std::string_view name) const {
    // Linear scan in insertion order; if two names differ only in case, the one added first wins.
    for (const auto& p : items_)
        if (text::equalsNoCase(p->Name(), name)) return p;
    return nullptr;
}

Ptr<Property> Properties::Item(const Variant& index) const {
    Variant key = index.resolved();
    if (key.isString()) {
        if (auto p = find(key.stringRef())) return p;
    } else if (key.isNumericType()) {
        int32_t i = key.toLong();
        // With Count 3, ordinals 0 to 2 return items, while 3 or -1 fall through to the raise
        // below.
        if (i >= 0 && i < Count()) return items_[static_cast<size_t>(i)];
    }
    raise(err::adErrItemNotFound, "Properties");
}

const automation::ClassInfo& Properties::classInfo() const {
    using namespace automation;
    // Built once on first use and shared by every instance; Item is the default member, so
    // coll("Name") reaches an item.
    static const ClassInfo info("Properties", {
                                                  propGet("Count", &Properties::Count),
                                                  propGet("Item", &Properties::Item).asDefault(),
                                                  method("Refresh", &Properties::Refresh),
                                              });
    return info;
}

}  // namespace kx::ado
