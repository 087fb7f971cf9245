#pragma once
// A single value as a database driver hands it over: Null, a 64-bit integer, a double, UTF-8 text
// or bytes. Drivers know nothing of automation Variants; the ADO layer maps these by the column's
// ADO type. Dates travel as text in the stored form "YYYY-MM-DD HH:MM:SS" (see StoredDate.h).
#include <cstdint>
#include <string>
#include <string_view>

namespace kx::db {

class Value {
  public:
    enum class Type : uint8_t { Null, Integer, Real, Text, Blob };

    Value() = default;
    Value(int64_t v) : type_(Type::Integer), int_(v) {}
    Value(int v) : type_(Type::Integer), int_(v) {}
    Value(double v) : type_(Type::Real), real_(v) {}
    static Value null() { return {}; }
    static Value text(std::string s) { return Value(Type::Text, std::move(s)); }
    static Value blob(std::string bytes) { return Value(Type::Blob, std::move(bytes)); }
    // Text or bytes the value borrows instead of copying: whoever makes it keeps them alive and
    // unchanged for as long as the value (or a copy of it, which borrows the same bytes) is used.
    // For binding values that live elsewhere anyway.
    static Value textView(std::string_view s) noexcept { return Value(Type::Text, s); }
    static Value blobView(std::string_view bytes) noexcept { return Value(Type::Blob, bytes); }

    Type type() const noexcept { return type_; }
    bool isNull() const noexcept { return type_ == Type::Null; }
    // Unchecked accessors: read the member of the value's own type.
    int64_t asInteger() const noexcept { return int_; }
    double asReal() const noexcept { return real_; }
    // Text (UTF-8) or the bytes of a blob.
    std::string_view bytes() const noexcept {
        return borrowed_ ? std::string_view(view_, viewSize_) : std::string_view(bytes_);
    }

    bool operator==(const Value& o) const;

  private:
    Value(Type t, std::string s) : type_(t), bytes_(std::move(s)) {}
    Value(Type t, std::string_view s) noexcept : type_(t), borrowed_(true), view_(s.data()), viewSize_(s.size()) {}
    Type type_ = Type::Null;
    bool borrowed_ = false;
    union {
        int64_t int_ = 0;
        double real_;
        const char* view_;
    };
    size_t viewSize_ = 0;
    std::string bytes_;
};

// For test output and logs: Null, 12, 1.5, 'text', 0x0A0B.
std::string toDisplayText(const Value& v);

}  // namespace kx::db
