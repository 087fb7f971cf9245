#pragma once
// Conversions between the three forms a field's value takes: the stored cell (as the database
// delivered it), the Variant callers read and assign (typed by the field's ADO type), and the
// driver value the batch writer binds.
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ado/AdoConstants.h"
#include "platform/ado/ColumnStore.h"
#include "platform/ado/FieldInfo.h"
#include "platform/automation/Variant.h"
#include "platform/db/Value.h"

namespace kx::ado::detail {

// DataTypeEnum groups (numbers as AdoConstants.h names them).
inline bool isTextType(int32_t t) {
    // adVarChar 200, adLongVarChar 201, adVarWChar 202, adLongVarWChar 203 (the common ones, asked
    // first), adChar 129, adWChar 130, adBSTR 8
    return static_cast<uint32_t>(t) - 200u <= 3 || static_cast<uint32_t>(t) - 129u <= 1 || t == 8;
}
inline bool isBinaryType(int32_t t) {
    return t == 128 || t == 204 || t == 205;  // adBinary, adVarBinary, adLongVarBinary
}
inline bool isDateType(int32_t t) {
    return static_cast<uint32_t>(t) - 133u <= 2 || t == 7;  // adDBDate, adDBTime, adDBTimeStamp, adDate
}
bool isNumericType(int32_t type);

// The stored text form of a date ("YYYY-MM-DD HH:MM:SS", with ".mmm" when there are milliseconds)
// and its reverse; the reverse also takes "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS]".
std::string formatStoredDate(double serial);
bool parseStoredDate(std::string_view text, double& serial);

// The Variant of a cell of each kind for a field of type `type` (see cellToVariant).
automation::Variant integerCellToVariant(int32_t type, int64_t i);
automation::Variant realCellToVariant(int32_t type, double d);
automation::Variant textCellToVariant(const FieldInfo& f, std::string_view s);
automation::Variant blobCellToVariant(int32_t type, std::string_view b);

// The stored cell as the Variant of the field's type (a datetime text becomes a Date, an integer
// in a bit column a Boolean, ...). A cell that does not convert is returned in its own form.
// Inline, as every field read of a walk comes here: the common cells (a text in a text column, a
// number in a column of its own kind) are answered here, the others by the functions above.
inline automation::Variant cellToVariant(const FieldInfo& f, const ColumnStore& store, uint32_t row,
                                         size_t col) {
    const ColumnStore::RawCell c = store.rawCell(row, col);
    const int32_t t = f.type;
    // The kinds by how often a walk meets them, without a jump table.
    if (c.kind == CellKind::Text) {
        const std::string_view s = ColumnStore::bytesOf(c);
        if (isTextType(t)) return automation::Variant(s);
        double serial;
        if (isDateType(t) && parseStoredDate(s, serial)) return automation::Variant::date(serial);
        return textCellToVariant(f, s);
    }
    if (c.kind == CellKind::Integer) {
        // The integer kinds that hold the value as it is (a value out of their range takes the
        // general path, which widens it).
        const auto i = static_cast<int64_t>(c.data);
        if (t == adInteger) {
            if (i == static_cast<int32_t>(i)) return automation::Variant(static_cast<int32_t>(i));
        } else if (t == adBoolean) {
            return automation::Variant(i != 0);
        } else if (t == adSmallInt || t == adTinyInt) {
            if (i == static_cast<int16_t>(i)) return automation::Variant(static_cast<int16_t>(i));
        } else if (t == adUnsignedTinyInt) {
            if (static_cast<uint64_t>(i) <= 255) return automation::Variant(static_cast<uint8_t>(i));
        }
        return integerCellToVariant(t, i);
    }
    if (c.kind == CellKind::Real) {
        const double d = std::bit_cast<double>(c.data);
        if (t == adDouble) return automation::Variant(d);
        if (t == adSingle) return automation::Variant(static_cast<float>(d));
        return realCellToVariant(t, d);
    }
    if (c.kind == CellKind::Null) return automation::Variant::null();
    if (c.kind == CellKind::Blob) return blobCellToVariant(t, ColumnStore::bytesOf(c));
    return automation::Variant();  // Empty
}

// Whether a value other than a String already has the field's type (a Long for an Integer field,
// a Date for a date field, ...), or is Null or Empty: coerceToField takes such a value as it is. None
// of these values holds anything to let go.
inline bool hasFieldType(const FieldInfo& f, const automation::Variant& v) noexcept {
    // Asked on every assignment: the types by how often they come, without a jump table.
    const int32_t t = f.type;
    const automation::VarType vt = v.type();
    if (vt <= automation::vbNull) return true;  // Empty or Null
    if (vt == automation::vbLong) return t == adInteger;
    if (vt == automation::vbDate) return isDateType(t);
    if (vt == automation::vbDouble) return t == adDouble || t == adNumeric || t == adDecimal || t == adVarNumeric;
    if (vt == automation::vbBoolean) return t == adBoolean;
    return vt == automation::vbCurrency && t == adCurrency;
}

// A value assigned to the field, converted to the field's type. Null and Empty stay as they are.
// Raises DB_E_ERRORSOCCURRED (0x80040E21) when the value does not convert or does not fit
// (too long for DefinedSize, out of range).
automation::Variant coerceToField(const FieldInfo& f, const automation::Variant& v);

// Whether a text fits the field's defined size (characters), as an assignment requires.
bool fitsField(const FieldInfo& f, std::string_view text);

// Writes a field-typed Variant into a cell (dates in the stored text form).
void storeVariant(ColumnStore& store, uint32_t row, size_t col, const FieldInfo& f,
                  const automation::Variant& v);

// The driver value of a field-typed Variant, for binding (Empty binds as Null).
db::Value toDbValue(const FieldInfo& f, const automation::Variant& v);

// Room that a bound value may need: the stored text of a date (written once while equal dates
// follow each other, as when a batch stamps its rows with one time), or the text that a value of
// another kind converts to.
struct BindRoom {
    uint64_t serialBits = 0;
    bool filled = false;
    uint64_t boundBits = 0;  // the date a statement was last given from here (for its user to keep)
    char date[24];
    std::string text;
};

// The stored text form of a date: "YYYY-MM-DD HH:MM:SS".
constexpr size_t kStoredDateLength = 19;

db::CellView toCellViewSlow(const FieldInfo& f, const automation::Variant& v, BindRoom& room);

// Whether `v` is the date whose stored text `room` holds.
inline bool holdsDate(const BindRoom& room, const automation::Variant& v) noexcept {
    return v.type() == automation::vbDate && room.filled && room.serialBits == std::bit_cast<uint64_t>(v.rawDouble());
}

// As toDbValue, as a view that copies nothing: a text or byte array is borrowed from `v`, a date
// or converted text is written into `room`. The caller keeps both alive and unchanged for as long
// as the view is used. Written into `c` in place: the parts of the view the value's kind does not
// use keep what they held.
inline void setCellView(db::CellView& c, const FieldInfo& f, const automation::Variant& v, BindRoom& room) {
    // The common values of a batch without a call: a whole number, and the date the room holds.
    if (v.type() == automation::vbLong) {
        c.type = db::Value::Type::Integer;
        c.integer = v.rawLong();
    } else if (holdsDate(room, v)) {
        c.type = db::Value::Type::Text;
        c.bytes = std::string_view(room.date, kStoredDateLength);
    } else {
        c = toCellViewSlow(f, v, room);
    }
}
inline db::CellView toCellView(const FieldInfo& f, const automation::Variant& v, BindRoom& room) {
    db::CellView c;
    setCellView(c, f, v, room);
    return c;
}

// Characters (code points) of UTF-8 text.
size_t charCount(std::string_view s);

}  // namespace kx::ado::detail
