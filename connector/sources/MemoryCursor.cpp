/*
 * Supplies MemoryCursor's numeric getters, which convert a cell stored as the other numeric kind
 * instead of failing, and wraps any cursor in a client-side, read-only recordset that is opened
 * with no connection.
 */
#include "connector/sources/MemoryCursor.h"

#include "platform/ado/AdoConstants.h"

namespace kx::connector::sources_detail {

int64_t MemoryCursor::integer(int column) const {
    const kx::db::Value& v = cell(column);
    // A Real cell read as an integer is truncated toward zero by the cast, so 2.7 gives 2 and -2.7
    // gives -2.
    return v.type() == kx::db::Value::Type::Real ? static_cast<int64_t>(v.asReal()) : v.asInteger();
}

double MemoryCursor::real(int column) const {
    const kx::db::Value& v = cell(column);
    return v.type() == kx::db::Value::Type::Integer ? static_cast<double>(v.asInteger()) : v.asReal();
}

kx::automation::Ptr<kx::ado::Recordset> detachedRecordset(kx::db::Cursor& cursor, const std::string& source) {
    auto rs = kx::automation::make<kx::ado::Recordset>();
    rs->setCursorLocation(kx::ado::adUseClient);
    rs->setLockType(kx::ado::adLockReadOnly);
    rs->openResult(nullptr, source, cursor);
    return rs;
}

}  // namespace kx::connector::sources_detail
