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

// One value of a cursor's current row as the driver holds it. `bytes` (text or blob) stays valid
// as long as the views of text() do.
struct CellView {
    Value::Type type = Value::Type::Null;
    union {
        int64_t integer = 0;
        double real;
    };
    std::string_view bytes;
};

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
    // Every value of the current row at once, into out[0 .. columns().size()): one call per row
    // for readers that take whole rows. Drivers override it to read each value with one test of
    // its type.
    virtual void row(CellView* out) const;
};

}  // namespace kx::db
