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

void Cursor::row(CellView* out) const {
    const int n = static_cast<int>(columns().size());
    for (int c = 0; c < n; ++c) {
        CellView& cell = out[c];
        cell.type = type(c);
        switch (cell.type) {
            case Value::Type::Null:
                break;
            case Value::Type::Integer:
                cell.integer = integer(c);
                break;
            case Value::Type::Real:
                cell.real = real(c);
                break;
            case Value::Type::Text:
            case Value::Type::Blob:
                cell.bytes = text(c);
                break;
        }
    }
}

}  // namespace kx::db
