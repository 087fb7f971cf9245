/*
 * Implements a property that either stores its own value or forwards reads and writes to its owner
 * through a getter and a setter, and publishes Value (the default member), Name, Type and
 * Attributes. A getter, when present, takes precedence over the stored value. Writability comes
 * from the constructor flag, or, for the owner-backed form, from whether a setter was given.
 */
#include "platform/ado/Property.h"

#include "platform/ado/AdoConstants.h"
#include "platform/ado/AdoError.h"
#include "platform/automation/ClassInfo.h"

namespace kx::ado {

using automation::Variant;

Property::Property(std::string name, Variant value, int32_t type, bool writable)
    : name_(std::move(name)), value_(std::move(value)), type_(type), writable_(writable) {}

Property::Property(std::string name, int32_t type, Getter get, Setter set)
    : name_(std::move(name)),
      type_(type),
      writable_(static_cast<bool>(set)),
      get_(std::move(get)),
      set_(std::move(set)) {}

Variant Property::Value() const {
    return get_ ? get_() : value_;
}

void Property::setValue(const Variant& v) {
    // Checked before the setter runs, so an owner's setter never sees an assignment to a read-only
    // property.
    if (!writable_)
        raise(err::adErrIllegalOperation, "Property", "The property '" + name_ + "' is read-only.");
    // With a setter, value_ stays untouched and only the owner's state changes; the setter may
    // itself reject the value by raising.
    if (set_)
        set_(v);
    else
        value_ = v;
}

int32_t Property::Attributes() const noexcept {
    // Every property reports adPropRead; a writable one adds adPropWrite, so a read-only property
    // gives adPropRead alone.
    return adPropRead | (writable_ ? adPropWrite : 0);
}

const automation::ClassInfo& Property::classInfo() const {
    using namespace automation;
    // Value is listed both as the default getter and as a let, so reading and assigning p without
    // a member name both reach Value.
    static const ClassInfo info("Property", {
                                                propGet("Value", &Property::Value).asDefault(),
                                                propLet("Value", &Property::setValue),
                                                propGet("Name", &Property::Name),
                                                propGet("Type", &Property::Type),
                                                propGet("Attributes", &Property::Attributes),
                                            });
    return info;
}

}  // namespace kx::ado
