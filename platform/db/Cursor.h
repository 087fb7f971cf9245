#pragma once
// Rows of a result, read forward once. A cursor is positioned before its first row; next() moves
// to the next one. Text and blob views stay valid until the next call of next() or the cursor's
// end. A cursor must not outlive the connection that made it.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/db/ColumnInfo.h"
#include "platform/db/Value.h"

namespace kx::db {

class Cursor {
  public:
    virtual ~Cursor() = default;

    // The result's columns; empty when the command returned no rows at all (not even a shape).
    virtual const std::vector<ColumnInfo>& columns() const = 0;
    // Moves to the next row; false when there is none. Failures (a time-out while reading, for
    // instance) raise DbError.
    virtual bool next() = 0;

    // The current row's values.
    virtual Value::Type type(int column) const = 0;
    bool isNull(int column) const { return type(column) == Value::Type::Null; }
    virtual int64_t integer(int column) const = 0;  // converted when the value is of another type
    virtual double real(int column) const = 0;
    virtual std::string_view text(int column) const = 0;  // text or blob bytes
    Value value(int column) const;
};

}  // namespace kx::db
