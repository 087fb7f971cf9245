#pragma once
// Dispatch: the calling side of late binding. Wraps an object reference and calls its members by
// name, the way BASIC code calls through a variable declared As Object:
//
//     Dispatch app = createObject("KXConnector.Application");
//     app.call("Logon", {path, user, password});
//     Dispatch util = app.get("Util");
//     std::string s = util.call("SqlUid", {key}).toString();
//     app.let("Caption", "x");                 // obj.Caption = "x"
//     app.set("Connection", conn);             // Set obj.Connection = conn
//     Variant f = rs.item("Name");             // rs("Name"): the default member
//
//     std::vector<Variant> args{key, Variant()};   // by reference: read args[1] after the call
//     dal.call("OpenTableDSN", args);
//
// Calling a member of Nothing raises 91; the callee's errors (438 unknown member, 450 wrong
// argument count, ...) pass through unchanged.
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace kx::automation {

class Dispatch {
  public:
    Dispatch() = default;
    Dispatch(ObjectPtr o) noexcept : obj_(std::move(o)) {}
    template <class T>
    Dispatch(const Ptr<T>& o) noexcept : obj_(o) {}
    // From a Variant holding an object or Nothing; raises 424 for any other value.
    Dispatch(const Variant& v);

    // A method call (a property get of that name answers too, as `x = obj.Name` does).
    Variant call(std::string_view name, std::initializer_list<Variant> args = {}) const;
    // The same with arguments the callee may write back (by-reference parameters).
    Variant call(std::string_view name, std::span<Variant> args) const;
    Variant call(std::string_view name, std::vector<Variant>& args) const {
        return call(name, std::span<Variant>(args));
    }
    // A property get, with index arguments if the property has any.
    Variant get(std::string_view name, std::initializer_list<Variant> index = {}) const;
    // obj.Name = value / obj.Name(index...) = value.
    void let(std::string_view name, Variant value) const;
    void let(std::string_view name, std::initializer_list<Variant> index, Variant value) const;
    // Set obj.Name = value / Set obj.Name(index...) = value; raises 424 when value is no object.
    void set(std::string_view name, Variant value) const;
    void set(std::string_view name, std::initializer_list<Variant> index, Variant value) const;
    // The default member: obj(key).
    Variant item(std::initializer_list<Variant> args) const;
    Variant item(Variant key) const { return item({std::move(key)}); }
    // The underlying invoke, for other kinds and argument spans.
    Variant invoke(std::string_view name, CallKind kind, std::span<Variant> args) const;

    const ObjectPtr& object() const noexcept { return obj_; }
    Object* operator->() const noexcept { return obj_.get(); }
    bool isNothing() const noexcept { return !obj_; }
    explicit operator bool() const noexcept { return static_cast<bool>(obj_); }
    // The reference as a Variant (Object, or Nothing).
    Variant variant() const { return Variant(obj_); }
    operator Variant() const { return Variant(obj_); }

  private:
    Object& target() const;
    ObjectPtr obj_;
};

// Members may take and return Dispatch (an object or Nothing).
template <>
struct VariantTraits<Dispatch> {
    static Dispatch from(const Variant& v) { return Dispatch(v.toObject()); }
    static Variant to(const Dispatch& d) { return d.variant(); }
};

}  // namespace kx::automation
