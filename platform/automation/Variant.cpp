#include "platform/automation/Variant.h"

#include <atomic>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ostream>

#include "platform/base/AutomationError.h"
#include "platform/base/DateSerial.h"
#include "platform/text/DateText.h"
#include "platform/text/Regional.h"
#include "platform/text/Unicode.h"

namespace kx::automation {

namespace detail {
struct ArrayRep {
    std::atomic<long> refs{1};
    Array value;
    explicit ArrayRep(Array a) : value(std::move(a)) {}
};
}  // namespace detail

namespace {

// Texts are often made and dropped one after the other (a field read per row of a walk). Each
// thread keeps a few holders of dropped texts, with their buffers, for the next texts to reuse
// instead of two allocations each. Only small buffers are kept. Address checking builds skip it,
// so that a text used after its release is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolTexts = false;
#else
constexpr bool kPoolTexts = true;
#endif

// Trivially made and ended, so that a thread reaches its pool in a few instructions (no guard of
// a first use); the holders it keeps are deleted at the thread's end by a StringPoolCleanup, made
// when the first one is kept.
struct StringPool {
    static constexpr uint32_t kSlots = 16;
    static constexpr size_t kLargestKept = 256;
    detail::StringRep* slots[kSlots];
    uint32_t count;
    // How many may be kept: kSlots while the clean-up at the thread's end is in place, 0 before it
    // is and once the thread is ending (asked with the count in one comparison).
    uint32_t room;
    bool gone;  // the thread is ending: nothing more is kept
};
thread_local StringPool stringPool;

struct StringPoolCleanup {
    bool made = false;
    ~StringPoolCleanup() {
        StringPool& pool = stringPool;
        pool.gone = true;
        pool.room = 0;
        while (pool.count) delete pool.slots[--pool.count];
    }
};
thread_local StringPoolCleanup stringPoolCleanup;

// This thread's pool. The address is looked up once per call: the compiler would otherwise look it
// up again (a call into the loader's TLS resolver) at each use.
StringPool& threadPool() noexcept {
    StringPool* pool = &stringPool;
    asm("" : "+r"(pool));
    return *pool;
}

detail::StringRep* takeRep() {
    StringPool& pool = threadPool();
    if (!kPoolTexts || !pool.count) return nullptr;
    detail::StringRep* rep = pool.slots[--pool.count];
    if (!rep) __builtin_unreachable();  // only holders are kept: a caller need not ask
    rep->refs.store(1, std::memory_order_relaxed);
    return rep;
}

// The rarer ends of texts and arrays, out of line so that dropping a pooled text stays short.
[[gnu::noinline]] void deleteRep(detail::StringRep* rep) noexcept {
    delete rep;
}
[[gnu::noinline]] void deleteRep(detail::ArrayRep* rep) noexcept {
    delete rep;
}
// (The text is taken by reference: a caller then keeps no text of its own to end.)
[[gnu::noinline]] detail::StringRep* newRep(std::string&& s) {
    return new detail::StringRep(std::move(s));
}
[[gnu::noinline]] detail::StringRep* newRep(std::string_view s) {
    return new detail::StringRep(std::string(s));
}

bool keepable(const detail::StringRep* rep) noexcept {
    return kPoolTexts && rep->value.capacity() <= StringPool::kLargestKept;
}

// dropRep when the pool has no room: full, ending, or not yet in use (the first holder a thread
// keeps puts its clean-up in place). Out of line, as it is rare.
[[gnu::noinline]] void dropRepWithoutRoom(StringPool& pool, detail::StringRep* rep) noexcept {
    if (pool.room == 0 && !pool.gone && keepable(rep)) {
        pool.room = StringPool::kSlots;
        stringPoolCleanup.made = true;
        pool.slots[pool.count++] = rep;
        return;
    }
    delete rep;
}

void dropRep(detail::StringRep* rep) {
    StringPool& pool = threadPool();
    if (pool.count < pool.room) {
        if (!keepable(rep)) return deleteRep(rep);
        pool.slots[pool.count++] = rep;
        return;
    }
    dropRepWithoutRoom(pool, rep);
}

[[noreturn]] void raise(int32_t n) {
    throw AutomationError::runtime(n);
}

// Round half to even, as every BASIC integral conversion does.
double roundEven(double d) {
    return std::nearbyint(d);
}

template <class T>
T toIntegral(double d) {
    if (std::isnan(d)) raise(6);
    const double r = roundEven(d);
    if (r < static_cast<double>(std::numeric_limits<T>::min()) ||
        r > static_cast<double>(std::numeric_limits<T>::max()))
        raise(6);
    return static_cast<T>(r);
}

// Currency to an integral type: scaled / 10000 rounded half to even, exactly.
int64_t currencyToInt(int64_t scaled) {
    int64_t q = scaled / 10000, r = scaled % 10000;
    if (r < 0) r = -r;
    if (r > 5000 || (r == 5000 && (q % 2 != 0))) q += scaled < 0 ? -1 : 1;
    return q;
}

template <class T>
T currencyToIntegral(int64_t scaled) {
    const int64_t q = currencyToInt(scaled);
    if (q < std::numeric_limits<T>::min() || q > std::numeric_limits<T>::max()) raise(6);
    return static_cast<T>(q);
}

std::string currencyText(int64_t scaled) {
    const bool neg = scaled < 0;
    const uint64_t mag = neg ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    std::string out = (neg ? "-" : "") + std::to_string(mag / 10000);
    uint64_t frac = mag % 10000;
    if (frac) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04u", static_cast<unsigned>(frac));
        std::string f = buf;
        while (!f.empty() && f.back() == '0') f.pop_back();
        out += kx::text::regional().decimal + f;
    }
    return out;
}

// A text that is no number is a type mismatch (13); a number beyond the range of a Double
// ("1E400") an overflow (6), as the conversion of a number that large is.
double parseNumberOr13(const std::string& s) {
    bool beyondRange = false;
    auto v = kx::text::parseNumber(s, &beyondRange);
    if (beyondRange) raise(6);
    if (!v) raise(13);
    return *v;
}

}  // namespace

// --- Currency ---------------------------------------------------------------------------------

Currency Currency::fromDouble(double d) {
    if (!std::isfinite(d) || std::fabs(d) >= 922337203685477.5808) raise(6);
    // Below 1e11 two doubles are closer than 1e-4, so at most one number of four decimal places
    // reads back as d. When the product rounded to a whole number is that one, it is also what
    // the shortest decimal form below gives, so the text is not needed.
    if (std::fabs(d) < 1e11) {
        const double scaled = std::nearbyint(d * 10000.0);
        if (scaled / 10000.0 == d) return Currency{static_cast<int64_t>(scaled)};
    }
    // Round the shortest decimal form of d, not d * 10000: 1.00005 is meant as written, while the
    // binary product would be 10000.500000000002.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::fixed);
    const std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
    const size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view frac = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    __int128 scaled = 0;
    for (char c : whole) scaled = scaled * 10 + (c - '0');
    for (size_t i = 0; i < 4; ++i) scaled = scaled * 10 + (i < frac.size() ? frac[i] - '0' : 0);
    if (frac.size() > 4) {
        const int next = frac[4] - '0';
        const bool rest = frac.find_first_not_of('0', 5) != std::string_view::npos;
        if (next > 5 || (next == 5 && (rest || scaled % 2 != 0))) ++scaled;
    }
    if (d < 0) scaled = -scaled;
    if (scaled > INT64_MAX || scaled < INT64_MIN) raise(6);
    return Currency{static_cast<int64_t>(scaled)};
}

// --- construction and lifetime ----------------------------------------------------------------

Variant::Variant(long l) : Variant(static_cast<long long>(l)) {}
Variant::Variant(long long l) : type_(vbLong) {
    if (l < INT32_MIN || l > INT32_MAX) raise(6);
    u_.i64 = 0;
    u_.i32 = static_cast<int32_t>(l);
}
Variant::Variant(unsigned long l) : type_(vbLong) {
    if (l > static_cast<unsigned long>(INT32_MAX)) raise(6);
    u_.i64 = 0;
    u_.i32 = static_cast<int32_t>(l);
}
Variant::Variant(unsigned int l) : Variant(static_cast<unsigned long>(l)) {}

Variant::Variant(const char* s) : Variant(std::string(s ? s : "")) {}
Variant::Variant(std::string_view s) : type_(vbString) {
    if (detail::StringRep* rep = takeRep()) {
        // Emptied and appended to: a text from outside never lies in the kept buffer, so the
        // checks assign() makes for that are spared.
        rep->value.clear();
        rep->value.append(s.data(), s.size());
        u_.str = rep;
    } else {
        u_.str = newRep(s);
    }
}
Variant::Variant(const std::string& s) : Variant(std::string_view(s)) {}
Variant::Variant(std::string&& s) : type_(vbString) {
    if (detail::StringRep* rep = takeRep()) {
        rep->value = std::move(s);
        u_.str = rep;
    } else {
        u_.str = newRep(std::move(s));
    }
}

Variant::Variant(const ObjectPtr& o) noexcept : type_(vbObject) {
    u_.obj = o.get();
    if (u_.obj) u_.obj->addRef();
}
Variant::Variant(ObjectPtr&& o) noexcept : type_(vbObject) {
    u_.obj = o.detach();
}

Variant::Variant(Array a) : type_(vbArray) {
    u_.arr = new detail::ArrayRep(std::move(a));
}
Variant::Variant(std::vector<uint8_t> bytes) : Variant(Array::bytes(std::move(bytes))) {}

void Variant::retain() const noexcept {
    switch (type_) {
        case vbString:
            u_.str->refs.fetch_add(1, std::memory_order_relaxed);
            break;
        case vbObject:
            if (u_.obj) u_.obj->addRef();
            break;
        case vbArray:
            u_.arr->refs.fetch_add(1, std::memory_order_relaxed);
            break;
        default:
            break;
    }
}

void Variant::release() noexcept {
    if (type_ == vbString) {
        // The sole holder of a text cannot race with another one (nobody else can copy it), so
        // it lets the text go without the atomic update; the common case of a text read and
        // dropped. Emptied first, so the drop is the last thing done (a call at the end).
        detail::StringRep* rep = u_.str;
        type_ = vbEmpty;
        u_.i64 = 0;
        if (rep->refs.load(std::memory_order_acquire) == 1 || rep->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            dropRep(rep);
        return;
    }
    // Likewise emptied first, and the object or array let go last.
    const VarType t = type_;
    const Payload held = u_;
    type_ = vbEmpty;
    u_.i64 = 0;
    switch (t) {
        case vbObject:
            if (held.obj) held.obj->release();
            break;
        case vbArray:
            if (held.arr->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) deleteRep(held.arr);
            break;
        default:
            break;
    }
}

Variant& Variant::operator=(const Variant& o) noexcept {
    Variant tmp(o);
    swap(tmp);
    return *this;
}

Variant& Variant::operator=(Variant&& o) noexcept {
    Variant tmp(std::move(o));
    swap(tmp);
    return *this;
}

// --- type information -------------------------------------------------------------------------

int Variant::varType() const noexcept {
    if (type_ == vbArray) return vbArray + u_.arr->value.elementType();
    return type_;
}

namespace {
const char* scalarTypeName(VarType t) {
    switch (t) {
        case vbEmpty:
            return "Empty";
        case vbNull:
            return "Null";
        case vbInteger:
            return "Integer";
        case vbLong:
            return "Long";
        case vbSingle:
            return "Single";
        case vbDouble:
            return "Double";
        case vbCurrency:
            return "Currency";
        case vbDate:
            return "Date";
        case vbString:
            return "String";
        case vbObject:
            return "Object";
        case vbError:
            return "Error";
        case vbBoolean:
            return "Boolean";
        case vbVariant:
            return "Variant";
        case vbByte:
            return "Byte";
        default:
            return "Unknown";
    }
}
}  // namespace

std::string Variant::typeName() const {
    if (type_ == vbArray) return std::string(scalarTypeName(u_.arr->value.elementType())) + "()";
    if (type_ == vbObject) return u_.obj ? u_.obj->typeName() : "Nothing";
    return scalarTypeName(type_);
}

bool Variant::isNumericType() const noexcept {
    switch (type_) {
        case vbInteger:
        case vbLong:
        case vbSingle:
        case vbDouble:
        case vbCurrency:
        case vbByte:
        case vbBoolean:
        case vbDate:
            return true;
        default:
            return false;
    }
}

void Variant::mismatch() const {
    raise(13);
}

void Variant::checkNull() const {
    if (type_ == vbNull) raise(94);
}

Object* Variant::objectRaw() const {
    if (type_ != vbObject) mismatch();
    return u_.obj;
}

const Array& Variant::arrayRef() const {
    if (type_ != vbArray) mismatch();
    return u_.arr->value;
}

Array& Variant::arrayMut() {
    if (type_ != vbArray) mismatch();
    if (u_.arr->refs.load(std::memory_order_acquire) != 1) {
        auto* copy = new detail::ArrayRep(u_.arr->value);
        release();
        type_ = vbArray;
        u_.arr = copy;
    }
    return u_.arr->value;
}

int32_t Variant::errorCode() const {
    if (type_ != vbError) mismatch();
    return u_.i32;
}

Variant Variant::resolved() const {
    if (type_ != vbObject) return *this;
    if (!u_.obj) raise(91);
    Variant v = u_.obj->invoke(std::string_view(), CallKind::Get | CallKind::Method, {});
    if (v.type_ == vbObject) mismatch();  // a default member that gives another object: no value
    return v;
}

// --- conversions ------------------------------------------------------------------------------

std::string Variant::toString() const {
    switch (type_) {
        case vbEmpty:
            return {};
        case vbNull:
            raise(94);
        case vbString:
            return u_.str->value;
        case vbInteger:
            return std::to_string(u_.i16);
        case vbLong:
            return std::to_string(u_.i32);
        case vbByte:
            return std::to_string(u_.u8);
        case vbBoolean:
            return u_.b ? kx::text::regional().trueText : kx::text::regional().falseText;
        case vbSingle:
            return kx::text::formatSingle(u_.f);
        case vbDouble:
            return kx::text::formatNumber(u_.d);
        case vbCurrency:
            return currencyText(u_.i64);
        case vbDate:
            return kx::text::formatGeneralDate(u_.d);
        case vbError:
            return "Error " + std::to_string(u_.i32);
        case vbObject:
            return resolved().toString();
        default:
            mismatch();
    }
}

bool Variant::convertToBool() const {
    switch (type_) {
        case vbEmpty:
            return false;
        case vbNull:
            raise(94);
        case vbBoolean:
            return u_.b;
        case vbString: {
            const std::string& s = u_.str->value;
            const auto& r = kx::text::regional();
            if (kx::text::equalsNoCase(s, "True") || kx::text::equalsNoCase(s, r.trueText)) return true;
            if (kx::text::equalsNoCase(s, "False") || kx::text::equalsNoCase(s, r.falseText)) return false;
            return parseNumberOr13(s) != 0;
        }
        case vbObject:
            return resolved().toBool();
        default:
            return numericValue() != 0;
    }
}

uint8_t Variant::toByte() const {
    switch (type_) {
        case vbEmpty:
            return 0;
        case vbNull:
            raise(94);
        case vbByte:
            return u_.u8;
        case vbCurrency:
            return currencyToIntegral<uint8_t>(u_.i64);
        case vbString:
            return toIntegral<uint8_t>(parseNumberOr13(u_.str->value));
        case vbObject:
            return resolved().toByte();
        default:
            return toIntegral<uint8_t>(numericValue());
    }
}

int16_t Variant::convertToInteger() const {
    switch (type_) {
        case vbEmpty:
            return 0;
        case vbNull:
            raise(94);
        case vbInteger:
            return u_.i16;
        case vbBoolean:
            return u_.b ? -1 : 0;
        case vbByte:
            return u_.u8;
        case vbCurrency:
            return currencyToIntegral<int16_t>(u_.i64);
        case vbString:
            return toIntegral<int16_t>(parseNumberOr13(u_.str->value));
        case vbObject:
            return resolved().toInteger();
        default:
            return toIntegral<int16_t>(numericValue());
    }
}

int32_t Variant::convertToLong() const {
    switch (type_) {
        case vbEmpty:
            return 0;
        case vbNull:
            raise(94);
        case vbLong:
            return u_.i32;
        case vbInteger:
            return u_.i16;
        case vbBoolean:
            return u_.b ? -1 : 0;
        case vbByte:
            return u_.u8;
        case vbCurrency:
            return currencyToIntegral<int32_t>(u_.i64);
        case vbString:
            return toIntegral<int32_t>(parseNumberOr13(u_.str->value));
        case vbObject:
            return resolved().toLong();
        default:
            return toIntegral<int32_t>(numericValue());
    }
}

float Variant::toSingle() const {
    double d;
    switch (type_) {
        case vbEmpty:
            return 0;
        case vbNull:
            raise(94);
        case vbSingle:
            return u_.f;
        case vbString:
            d = parseNumberOr13(u_.str->value);
            break;
        case vbObject:
            return resolved().toSingle();
        default:
            d = numericValue();
            break;
    }
    if (std::isfinite(d) && std::fabs(d) > FLT_MAX) raise(6);
    return static_cast<float>(d);
}

double Variant::convertToDouble() const {
    switch (type_) {
        case vbEmpty:
            return 0;
        case vbNull:
            raise(94);
        case vbDouble:
            return u_.d;
        case vbString:
            return parseNumberOr13(u_.str->value);
        case vbObject:
            return resolved().toDouble();
        default:
            return numericValue();
    }
}

Currency Variant::toCurrency() const {
    switch (type_) {
        case vbEmpty:
            return {};
        case vbNull:
            raise(94);
        case vbCurrency:
            return Currency{u_.i64};
        case vbInteger:
            return Currency{int64_t{u_.i16} * 10000};
        case vbLong:
            return Currency{int64_t{u_.i32} * 10000};
        case vbByte:
            return Currency{int64_t{u_.u8} * 10000};
        case vbBoolean:
            return Currency{u_.b ? -10000 : 0};
        case vbString:
            return Currency::fromDouble(parseNumberOr13(u_.str->value));
        case vbObject:
            return resolved().toCurrency();
        default:
            return Currency::fromDouble(numericValue());
    }
}

double Variant::toDate() const {
    double d;
    switch (type_) {
        case vbEmpty:
            return 0;
        case vbNull:
            raise(94);
        case vbDate:
            return u_.d;
        case vbString: {
            auto parsed = kx::text::parseDate(u_.str->value);
            if (!parsed) mismatch();
            return *parsed;
        }
        case vbObject:
            return resolved().toDate();
        default:
            d = numericValue();
            break;
    }
    if (!(d >= kMinDate && d < kMaxDate + 1.0 / 86400.0)) raise(6);
    return d;
}

ObjectPtr Variant::toObject() const {
    if (type_ != vbObject) raise(424);
    return ObjectPtr(u_.obj);
}

std::vector<uint8_t> Variant::toBytes() const {
    switch (type_) {
        case vbNull:
            raise(94);
        case vbEmpty:
            return {};
        case vbString:
            return std::vector<uint8_t>(u_.str->value.begin(), u_.str->value.end());
        case vbArray:
            if (u_.arr->value.elementType() == vbByte) return u_.arr->value.byteData();
            mismatch();
        default:
            mismatch();
    }
}

bool operator==(const Variant& a, const Variant& b) {
    if (a.type_ != b.type_) return false;
    switch (a.type_) {
        case vbEmpty:
        case vbNull:
            return true;
        case vbString:
            return a.u_.str->value == b.u_.str->value;
        case vbObject:
            return a.u_.obj == b.u_.obj;
        case vbArray:
            return a.u_.arr->value == b.u_.arr->value;
        case vbBoolean:
            return a.u_.b == b.u_.b;
        case vbInteger:
            return a.u_.i16 == b.u_.i16;
        case vbLong:
        case vbError:
            return a.u_.i32 == b.u_.i32;
        case vbByte:
            return a.u_.u8 == b.u_.u8;
        case vbSingle:
            return a.u_.f == b.u_.f;
        case vbDouble:
        case vbDate:
            return a.u_.d == b.u_.d;
        case vbCurrency:
            return a.u_.i64 == b.u_.i64;
        default:
            return false;
    }
}

std::ostream& operator<<(std::ostream& out, const Variant& v) {
    switch (v.type()) {
        case vbEmpty:
        case vbNull:
            return out << v.typeName();
        case vbString:
            return out << "String(\"" << v.stringRef() << "\")";
        case vbObject:
            return out << v.typeName();
        case vbError:
            return out << "Error(" << v.errorCode() << ")";
        case vbArray: {
            const Array& a = v.arrayRef();
            out << v.typeName() << "[" << a.lbound() << ".." << a.ubound();
            if (a.dims() == 2) out << ", " << a.lbound(2) << ".." << a.ubound(2);
            return out << "]";
        }
        default:
            break;
    }
    try {
        return out << v.typeName() << "(" << v.toString() << ")";
    } catch (...) {
        return out << v.typeName() << "(?)";
    }
}

// --- Array ------------------------------------------------------------------------------------

namespace {
Variant initialElement(VarType element) {
    switch (element) {
        case vbString:
            return Variant(std::string());
        case vbVariant:
            return Variant();
        case vbObject:
            return Variant::nothing();
        case vbBoolean:
            return Variant(false);
        case vbInteger:
            return Variant(int16_t{0});
        case vbLong:
            return Variant(int32_t{0});
        case vbSingle:
            return Variant(0.0f);
        case vbDouble:
            return Variant(0.0);
        case vbCurrency:
            return Variant(Currency{});
        case vbDate:
            return Variant::date(0);
        default:
            raise(13);
    }
}
}  // namespace

Array Array::vector(VarType element, int32_t lbound, int32_t count) {
    if (count < 0) raise(9);
    Array a;
    a.element_ = element;
    a.dims_ = 1;
    a.lb_[0] = lbound;
    a.n_[0] = count;
    if (element == vbByte)
        a.bytes_.assign(static_cast<size_t>(count), 0);
    else
        a.items_.assign(static_cast<size_t>(count), initialElement(element));
    return a;
}

Array Array::matrix(VarType element, int32_t lb1, int32_t n1, int32_t lb2, int32_t n2) {
    if (n1 < 0 || n2 < 0) raise(9);
    Array a;
    a.element_ = element;
    a.dims_ = 2;
    a.lb_[0] = lb1;
    a.n_[0] = n1;
    a.lb_[1] = lb2;
    a.n_[1] = n2;
    const size_t total = static_cast<size_t>(n1) * static_cast<size_t>(n2);
    if (element == vbByte)
        a.bytes_.assign(total, 0);
    else
        a.items_.assign(total, initialElement(element));
    return a;
}

Array Array::bytes(std::vector<uint8_t> data, int32_t lbound) {
    Array a;
    a.element_ = vbByte;
    a.lb_[0] = lbound;
    a.n_[0] = static_cast<int32_t>(data.size());
    a.bytes_ = std::move(data);
    return a;
}

Array Array::of(std::vector<Variant> values, int32_t lbound) {
    Array a;
    a.element_ = vbVariant;
    a.lb_[0] = lbound;
    a.n_[0] = static_cast<int32_t>(values.size());
    a.items_ = std::move(values);
    return a;
}

int32_t Array::lbound(int dim) const {
    if (dim < 1 || dim > dims_) raise(9);
    return lb_[dim - 1];
}
int32_t Array::ubound(int dim) const {
    if (dim < 1 || dim > dims_) raise(9);
    return lb_[dim - 1] + n_[dim - 1] - 1;
}
int32_t Array::count(int dim) const {
    if (dim < 1 || dim > dims_) raise(9);
    return n_[dim - 1];
}

size_t Array::offset(int32_t i) const {
    if (dims_ != 1) raise(9);
    const int64_t k = int64_t{i} - lb_[0];
    if (k < 0 || k >= n_[0]) raise(9);
    return static_cast<size_t>(k);
}

size_t Array::offset(int32_t i, int32_t j) const {
    if (dims_ != 2) raise(9);
    const int64_t k1 = int64_t{i} - lb_[0], k2 = int64_t{j} - lb_[1];
    if (k1 < 0 || k1 >= n_[0] || k2 < 0 || k2 >= n_[1]) raise(9);
    return static_cast<size_t>(k1 + k2 * n_[0]);
}

Variant Array::coerce(Variant v) const {
    switch (element_) {
        case vbVariant:
            return v;
        case vbString:
            return Variant(v.toString());
        case vbObject:
            return Variant(v.toObject());
        case vbBoolean:
            return Variant(v.toBool());
        case vbInteger:
            return Variant(v.toInteger());
        case vbLong:
            return Variant(v.toLong());
        case vbSingle:
            return Variant(v.toSingle());
        case vbDouble:
            return Variant(v.toDouble());
        case vbCurrency:
            return Variant(v.toCurrency());
        case vbDate:
            return Variant::date(v.toDate());
        default:
            raise(13);
    }
}

Variant Array::get(int32_t i) const {
    const size_t k = offset(i);
    return element_ == vbByte ? Variant(bytes_[k]) : items_[k];
}
Variant Array::get(int32_t i, int32_t j) const {
    const size_t k = offset(i, j);
    return element_ == vbByte ? Variant(bytes_[k]) : items_[k];
}
void Array::set(int32_t i, Variant v) {
    const size_t k = offset(i);
    if (element_ == vbByte)
        bytes_[k] = v.toByte();
    else
        items_[k] = coerce(std::move(v));
}
void Array::set(int32_t i, int32_t j, Variant v) {
    const size_t k = offset(i, j);
    if (element_ == vbByte)
        bytes_[k] = v.toByte();
    else
        items_[k] = coerce(std::move(v));
}
Variant& Array::at(int32_t i) {
    if (element_ != vbVariant) raise(13);
    return items_[offset(i)];
}
Variant& Array::at(int32_t i, int32_t j) {
    if (element_ != vbVariant) raise(13);
    return items_[offset(i, j)];
}

void Array::redimPreserve(int32_t newUbound) {
    const int d = dims_ - 1;
    const int64_t n = int64_t{newUbound} - lb_[d] + 1;
    if (n < 0 || n > INT32_MAX) raise(9);
    const size_t total = static_cast<size_t>(n) * (dims_ == 2 ? static_cast<size_t>(n_[0]) : 1u);
    // The last dimension varies slowest, so its elements stay in place when it grows or shrinks.
    if (element_ == vbByte)
        bytes_.resize(total, 0);
    else
        items_.resize(total, initialElement(element_));
    n_[d] = static_cast<int32_t>(n);
}

bool operator==(const Array& a, const Array& b) {
    return a.element_ == b.element_ && a.dims_ == b.dims_ && a.lb_[0] == b.lb_[0] && a.n_[0] == b.n_[0] &&
           (a.dims_ == 1 || (a.lb_[1] == b.lb_[1] && a.n_[1] == b.n_[1])) && a.items_ == b.items_ &&
           a.bytes_ == b.bytes_;
}

}  // namespace kx::automation
