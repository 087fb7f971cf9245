/*
 * Exposes a recordset's fields to automation callers as a collection backed by the shared
 * RecordsetData. Counts, name lookups and shape changes go straight to that data. The Field
 * objects are made lazily and cached in items_, one per ordinal. sync drops the cache whenever the
 * data's shape generation changes, then adds a Field for each ordinal not yet covered, so find and
 * Item call it before indexing. Append builds a FieldInfo with defaults derived from the type and
 * hands it to the data.
 */
#include "platform/ado/Fields.h"

#include "platform/ado/AdoConstants.h"
#include "platform/ado/AdoError.h"
#include "platform/ado/FieldValue.h"
#include "platform/ado/RecordsetData.h"
#include "platform/automation/ClassInfo.h"

namespace kx::ado {

using automation::make;
using automation::Ptr;
using automation::Variant;

Fields::Fields(std::shared_ptr<detail::RecordsetData> data) : data_(std::move(data)) {}

void Fields::sync() {
    const auto& f = data_->fields();
    // shape_ starts at ~0, so the first call always clears. After that, a changed generation drops
    // every cached Field, so Fields made for an older shape are not handed out.
    if (shape_ != data_->shapeGeneration()) {
        items_.clear();
        shape_ = data_->shapeGeneration();
    }
    while (items_.size() < f.size()) items_.push_back(make<Field>(data_, items_.size()));
}

// Read from the data rather than items_, so it is right even before the first sync.
int32_t Fields::Count() const {
    return static_cast<int32_t>(data_->fields().size());
}

Ptr<Field> Fields::find(std::string_view name) {
    int i = data_->fieldIndex(name);
    if (i < 0) return nullptr;
    sync();
    return items_[static_cast<size_t>(i)];
}

Ptr<Field> Fields::Item(const Variant& index) {
    Variant key = index.resolved();
    if (key.isString()) {
        if (auto f = find(key.stringRef())) return f;
    } else if (key.isNumericType()) {
        int32_t i = key.toLong();
        sync();
        // An ordinal outside 0..Count-1, a name not found, or a key that is neither text nor a
        // number all reach the raise below.
        if (i >= 0 && i < static_cast<int32_t>(items_.size())) return items_[static_cast<size_t>(i)];
    }
    raise(err::adErrItemNotFound, "Fields");
}

namespace {

// The byte size a field takes when Append is given no positive size. The long types take their
// largest length, and types not listed, text among them, get 0.
int64_t defaultSize(int32_t type) {
    switch (type) {
        case adTinyInt:
        case adUnsignedTinyInt:
            return 1;
        case adSmallInt:
        case adBoolean:
        case adUnsignedSmallInt:
            return 2;
        case adInteger:
        case adSingle:
        case adUnsignedInt:
            return 4;
        case adDouble:
        case adCurrency:
        case adDate:
        case adBigInt:
        case adUnsignedBigInt:
            return 8;
        case adGUID:
        case adDBTimeStamp:
            return 16;
        case adNumeric:
        case adDecimal:
            return 19;
        case adLongVarChar:
        case adLongVarBinary:
            return 2147483647;
        case adLongVarWChar:
            return 1073741823;
        default:
            return 0;
    }
}

}  // namespace

void Fields::Append(const std::string& name, int32_t type, int32_t definedSize, int32_t attrib,
                    const Variant&) {
    detail::FieldInfo f;
    f.name = name;
    f.type = type;
    f.definedSize = definedSize > 0 ? definedSize : defaultSize(type);
    // With attrib -1 (adFldUnspecified) a field is nullable. For example, Append("n", adInteger)
    // ends with size 4 and with nullable, updatable and fixed attributes.
    f.attributes = attrib == adFldUnspecified ? (adFldIsNullable | adFldMayBeNull) : attrib;
    // Fields of a recordset without a connection can always be written.
    f.attributes = (f.attributes | adFldUpdatable) & ~adFldUnknownUpdatable;
    if (type == adLongVarChar || type == adLongVarWChar || type == adLongVarBinary) f.attributes |= adFldLong;
    if (detail::isNumericType(type) || detail::isDateType(type) || type == adGUID) f.attributes |= adFldFixed;
    data_->appendField(std::move(f));
}

void Fields::Delete(const Variant& index) {
    Variant key = index.resolved();
    // A name that is not found gives -1, which the range check turns into adErrItemNotFound, just
    // as for an ordinal out of range.
    int i = key.isString() ? data_->fieldIndex(key.stringRef()) : key.toLong();
    if (i < 0 || i >= Count()) raise(err::adErrItemNotFound, "Fields");
    data_->deleteField(static_cast<size_t>(i));
}

const automation::ClassInfo& Fields::classInfo() const {
    using namespace automation;
    // Built once on first call. Append's list gives defaults for its trailing arguments, so
    // callers may leave out size, attributes and value.
    static const ClassInfo info("Fields", {
                                              propGet("Count", &Fields::Count),
                                              propGet("Item", &Fields::Item).asDefault(),
                                              method("Refresh", &Fields::Refresh),
                                              method("Append", &Fields::Append, {0, -1, Variant::missing()}),
                                              method("Delete", &Fields::Delete),
                                          });
    return info;
}

}  // namespace kx::ado
