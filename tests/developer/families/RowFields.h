#pragma once
// A column of a recordset's current row read and written as a script does: rs(column).
#include "platform/automation/Dispatch.h"
#include "platform/automation/Variant.h"

namespace kx::developer::test {

inline kx::automation::Variant field(const kx::automation::Variant& recordset, const char* column) {
    using kx::automation::Dispatch;
    return Dispatch(Dispatch(Dispatch(recordset).get("Fields")).item(kx::automation::Variant(column)))
        .get("Value");
}

inline void setField(const kx::automation::Variant& recordset, const char* column,
                     const kx::automation::Variant& value) {
    using kx::automation::Dispatch;
    Dispatch(Dispatch(Dispatch(recordset).get("Fields")).item(kx::automation::Variant(column)))
        .let("Value", value);
}

}  // namespace kx::developer::test
