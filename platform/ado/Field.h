#pragma once
// A column of a recordset as seen at its current row. Metadata (Name, Type, DefinedSize, Attributes,
// Precision, NumericScale and the base-table properties) and OriginalValue / UnderlyingValue are
// read-only; Value is the default member and converts what is assigned to the column's type.
#include <memory>
#include <string>

#include "platform/ado/FieldInfo.h"
#include "platform/ado/Properties.h"
#include "platform/automation/Object.h"

namespace kx::ado {

namespace detail {
class RecordsetData;
}

class Field : public automation::Object {
  public:
    Field(std::shared_ptr<detail::RecordsetData> data, size_t index);

    std::string Name() const;
    int32_t Type() const;
    // Characters for text columns, bytes otherwise.
    int32_t DefinedSize() const;
    // The length of the current value: characters for text, bytes for binary (0 for Null).
    int32_t ActualSize() const;
    int32_t Attributes() const;
    uint8_t Precision() const;
    uint8_t NumericScale() const;

    automation::Variant Value() const;
    // Converts to the column's type; raises 0x80040E21 when the value does not convert or fit.
    void setValue(const automation::Variant& v);
    // The value as read from the database (Empty for a new row).
    automation::Variant OriginalValue() const;
    // The database's value as of the last read or resync of underlying values.
    automation::Variant UnderlyingValue() const;

    // The next `length` bytes (binary) or characters (text) of a long value, continuing where the
    // previous call on this field and row stopped; Null when nothing is left.
    automation::Variant GetChunk(int32_t length);
    // The first call in an edit replaces the value, later calls append to it.
    void AppendChunk(const automation::Variant& data);

    // BASETABLENAME, BASECOLUMNNAME, BASECATALOGNAME, BASESCHEMANAME, KEYCOLUMN (read-only).
    automation::Ptr<ado::Properties> Properties();
    // What BASETABLENAME holds, "" for Null, without making the Properties collection.
    std::string baseTableName() const;

    const automation::ClassInfo& classInfo() const override;

  private:
    detail::RecordsetData& data() const;
    const detail::FieldInfo& info() const;

    std::shared_ptr<detail::RecordsetData> data_;
    size_t index_;
    uint64_t shape_;
    automation::Ptr<ado::Properties> properties_;
};

}  // namespace kx::ado
