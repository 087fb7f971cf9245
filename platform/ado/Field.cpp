#include "platform/ado/Field.h"

#include "platform/ado/AdoConstants.h"
#include "platform/ado/AdoError.h"
#include "platform/ado/RecordsetData.h"
#include "platform/automation/ClassInfo.h"

namespace kx::ado {

using automation::make;
using automation::Ptr;
using automation::Variant;

Field::Field(std::shared_ptr<detail::RecordsetData> data, size_t index)
    : data_(std::move(data)), index_(index), shape_(data_->shapeGeneration()) {}

namespace {
[[noreturn, gnu::noinline]] void raiseNoLongerThere() {
    raise(err::adErrItemNotFound, "Field");
}
}  // namespace

detail::RecordsetData& Field::data() const {
    // A Field is made for a column of the shape of its time, and a shape only grows until the next
    // one replaces it: the same shape still has the column.
    if (data_->shapeGeneration() != shape_) raiseNoLongerThere();
    return *data_;
}

const detail::FieldInfo& Field::info() const {
    return data().fields()[index_];
}

std::string Field::Name() const {
    return info().name;
}
int32_t Field::Type() const {
    return info().type;
}
int32_t Field::DefinedSize() const {
    return static_cast<int32_t>(std::min<int64_t>(info().definedSize, 2147483647));
}
int32_t Field::Attributes() const {
    return info().attributes;
}
uint8_t Field::Precision() const {
    return info().precision;
}
uint8_t Field::NumericScale() const {
    return info().scale;
}

int32_t Field::ActualSize() const {
    auto& d = data();
    return d.actualSize(d.currentRow(), index_);
}

Variant Field::Value() const {
    auto& d = data();
    d.touchField(index_);
    return d.value(d.currentRow(), index_);
}

void Field::setValue(const Variant& v) {
    auto& d = data();
    d.touchField(index_);
    d.setValue(index_, v);
}

Variant Field::OriginalValue() const {
    auto& d = data();
    return d.originalValue(d.currentRow(), index_);
}

Variant Field::UnderlyingValue() const {
    auto& d = data();
    return d.underlyingValue(d.currentRow(), index_);
}

Variant Field::GetChunk(int32_t length) {
    auto& d = data();
    d.touchField(index_);
    return d.getChunk(index_, length);
}

void Field::AppendChunk(const Variant& chunk) {
    auto& d = data();
    d.touchField(index_);
    d.appendChunk(index_, chunk);
}

Ptr<Properties> Field::Properties() {
    if (!properties_) {
        const detail::FieldInfo& f = info();
        auto text = [&](const std::string& s) {
            return f.hasBaseInfo && !s.empty() ? Variant(s) : Variant::null();
        };
        properties_ = make<ado::Properties>(std::vector<Ptr<Property>>{
            make<Property>("BASECATALOGNAME", text(f.baseCatalog), adBSTR, false),
            make<Property>("BASECOLUMNNAME", text(f.baseColumn), adBSTR, false),
            make<Property>("BASESCHEMANAME", Variant::null(), adBSTR, false),
            make<Property>("BASETABLENAME", text(f.baseTable), adBSTR, false),
            make<Property>("KEYCOLUMN", Variant(f.isKey), adBoolean, false),
        });
    }
    return properties_;
}

std::string Field::baseTableName() const {
    const detail::FieldInfo& f = info();
    return f.hasBaseInfo ? f.baseTable : std::string();
}

const automation::ClassInfo& Field::classInfo() const {
    using namespace automation;
    static const ClassInfo info("Field", {
                                             propGet("Properties", &Field::Properties),
                                             propGet("ActualSize", &Field::ActualSize),
                                             propGet("Attributes", &Field::Attributes),
                                             propGet("DefinedSize", &Field::DefinedSize),
                                             propGet("Name", &Field::Name),
                                             propGet("Type", &Field::Type),
                                             propGet("Value", &Field::Value).asDefault(),
                                             propLet("Value", &Field::setValue),
                                             propGet("Precision", &Field::Precision),
                                             propGet("NumericScale", &Field::NumericScale),
                                             method("AppendChunk", &Field::AppendChunk),
                                             method("GetChunk", &Field::GetChunk),
                                             propGet("OriginalValue", &Field::OriginalValue),
                                             propGet("UnderlyingValue", &Field::UnderlyingValue),
                                         });
    return info;
}

}  // namespace kx::ado
