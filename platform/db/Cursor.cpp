#include "platform/db/Cursor.h"

#include <string>

namespace kx::db {

Value Cursor::value(int column) const {
    switch (type(column)) {
        case Value::Type::Null:
            return Value::null();
        case Value::Type::Integer:
            return Value(integer(column));
        case Value::Type::Real:
            return Value(real(column));
        case Value::Type::Text:
            return Value::text(std::string(text(column)));
        case Value::Type::Blob:
            return Value::blob(std::string(text(column)));
    }
    return Value::null();
}

}  // namespace kx::db
