#pragma once
// Object: the base of every automation class. Objects are reference counted (Ptr<T>), carry a
// member table (ClassInfo, see ClassInfo.h) and can be called late bound by member name through
// invoke(). Early-bound C++ callers call the C++ member functions directly; the member table binds
// the same functions, so both paths run the same code.
//
// Declaring a class:
//
//     class Calculator : public kx::automation::Object {
//     public:
//         int32_t Add(int32_t a, int32_t b);
//         void Twice(int32_t& value);                          // by reference: written back
//         std::string Greet(std::string name, std::string title); // title optional, see table
//         int32_t Count() const;
//         void setCount(int32_t n);
//         const kx::automation::ClassInfo& classInfo() const override;
//     };
//
//     // Calculator.cpp, the table in interface order:
//     const ClassInfo& Calculator::classInfo() const {
//         static const ClassInfo info("Calculator", {
//             method("Add", &Calculator::Add),
//             method("Twice", &Calculator::Twice),
//             method("Greet", &Calculator::Greet, {"Herr"}),  // defaults of the trailing parameters
//             propGet("Count", &Calculator::Count),
//             propLet("Count", &Calculator::setCount),
//         });
//         return info;
//     }
//
// Creating: auto calc = kx::automation::make<Calculator>(); (never new/delete).
// Calling late bound: Dispatch.h. Creating by ProgID: ClassRegistry.h. Exporting a library's
// creatable classes: ServerExports.h.
// Objects live on the thread that created them; the count itself is atomic so a reference may be
// dropped anywhere.
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/automation/Variant.h"

namespace kx::automation {

class ClassInfo;

// How a member is called. Flags, so a caller can ask for "method or property get" the way an
// expression like `x = obj.Name` does.
enum class CallKind : uint8_t {
    Method = 1,
    Get = 2,  // property get
    Let = 4,  // property let: the new value is the last argument
    Set = 8,  // property set (object reference): the new value is the last argument
};
constexpr CallKind operator|(CallKind a, CallKind b) {
    return static_cast<CallKind>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool any(CallKind a, CallKind b) {
    return (static_cast<uint8_t>(a) & static_cast<uint8_t>(b)) != 0;
}

// A member's number within its class (its position among the distinct names of the table); -1
// for an unknown name.
using DispId = int32_t;

namespace detail {
// Live objects of one loaded library. Each shared library has its own instance (hidden symbol),
// because an object counts against the library whose code constructed it: that library must stay
// loaded until the object is gone (DllCanUnloadNow).
struct ModuleCounter {
    std::atomic<long> objects{0};
};
[[gnu::visibility("hidden")]] inline ModuleCounter& thisModule() noexcept {
    static ModuleCounter counter;
    return counter;
}
}  // namespace detail

// Objects of this library (the one the calling code is compiled into) that are alive now.
[[gnu::visibility("hidden")]] inline long liveObjectsOfThisLibrary() noexcept {
    return detail::thisModule().objects.load();
}

class Object {
  public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    // The member table. Objects without a table of their own get an empty one named "Object".
    virtual const ClassInfo& classInfo() const;

    // Late-bound call by name (matched without regard to case, umlauts included). args are in
    // declaration order; by-reference parameters write their new value back into args. Trailing
    // optional arguments may be left out or passed as Variant::missing(). An empty name calls
    // the default member. Raises 438 for an unknown member or kind, 450 for a wrong argument
    // count, 449 for a missing required argument, and whatever the member raises.
    // Classes with dynamic members (a running host, a field collection) may override this; such
    // a class adds `using Object::invoke;` so the DispId overload stays visible.
    virtual Variant invoke(std::string_view name, CallKind kind, std::span<Variant> args);
    // The same by number (see ClassInfo::dispId), for callers that repeat a call in a loop.
    virtual Variant invoke(DispId id, CallKind kind, std::span<Variant> args);

    // TypeName() of the object: the class name of its table.
    std::string typeName() const;

    // Reference counting, used by Ptr. A count that drops to 0 deletes the object.
    void addRef() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() const noexcept {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    long refCount() const noexcept { return refs_.load(std::memory_order_relaxed); }

  protected:
    // The default argument is evaluated where the derived class is constructed, so the object
    // counts against the library that holds the derived class's code.
    explicit Object(detail::ModuleCounter& module = detail::thisModule()) noexcept;

  private:
    mutable std::atomic<long> refs_{0};
    detail::ModuleCounter* module_;
};

// Intrusive reference to an Object (or a class derived from it). Null is Nothing.
template <class T>
class Ptr {
  public:
    Ptr() noexcept = default;
    Ptr(std::nullptr_t) noexcept {}
    explicit Ptr(T* p) noexcept : p_(p) {
        if (p_) p_->addRef();
    }
    Ptr(const Ptr& o) noexcept : Ptr(o.p_) {}
    Ptr(Ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ptr(const Ptr<U>& o) noexcept : Ptr(static_cast<T*>(o.get())) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ptr(Ptr<U>&& o) noexcept : p_(o.detach()) {}
    ~Ptr() {
        if (p_) p_->release();
    }
    Ptr& operator=(Ptr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // Gives up the reference without releasing it.
    T* detach() noexcept { return std::exchange(p_, nullptr); }
    void reset() noexcept { Ptr().swap(*this); }
    void swap(Ptr& o) noexcept { std::swap(p_, o.p_); }

    friend bool operator==(const Ptr& a, const Ptr& b) noexcept { return a.p_ == b.p_; }
    friend bool operator==(const Ptr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

  private:
    T* p_ = nullptr;
};

// Creates a reference-counted object.
template <class T, class... A>
Ptr<T> make(A&&... args) {
    return Ptr<T>(new T(std::forward<A>(args)...));
}

// A checked down-cast of an object reference (null when the object is not a T).
template <class T>
Ptr<T> objectCast(const ObjectPtr& o) {
    return Ptr<T>(dynamic_cast<T*>(o.get()));
}

}  // namespace kx::automation
