// clsBase: what became of a save. A host's UpdateRecordset may put rows back without an error: a
// connector session withdraws the pending change of a row the user may not write (a new row
// vanishes, a changed one returns to its old values). The members that report a save therefore look
// at the row itself afterwards: a row the save deleted has left the recordset, a deleted row that
// was put back is there again with its stored values. Some members ask the host again for
// deleted rows as well.
#include <set>

#include "developer/clsBase.h"
#include "platform/ado/AdoConstants.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/base/AutomationError.h"
#include "platform/text/Strings.h"

namespace kx::developer {

using namespace kx::automation;

namespace {

std::string textOf(const Variant& v) { return v.isNull() || v.isEmpty() ? std::string() : v.toString(); }

bool sameValue(const Variant& a, const Variant& b) {
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    return textOf(a) == textOf(b);
}

}  // namespace

bool clsBase::holdsRow(const RecordsetPtr& rs, const std::string& key) {
    return holdsAnyRow(rs, {key});
}

bool clsBase::holdsAnyRow(const RecordsetPtr& rs, const std::vector<std::string>& keys) {
    if (!rs || keys.empty()) return false;
    std::set<std::string> wanted;
    for (const std::string& key : keys) wanted.insert(kx::text::uCase(key));
    rs->setFilter(Variant(static_cast<int32_t>(kx::ado::adFilterNone)));
    if (rs->RecordCount() <= 0) return false;
    for (rs->MoveFirst(); !rs->EndOfFile(); rs->MoveNext())
        if (wanted.contains(kx::text::uCase(textOf(fieldValue(rs, "DSN"))))) return true;
    return false;
}

std::vector<std::string> clsBase::keysOf(const RecordsetPtr& rs, bool toEnd) {
    std::vector<std::string> keys;
    if (!rs->Fields()->find("DSN")) return keys;
    keys.push_back(textOf(fieldValue(rs, "DSN")));
    if (!toEnd) return keys;
    const Variant start = rs->Bookmark();
    for (rs->MoveNext(); !rs->EndOfFile(); rs->MoveNext()) keys.push_back(textOf(fieldValue(rs, "DSN")));
    rs->setBookmark(start);
    return keys;
}

bool clsBase::saveDeletedRows(const RecordsetPtr& rs, const std::vector<std::string>& keys) {
    return saveDeletes(rs, [&] {
               // The caller goes on from where the save left the recordset.
               const int32_t at = rs->AbsolutePosition();
               const bool left = holdsAnyRow(rs, keys);
               const int32_t rows = rs->RecordCount();
               if (at >= 1 && at <= rows) {
                   rs->setAbsolutePosition(at);
               } else if (at == kx::ado::adPosEOF && rows > 0) {
                   rs->MoveLast();
                   rs->MoveNext();
               } else if (at == kx::ado::adPosBOF && rows > 0) {
                   rs->MoveFirst();
                   rs->MovePrevious();
               }
               return left;
           }) == SaveOutcome::Saved;
}

clsBase::SaveOutcome clsBase::saveRow(const RecordsetPtr& rs, const std::string& key,
                                      std::initializer_list<ColumnValue> values) {
    if (!KX_UpdateRecordset(rs) || !holdsRow(rs, key)) return SaveOutcome::NotSaved;
    for (const ColumnValue& v : values)
        if (!sameValue(fieldValue(rs, v.column), v.value)) return SaveOutcome::NotSaved;
    return SaveOutcome::Saved;
}

std::vector<Variant> clsBase::rowValues(const RecordsetPtr& rs) {
    std::vector<Variant> values;
    auto fields = rs->Fields();
    const int32_t n = fields->Count();
    for (int32_t i = 0; i < n; ++i) values.push_back(fields->Item(Variant(i))->Value());
    return values;
}

clsBase::SaveOutcome clsBase::saveChangedRow(const RecordsetPtr& rs, const std::vector<Variant>& before) {
    if (!KX_UpdateRecordset(rs)) return SaveOutcome::NotSaved;
    rs->setFilter(Variant(static_cast<int32_t>(kx::ado::adFilterNone)));
    if (rs->RecordCount() <= 0) return SaveOutcome::NotSaved;
    rs->MoveFirst();
    bool stamped = false;
    auto fields = rs->Fields();
    for (const char* column : {"STAMP", "TOUCH"}) {
        try {
            (void)fields->Item(Variant(column));
            stamped = true;
        } catch (const AutomationError&) {
        }
    }
    if (!stamped) return SaveOutcome::Saved;
    return rowValues(rs) == before ? SaveOutcome::NotSaved : SaveOutcome::Saved;
}

clsBase::SaveOutcome clsBase::saveDeletes(const RecordsetPtr& rs, const std::function<bool()>& rowsLeft) {
    if (!KX_UpdateRecordset(rs) || rowsLeft()) return SaveOutcome::NotSaved;
    return SaveOutcome::Saved;
}

}  // namespace kx::developer
