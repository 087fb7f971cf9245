#pragma once
// Variant: the value type of every automation call, every recordset field and every late-bound
// argument. 16 bytes: a type tag and one 8-byte payload. Strings, arrays and objects are held by
// reference-counted pointers, so copying a Variant never copies text or array contents (arrays are
// copied on the first write to a shared one, which gives BASIC's value semantics for arrays).
//
// Conversions follow the BASIC rules (see also Conversions.h for the BASIC-named functions):
//   - Empty converts to 0, "", False and the date 0; Null into any typed conversion raises 94.
//   - Integral conversions round half to even and raise 6 (overflow) outside the target range.
//   - Text is read and written under the regional settings of platform/text (German by default).
//   - An object converts through its default member (a Field to its Value); Nothing raises 91.
//   - Anything else that does not fit raises 13 (type mismatch).
#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kx::automation {

class Object;
template <class T>
class Ptr;
using ObjectPtr = Ptr<Object>;
class Array;
class Variant;

// VarType numbers. An array reports vbArray + its element type (a byte array is 8209).
enum VarType : uint16_t {
    vbEmpty = 0,
    vbNull = 1,
    vbInteger = 2,
    vbLong = 3,
    vbSingle = 4,
    vbDouble = 5,
    vbCurrency = 6,
    vbDate = 7,
    vbString = 8,
    vbObject = 9,
    vbError = 10,
    vbBoolean = 11,
    vbVariant = 12,
    vbByte = 17,
    vbArray = 8192,
};

// The error code an omitted optional argument carries (DISP_E_PARAMNOTFOUND).
constexpr int32_t kMissingArgument = static_cast<int32_t>(0x80020004u);

// Currency: a 64-bit integer scaled by 10 000 (four decimal places, no binary rounding).
struct Currency {
    int64_t scaled = 0;

    static constexpr Currency fromScaled(int64_t s) { return Currency{s}; }
    // Rounds half to even to four places; raises 6 outside the currency range.
    static Currency fromDouble(double d);
    double toDouble() const { return static_cast<double>(scaled) / 10000.0; }
    friend constexpr bool operator==(Currency a, Currency b) { return a.scaled == b.scaled; }
};

// Date: an automation date (days since 1899-12-30, time of day as the fraction).
struct Date {
    double serial = 0;
    friend constexpr bool operator==(Date a, Date b) { return a.serial == b.serial; }
};

namespace detail {
// The shared holder of a String Variant's text.
struct StringRep {
    std::atomic<long> refs{1};
    std::string value;
    explicit StringRep(std::string s) : value(std::move(s)) {}
};
struct ArrayRep;
}  // namespace detail

class Variant {
  public:
    // Empty.
    Variant() noexcept : type_(vbEmpty) { u_.i64 = 0; }
    Variant(bool b) noexcept : type_(vbBoolean) { u_.i64 = 0, u_.b = b; }
    Variant(int16_t i) noexcept : type_(vbInteger) { u_.i64 = 0, u_.i16 = i; }
    Variant(int32_t l) noexcept : type_(vbLong) { u_.i64 = 0, u_.i32 = l; }
    // A 64-bit integer becomes a Long; raises 6 when it does not fit.
    Variant(long l);
    Variant(long long l);
    Variant(unsigned long l);
    Variant(unsigned int l);
    Variant(uint8_t b) noexcept : type_(vbByte) { u_.i64 = 0, u_.u8 = b; }
    Variant(float f) noexcept : type_(vbSingle) { u_.i64 = 0, u_.f = f; }
    Variant(double d) noexcept : type_(vbDouble) { u_.d = d; }
    Variant(Currency c) noexcept : type_(vbCurrency) { u_.i64 = c.scaled; }
    Variant(Date d) noexcept : type_(vbDate) { u_.d = d.serial; }
    Variant(const char* s);
    Variant(std::string_view s);
    Variant(const std::string& s);
    Variant(std::string&& s);
    // An object reference; a null pointer is Nothing.
    Variant(const ObjectPtr& o) noexcept;
    Variant(ObjectPtr&& o) noexcept;
    template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
    Variant(const Ptr<T>& o) noexcept;
    // Nothing.
    Variant(std::nullptr_t) noexcept : type_(vbObject) { u_.obj = nullptr; }
    Variant(Array a);
    // A byte array with lower bound 0.
    Variant(std::vector<uint8_t> bytes);
    // Plain char would silently become a Byte or a number, and any other pointer a Boolean; say
    // what is meant instead (a Ptr for objects).
    Variant(char) = delete;
    template <class T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char>) Variant(T*)
    = delete;

    static Variant null() noexcept { return Variant(vbNull); }
    static Variant nothing() noexcept { return Variant(nullptr); }
    // The marker of an omitted optional argument (an Error value, IsMissing is True).
    static Variant missing() noexcept { return error(kMissingArgument); }
    static Variant error(int32_t code) noexcept {
        Variant v(vbError);
        v.u_.i32 = code;
        return v;
    }
    static Variant date(double serial) noexcept { return Variant(Date{serial}); }
    static Variant currency(int64_t scaled) noexcept { return Variant(Currency{scaled}); }

    Variant(const Variant& o) noexcept : type_(o.type_), u_(o.u_) {
        if (counted()) retain();
    }
    Variant(Variant&& o) noexcept : type_(o.type_), u_(o.u_) {
        o.type_ = vbEmpty;
        o.u_.i64 = 0;
    }
    Variant& operator=(const Variant& o) noexcept;
    Variant& operator=(Variant&& o) noexcept;
    ~Variant() {
        if (counted()) release();
    }

    // --- what it holds -------------------------------------------------------------------------
    // The scalar type; vbArray for every array (see varType for the full number).
    VarType type() const noexcept { return type_; }
    // VarType() as BASIC reports it: arrays are vbArray + element type.
    int varType() const noexcept;
    // TypeName(): "Empty", "Null", "Integer", ..., "String()" for arrays, the class name of an
    // object, "Nothing" for Nothing.
    std::string typeName() const;

    bool isEmpty() const noexcept { return type_ == vbEmpty; }
    bool isNull() const noexcept { return type_ == vbNull; }
    bool isString() const noexcept { return type_ == vbString; }
    bool isObject() const noexcept { return type_ == vbObject; }
    bool isNothing() const noexcept { return type_ == vbObject && u_.obj == nullptr; }
    bool isArray() const noexcept { return type_ == vbArray; }
    bool isError() const noexcept { return type_ == vbError; }
    bool isMissing() const noexcept { return type_ == vbError && u_.i32 == kMissingArgument; }
    // Integer, Long, Single, Double, Currency, Byte, Boolean or Date.
    bool isNumericType() const noexcept;

    // --- direct access without conversion (raise 13 on another type) ----------------------------
    const std::string& stringRef() const {
        if (type_ != vbString) mismatch();
        return u_.str->value;
    }
    // The object (null for Nothing); raises 13 when not an object.
    Object* objectRaw() const;
    const Array& arrayRef() const;
    // The array for writing; makes a private copy first when it is shared.
    Array& arrayMut();
    int32_t errorCode() const;

    // --- BASIC conversions ------------------------------------------------------------------
    // (The common case, a value already of the target type, is answered inline.)
    std::string toString() const;                                                           // CStr
    bool toBool() const { return type_ == vbBoolean ? u_.b : convertToBool(); }             // CBool
    uint8_t toByte() const;                                                                 // CByte
    int16_t toInteger() const { return type_ == vbInteger ? u_.i16 : convertToInteger(); }  // CInt
    int32_t toLong() const { return type_ == vbLong ? u_.i32 : convertToLong(); }           // CLng
    float toSingle() const;                                                                 // CSng
    // CDbl: a number type answered inline, the rest by convertToDouble.
    double toDouble() const { return isNumber() ? numericValue() : convertToDouble(); }
    Currency toCurrency() const;                                                            // CCur
    double toDate() const;  // CDate, as a serial
    // An object or Nothing; raises 424 for anything else.
    ObjectPtr toObject() const;
    // A byte array's bytes; a String gives its UTF-8 bytes. Raises 13 otherwise.
    std::vector<uint8_t> toBytes() const;

    // The value itself, or the default member's value of an object (raises 91 for Nothing).
    Variant resolved() const;

    // Strict identity of type and value, for C++ code and tests (Long 1 != Integer 1, Null ==
    // Null, objects by reference, arrays element by element). For BASIC's "=" use compare().
    friend bool operator==(const Variant& a, const Variant& b);

    void swap(Variant& o) noexcept {
        std::swap(type_, o.type_);
        std::swap(u_, o.u_);
    }

    // Raw payload accessors for code that has already checked type() (no conversion, no check).
    bool rawBool() const noexcept { return u_.b; }
    int16_t rawInteger() const noexcept { return u_.i16; }
    int32_t rawLong() const noexcept { return u_.i32; }
    uint8_t rawByte() const noexcept { return u_.u8; }
    float rawSingle() const noexcept { return u_.f; }
    double rawDouble() const noexcept { return u_.d; }  // Double and Date
    int64_t rawCurrency() const noexcept { return u_.i64; }

  private:
    explicit Variant(VarType t) noexcept : type_(t) { u_.i64 = 0; }
    bool counted() const noexcept { return type_ == vbString || type_ == vbObject || type_ == vbArray; }
    void release() noexcept;
    void retain() const noexcept;
    bool convertToBool() const;
    int16_t convertToInteger() const;
    int32_t convertToLong() const;
    double convertToDouble() const;
    static constexpr uint32_t kNumberTypes = (1u << vbInteger) | (1u << vbLong) | (1u << vbSingle) |
                                             (1u << vbDouble) | (1u << vbCurrency) | (1u << vbDate) |
                                             (1u << vbBoolean) | (1u << vbByte);
    bool isNumber() const noexcept { return type_ < 32 && ((kNumberTypes >> type_) & 1u); }
    double numericValue() const {  // for numeric types only
        switch (type_) {
            case vbInteger:
                return u_.i16;
            case vbLong:
                return u_.i32;
            case vbSingle:
                return u_.f;
            case vbDouble:
            case vbDate:
                return u_.d;
            case vbCurrency:
                return static_cast<double>(u_.i64) / 10000.0;
            case vbByte:
                return u_.u8;
            case vbBoolean:
                return u_.b ? -1.0 : 0.0;
            default:
                mismatch();
        }
    }
    [[noreturn]] void mismatch() const;
    void checkNull() const;

    VarType type_;
    union Payload {
        bool b;
        int16_t i16;
        int32_t i32;
        uint8_t u8;
        float f;
        double d;
        int64_t i64;
        detail::StringRep* str;  // never null for vbString
        Object* obj;             // null is Nothing
        detail::ArrayRep* arr;   // never null for vbArray
    } u_;
};

static_assert(sizeof(Variant) == 16, "Variant must stay two words");

// A readable form for logs and test failures, never raising: TypeName and value, e.g.
// Long(5), String("a"), Null, Konto (an object), Variant()[0..2] (an array).
std::ostream& operator<<(std::ostream& out, const Variant& v);

// Arrays of one or two dimensions with any lower bounds. Elements are Variants, Strings (held as
// String Variants, converted on set) or Bytes (held packed). Two-dimensional arrays are stored
// with the first index varying fastest, as GetRows returns them (field, row).
class Array {
  public:
    Array() = default;
    // A one-dimensional array lbound..lbound+count-1. Elements start Empty, "" or 0.
    static Array vector(VarType element, int32_t lbound, int32_t count);
    // A two-dimensional array (lb1..lb1+n1-1, lb2..lb2+n2-1).
    static Array matrix(VarType element, int32_t lb1, int32_t n1, int32_t lb2, int32_t n2);
    static Array bytes(std::vector<uint8_t> data, int32_t lbound = 0);
    // A one-dimensional Variant array of the given values (lower bound 0, like Array()).
    static Array of(std::vector<Variant> values, int32_t lbound = 0);

    VarType elementType() const noexcept { return element_; }
    int dims() const noexcept { return dims_; }
    // LBound / UBound / element count of dimension 1 or 2; raise 9 for another dimension.
    int32_t lbound(int dim = 1) const;
    int32_t ubound(int dim = 1) const;
    int32_t count(int dim = 1) const;
    // Total element count.
    size_t size() const noexcept { return element_ == vbByte ? bytes_.size() : items_.size(); }

    // Read and write elements; raise 9 outside the bounds, convert to the element type on set.
    Variant get(int32_t i) const;
    Variant get(int32_t i, int32_t j) const;
    void set(int32_t i, Variant v);
    void set(int32_t i, int32_t j, Variant v);
    // Direct reference to an element of a Variant array (by-reference use); raises 13 for other
    // element types, 9 outside the bounds.
    Variant& at(int32_t i);
    Variant& at(int32_t i, int32_t j);

    // ReDim Preserve of the last dimension: the new upper bound keeps existing elements.
    void redimPreserve(int32_t newUbound);

    // The packed bytes of a byte array (empty for other arrays).
    const std::vector<uint8_t>& byteData() const noexcept { return bytes_; }
    std::vector<uint8_t>& byteData() noexcept { return bytes_; }
    // The elements of a Variant or String array in storage order.
    const std::vector<Variant>& items() const noexcept { return items_; }

    friend bool operator==(const Array& a, const Array& b);

  private:
    size_t offset(int32_t i) const;
    size_t offset(int32_t i, int32_t j) const;
    Variant coerce(Variant v) const;

    VarType element_ = vbVariant;
    int dims_ = 1;
    int32_t lb_[2] = {0, 0};
    int32_t n_[2] = {0, 1};
    std::vector<Variant> items_;
    std::vector<uint8_t> bytes_;
};

}  // namespace kx::automation

#include "platform/automation/Object.h"

namespace kx::automation {

template <class T, class>
Variant::Variant(const Ptr<T>& o) noexcept : Variant(ObjectPtr(o)) {}

}  // namespace kx::automation
