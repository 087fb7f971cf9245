#include "platform/db/Value.h"

#include <cstdio>

namespace kx::db {

bool Value::operator==(const Value& o) const {
    if (type_ != o.type_) return false;
    switch (type_) {
        case Type::Null:
            return true;
        case Type::Integer:
            return int_ == o.int_;
        case Type::Real:
            return real_ == o.real_;
        default:
            return bytes() == o.bytes();
    }
}

std::string toDisplayText(const Value& v) {
    switch (v.type()) {
        case Value::Type::Null:
            return "Null";
        case Value::Type::Integer:
            return std::to_string(v.asInteger());
        case Value::Type::Real: {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.15g", v.asReal());
            return buf;
        }
        case Value::Type::Text:
            return "'" + std::string(v.bytes()) + "'";
        case Value::Type::Blob: {
            static const char* hex = "0123456789ABCDEF";
            std::string s = "0x";
            for (unsigned char c : v.bytes()) {
                s += hex[c >> 4];
                s += hex[c & 15];
            }
            return s;
        }
    }
    return {};
}

}  // namespace kx::db
