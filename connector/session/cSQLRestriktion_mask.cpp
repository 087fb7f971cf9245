// cSQLRestriktion: opening the restricted text, and the masked copy of a result that holds
// columns of detail rows. The SQL filter covers the main table only; detail rows carry access
// lists of their own, and joined rows pass no filter, so their values are judged row by row.
#include <string_view>

#include "connector/data/cDAL.h"
#include "connector/data/cKXUtil.h"
#include "connector/session/SessionProcedures.h"
#include "connector/session/cSQLRestriktion.h"
#include "platform/ado/AdoConstants.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Properties.h"
#include "platform/ado/Property.h"
#include "platform/ado/RecordsetData.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/AutomationError.h"
#include "platform/db/ReadMask.h"
#include "platform/text/Strings.h"

namespace kx::connector {

using namespace kx::automation;
using namespace kx::ado;

namespace {

constexpr int32_t kRefused = vbObjectError + 514;

std::string property(const Ptr<Field>& f, const char* name) {
    return NzStr(f->Properties()->Item(Variant(name))->Value()).toString();
}

bool isKeyColumn(const std::string& upperColumn) {
    return db::ReadMask::keptByName(upperColumn);
}

// The value an unreadable column shows; Empty leaves the new row's value.
Variant maskFor(db::ReadMask::Kind kind) {
    switch (kind) {
        case db::ReadMask::Kind::Zero:
            return Variant(int32_t{0});
        case db::ReadMask::Kind::ZeroDate:
            return Variant::date(0.0);
        case db::ReadMask::Kind::EmptyText:
            return Variant(std::string());
        case db::ReadMask::Kind::Text:
            return Variant(std::string(db::ReadMask::kText));
        default:
            return Variant();
    }
}

struct Column {
    Ptr<Field> field;
    std::string table;  // as the provider reports it
    std::string tableUpper;
    std::string columnUpper;
    std::string target;  // TABLE.NAME in the copy
};

}  // namespace

// A result without columns of detail rows comes back as the server gives it, aggregates included.
// Whether the first column is a detail column does not matter (the order of the columns is the
// caller's choice), nor whether all columns come from one detail table (its rows pass no filter).
bool cSQLRestriktion::IsUnmixedQuery(RecordsetPtr& rs) {
    // Read from the recordset's own column descriptions: every restricted read passes here, and a
    // Field object per column would be made only to be let go.
    static const std::string kNoTable;
    const std::string* last = nullptr;  // the columns of one table follow each other: each table is judged once
    for (const ado::detail::FieldInfo& f : rs->data().fields()) {
        const std::string& table = f.hasBaseInfo ? f.baseTable : kNoTable;
        if (last && table == *last) continue;
        if (IsDetTable(table)) return false;
        last = &table;
    }
    return true;
}

void cSQLRestriktion::AddCheckedTable(const std::string& name) {
    for (const auto& t : m_Tables)
        if (t.Name == name) return;
    if (m_Tables.empty() || !m_Tables.back().Name.empty()) m_Tables.emplace_back();
    m_Tables.back() = CheckedTable{name, -1, -1};
}

Ptr<Recordset> cSQLRestriktion::OpenRestrictedRecordset(const std::string& sql,
                                                        const std::string& mainTable) {
    m_Tables.assign(1, CheckedTable{});
    Ptr<Recordset> rs = open(sql);
    if (IsUnmixedQuery(rs)) return rs;
    if (rs->AbsolutePosition() == adPosUnknown) return rs;

    std::vector<Column> columns;
    const int32_t n = rs->Fields()->Count();
    for (int32_t i = 0; i < n; ++i) {
        Column c;
        c.field = rs->Fields()->Item(Variant(i));
        c.table = property(c.field, "BASETABLENAME");
        c.tableUpper = text::uCase(c.table);
        c.columnUpper = text::uCase(property(c.field, "BASECOLUMNNAME"));
        c.target = c.table + "." + c.field->Name();
        if (c.table.empty())
            throw AutomationError(kRefused, "",
                                  "Die Spalte \"" + c.field->Name() +
                                      "\" kann keiner Tabelle zugeordnet  werden. Aufgrund der möglichen "
                                      "Sicherheitsverletzungen wird diese Abfrage abgelehnt ");
        if (c.tableUpper != mainTable) {
            if (IsAclTable(c.tableUpper) || IsDetTable(c.tableUpper)) AddCheckedTable(c.tableUpper);
            for (auto& t : m_Tables) {
                if (t.Name != c.tableUpper) continue;
                if (c.columnUpper == "ACL") t.AclCol = static_cast<int16_t>(i);
                if (c.columnUpper == "NEU_BEN_DSN") t.NeuBenDsnCol = static_cast<int16_t>(i);
            }
        }
        columns.push_back(std::move(c));
    }
    for (const auto& t : m_Tables) {
        if (t.Name.empty()) continue;
        const char* missing =
            t.AclCol < 0 ? "ACL" : (t.NeuBenDsnCol < 0 && !IsDetTable(t.Name) ? "NEU_BEN_DSN" : nullptr);
        if (missing)
            throw AutomationError(kRefused, "",
                                  "Für die Tabelle " + t.Name + " fehlt das Feld \"" + missing +
                                      "\". Daher wird diese Abfrage abgelehnt ");
    }

    auto readable = [&](const CheckedTable& t) {
        if (!Benutzer_) return false;
        Dispatch user(Benutzer_);
        const Variant acl = NzStr(rs->Fields()->Item(Variant(int32_t{t.AclCol}))->Value());
        if (IsDetTable(t.Name)) {
            std::vector<Variant> args = {Variant(std::string()), acl, Variant(int32_t{2})};
            const bool master = user.call("is_berechtigt2", args).toBool();
            ObjectPtr benutzer = Benutzer_;
            return !kxUtil_->GetSSonBerechtigung(acl.toString(), master, benutzer).empty();
        }
        const Variant owner = NzStr(rs->Fields()->Item(Variant(int32_t{t.NeuBenDsnCol}))->Value());
        std::vector<Variant> args = {owner, acl, Variant(int32_t{2})};
        return user.call("is_berechtigt2", args).toBool();
    };

    // A result whose columns all come from one detail table stays the server's own recordset, so
    // that its rows can be changed and written back, as long as the user may read every one of its
    // rows. One row the user may not read makes it the masked copy below.
    const std::string& firstTable = columns.front().tableUpper;
    bool oneDetailTable = IsDetTable(firstTable);
    for (const auto& c : columns) oneDetailTable = oneDetailTable && c.tableUpper == firstTable;
    if (oneDetailTable) {
        const CheckedTable* detail = nullptr;
        for (const auto& t : m_Tables)
            if (t.Name == firstTable) detail = &t;
        bool allReadable = detail != nullptr;
        for (rs->MoveFirst(); allReadable && !rs->EndOfFile(); rs->MoveNext()) allReadable = readable(*detail);
        rs->MoveFirst();
        if (allReadable) return rs;
    }

    auto copy = make<Recordset>();
    for (const auto& c : columns) {
        if (copy->Fields()->find(c.target)) continue;
        try {
            copy->Fields()->Append(c.target, c.field->Type(), c.field->DefinedSize(),
                                   c.field->Attributes() | adFldUpdatable | adFldIsNullable);
        } catch (const AutomationError&) {
        }
    }
    copy->Open();
    rs->MoveFirst();

    for (; !rs->EndOfFile(); rs->MoveNext()) {
        copy->AddNew();
        std::string previousTable;
        bool previousReadable = true;
        for (const auto& c : columns) {
            Ptr<Field> target = copy->Fields()->Item(Variant(c.target));
            // A detail row keeps its own, its master's and its field type's keys; its option and
            // link keys are values of the row (db::ReadMask). Other tables keep keys and GUIDs.
            const bool detail = IsDetTable(c.tableUpper);
            const db::ReadMask::Kind kind =
                detail ? db::ReadMask::forDetailColumn(c.tableUpper, c.columnUpper, c.field->Type(),
                                                       c.field->DefinedSize())
                       : db::ReadMask::forType(c.field->Type(), c.field->DefinedSize());
            if (c.tableUpper == mainTable || kind == db::ReadMask::Kind::Keep ||
                (!detail && isKeyColumn(c.columnUpper))) {
                target->setValue(c.field->Value());
                continue;
            }
            bool ok = true;
            if (!IsAclTable(c.tableUpper) && !IsDetTable(c.tableUpper)) {
                ok = true;
            } else if (c.tableUpper == previousTable) {
                ok = previousReadable;
            } else {
                for (const auto& t : m_Tables)
                    if (t.Name == c.tableUpper) ok = readable(t);
            }
            if (ok) {
                target->setValue(c.field->Value());
            } else {
                // A masked key is Null whatever the new row holds.
                const Variant mask = detail && kind == db::ReadMask::Kind::Null ? Variant::null() : maskFor(kind);
                if (!mask.isEmpty()) target->setValue(mask);
            }
            previousTable = c.tableUpper;
            previousReadable = ok;
        }
        copy->Update();
    }
    if (!copy->EndOfFile() || !copy->BOF()) copy->MoveFirst();
    return copy;
}

}  // namespace kx::connector
