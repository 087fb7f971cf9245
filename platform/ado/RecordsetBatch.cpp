// The parts of RecordsetData that talk to the database: loading a result, the batch writer and
// resync.
//
// A batch write runs in one transaction (a save point when the connection already has one open).
// Each pending row becomes one INSERT, UPDATE or DELETE on the recordset's base table, found from
// the columns' base-table metadata (or the "Unique Table" property) and matched by the key columns
// plus what "Update Criteria" adds. A row the database refuses — a statement that fails for that
// row, or an UPDATE/DELETE that touches no row (someone changed or removed it since it was read) —
// is left out: the engines undo a failed statement alone, so the transaction goes on with the other
// rows and is committed at the end. Refused rows stay pending with a status flag and their error;
// the written rows take their new values as original values. A failure that concerns the whole
// batch (time-out, locked database, lost connection, a failed commit, a transaction the server
// aborted) rolls everything back and leaves every row as it was, pending.
#include <bit>
#include <span>
#include <unordered_map>

#include "platform/ado/AdoConstants.h"
#include "platform/ado/AdoError.h"
#include "platform/ado/FieldValue.h"
#include "platform/ado/RecordsetData.h"
#include "platform/db/Connection.h"
#include "platform/db/Cursor.h"
#include "platform/text/Unicode.h"

namespace kx::ado::detail {

using automation::AutomationError;
using automation::Variant;

namespace {

constexpr int32_t kPendingMask = adRecNew | adRecModified | adRecDeleted;

std::string quoteName(std::string_view name) {
    std::string s = "[";
    for (char c : name) {
        s += c;
        if (c == ']') s += ']';
    }
    return s + "]";
}

// The table part of "catalog.schema.table", without brackets.
std::string bareTableName(std::string_view name) {
    std::string s(name);
    size_t dot = s.rfind('.');
    if (dot != std::string::npos) s = s.substr(dot + 1);
    if (s.size() >= 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
    return s;
}

// A stored cell that a row-finding condition tests with IS NULL.
bool holdsNothing(CellKind k) {
    return k == CellKind::Null || k == CellKind::Empty;
}

bool comparable(const FieldInfo& f) {
    return !(f.attributes & adFldLong) && !f.isRowVersion;
}

int32_t statusFlagFor(const AutomationError& e) {
    switch (static_cast<uint32_t>(e.number())) {
        case 0x80040E38u:
            return adRecConcurrencyViolation;
        case 0x80040E2Fu:
            return adRecIntegrityViolation;
        case 0x80040E07u:
        case 0x80040E14u:
        case 0x80040E37u:
            return adRecSchemaViolation;
        default:
            return adRecCantRelease;
    }
}

// A failure that ends the whole batch rather than one row.
bool concernsBatch(const AutomationError& e) {
    if (auto* d = dynamic_cast<const db::DbError*>(&e)) {
        if (d->transient()) return true;
    }
    return e.number() == err::DB_E_ABORTLIMITREACHED || e.number() == err::DB_SEC_E_AUTH_FAILED;
}

AutomationError conflictError() {
    return AutomationError(err::DB_E_CONCURRENCYVIOLATION, "ADODB.Recordset",
                           standardText(err::DB_E_CONCURRENCYVIOLATION));
}

class StatementCache {
  public:
    explicit StatementCache(db::Connection& c) : conn_(c) {}
    db::Statement& get(const std::string& sql) {
        auto it = cache_.find(sql);
        if (it == cache_.end()) it = cache_.emplace(sql, conn_.prepare(sql)).first;
        return *it->second;
    }

  private:
    db::Connection& conn_;
    std::unordered_map<std::string, std::unique_ptr<db::Statement>> cache_;
};

// An assigned value for binding in place: a kept text as it lies, anything else as toCellView
// gives it.
db::CellView boundValue(const RowEdits& edits, const FieldInfo& f, const AssignedValues::Entry& a,
                        BindRoom& room) {
    if (!a.isText()) return toCellView(f, a.value, room);
    db::CellView c;
    c.type = db::Value::Type::Text;
    c.bytes = edits.textOf(a);
    return c;
}

// A stored cell (neither Null nor Empty) as a view to bind. Original values are bound as the store
// holds them, which is the form the database gave; the store keeps its texts in place for its whole
// life, so they are bound where they are.
void storedView(ColumnStore::RawCell cell, db::CellView& c) {
    if (cell.kind == CellKind::Text) {  // mostly: keys are texts
        c.type = db::Value::Type::Text;
        c.bytes = ColumnStore::bytesOf(cell);
    } else if (cell.kind == CellKind::Integer) {
        c.type = db::Value::Type::Integer;
        c.integer = static_cast<int64_t>(cell.data);
    } else if (cell.kind == CellKind::Real) {
        c.type = db::Value::Type::Real;
        c.real = std::bit_cast<double>(cell.data);
    } else {
        c.type = db::Value::Type::Blob;
        c.bytes = ColumnStore::bytesOf(cell);
    }
}

}  // namespace

// --- loading ---------------------------------------------------------------------------------------

void RecordsetData::storeCell(ColumnStore& store, uint32_t row, size_t col, const db::CellView& v) {
    switch (v.type) {
        case db::Value::Type::Null:
            store.setNull(row, col);
            break;
        case db::Value::Type::Integer:
            store.setInteger(row, col, v.integer);
            break;
        case db::Value::Type::Real:
            store.setReal(row, col, v.real);
            break;
        case db::Value::Type::Text:
            store.setText(row, col, v.bytes);
            break;
        case db::Value::Type::Blob:
            store.setBlob(row, col, v.bytes);
            break;
    }
}

void RecordsetData::storeDbValue(ColumnStore& store, uint32_t row, size_t col, const db::Value& v) {
    db::CellView c;
    c.type = v.type();
    if (v.type() == db::Value::Type::Integer) c.integer = v.asInteger();
    if (v.type() == db::Value::Type::Real) c.real = v.asReal();
    c.bytes = v.bytes();
    storeCell(store, row, col, c);
}

void RecordsetData::loadCell(ColumnStore& store, uint32_t row, size_t col, const db::Cursor& cursor, int i) {
    switch (cursor.type(i)) {
        case db::Value::Type::Null:
            store.setNull(row, col);
            break;
        case db::Value::Type::Integer:
            store.setInteger(row, col, cursor.integer(i));
            break;
        case db::Value::Type::Real:
            store.setReal(row, col, cursor.real(i));
            break;
        case db::Value::Type::Text:
            store.setText(row, col, cursor.text(i));
            break;
        case db::Value::Type::Blob:
            store.setBlob(row, col, cursor.text(i));
            break;
    }
}

void RecordsetData::load(db::Cursor& cursor, int32_t maxRecords) {
    std::vector<FieldInfo> fields;
    for (const db::ColumnInfo& c : cursor.columns()) {
        int32_t a = 0;
        if (!c.baseTable.empty() && !c.isRowVersion) a |= adFldUpdatable;
        if (c.nullable) a |= adFldIsNullable | adFldMayBeNull;
        if (c.isLong) a |= adFldLong;
        if (c.isRowVersion) a |= adFldRowVersion;
        if (!c.isLong && !isTextType(c.adoType) && c.adoType != adVarBinary) a |= adFldFixed;
        if (c.adoType == adChar || c.adoType == adWChar) a |= adFldFixed;
        if (c.isKey) a |= adFldKeyColumn;
        // Made whole from the column in one step: built member by member, GCC's optimiser took the
        // reads of the column for reads of the half-made field (a false "may be used uninitialized").
        FieldInfo f{.name = c.name,
                    .type = c.adoType,
                    .definedSize = c.definedSize,
                    .precision = static_cast<uint8_t>(std::clamp(c.precision, 0, 255)),
                    .scale = static_cast<uint8_t>(std::clamp(c.scale, 0, 255)),
                    .attributes = a,
                    .hasBaseInfo = true,
                    .baseCatalog = c.baseCatalog,
                    .baseTable = c.baseTable,
                    .baseColumn = c.baseColumn,
                    .isKey = c.isKey,
                    .isRowVersion = c.isRowVersion};
        fields.push_back(std::move(f));
    }
    setFields(std::move(fields));
    const size_t n = fields_.size();
    store_ = ColumnStore(n);
    std::vector<db::CellView> cells(n);
    // A result larger than the memory left is an error of the call: the rows read so far are let
    // go and the recordset stays closed.
    try {
        while ((maxRecords <= 0 || static_cast<int32_t>(store_.rowCount()) < maxRecords) && cursor.next()) {
            cursor.row(cells.data());
            store_.appendRow(cells.data());
        }
    } catch (...) {
        close();
        throw;
    }
    openCommon();
}

// --- batch write ----------------------------------------------------------------------------------------

RecordsetData::Target RecordsetData::resolveTarget() const {
    std::string table = bareTableName(uniqueTable);
    if (table.empty()) {
        for (const auto& f : fields_) {
            if (!f.hasBaseInfo || f.baseTable.empty()) continue;
            if (table.empty())
                table = f.baseTable;
            else if (!text::equalsNoCase(table, f.baseTable))
                raise(err::E_FAIL, "Recordset",
                      "Insufficient base table information for updating or refreshing: the rows come from "
                      "several "
                      "tables; set the property \"Unique Table\".");
        }
        if (table.empty())
            raise(err::E_FAIL, "Recordset",
                  "Insufficient base table information for updating or refreshing.");
    }
    Target t;
    std::string catalog, spelled;
    for (size_t i = 0; i < fields_.size(); ++i) {
        const FieldInfo& f = fields_[i];
        if (!f.hasBaseInfo || f.baseColumn.empty() || !text::equalsNoCase(f.baseTable, table)) continue;
        if (spelled.empty()) spelled = f.baseTable, catalog = f.baseCatalog;
        t.columns.push_back(i);
        if (f.isKey) t.keys.push_back(i);
        if (f.isRowVersion && t.rowVersion < 0) t.rowVersion = static_cast<int>(i);
    }
    if (t.columns.empty())
        raise(err::E_FAIL, "Recordset",
              "Insufficient base table information for updating or refreshing: no column of " + table + ".");
    if (t.keys.empty())
        raise(err::E_FAIL, "Recordset", "Insufficient key column information for updating or refreshing.");
    t.sqlName = (catalog.empty() ? std::string() : quoteName(catalog) + "..") + quoteName(spelled);
    t.settable.assign(fields_.size(), 0);
    for (size_t c : t.columns) t.settable[c] = static_cast<int>(c) != t.rowVersion;
    return t;
}

void RecordsetData::addCondition(uint32_t row, size_t col, RowStatement& st) const {
    const ColumnStore::RawCell cell = store_.rawCell(row, col);
    const bool isNull = holdsNothing(cell.kind);
    st.where.push_back({col, isNull});
    if (!isNull) storedView(cell, st.params.emplace_back());
}

size_t RecordsetData::buildSameUpdate(const Target& t, uint32_t row, const RowStatement& last,
                                      db::CellView* params, std::vector<BindRoom>& rooms,
                                      RoomBinds& binds) const {
    // Run for every row of a batch: the common values (a kept text, a whole number, the date a
    // room holds, a stored text key) are bound in place, each field of the view set on its own.
    if (last.kind != 'U' || (status_[row] & (adRecDeleted | adRecNew))) return 0;
    const RowEdit* e = edits_.find(row);
    if (!e) return 0;
    const size_t n = last.columns.size();
    const size_t* columns = last.columns.data();
    uint64_t now = 0, kept = 0;
    size_t i = 0;
    for (const AssignedValues::Entry& a : e->assigned) {
        if (!t.settable[a.col]) continue;
        if (i == n || columns[i] != a.col) return 0;
        db::CellView& c = params[i];
        const Variant& v = a.value;
        if (a.isText()) {
            c.type = db::Value::Type::Text;
            c.bytes = edits_.textOf(a);
        } else {
            BindRoom& room = rooms[i];
            setCellView(c, fields_[a.col], v, room);
            if (c.type == db::Value::Type::Text && c.bytes.data() == room.date && i < 64) {
                // The room's text is a date's, always at this place: the same date as the last
                // run's is bound already.
                const uint64_t bit = uint64_t{1} << i;
                if ((binds.last & bit) && room.boundBits == room.serialBits) kept |= bit;
                room.boundBits = room.serialBits;
                now |= bit;
            }
        }
        ++i;
    }
    if (i != n || n == 0) return 0;
    size_t p = n;
    for (const WhereItem& w : last.where) {
        const ColumnStore::RawCell cell = store_.rawCell(row, w.col);
        const bool isNull = holdsNothing(cell.kind);
        if (isNull != w.isNull) return 0;
        if (!isNull) storedView(cell, params[p++]);
    }
    binds.now = now;
    binds.kept = kept;
    return p;
}

void RecordsetData::buildRow(const Target& t, uint32_t row, RowStatement& st, std::vector<BindRoom>& rooms) const {
    st.columns.clear();
    st.where.clear();
    st.params.clear();
    const int32_t s = status_[row];
    const RowEdit* e = edits_.find(row);
    st.kind = (s & adRecDeleted) ? 'D' : (s & adRecNew) ? 'I' : 'U';
    if (st.kind == 'I') {
        // Every column of the table that was assigned a value; the others take their defaults.
        for (size_t c : t.columns) {
            const AssignedValues::Entry* a = e ? e->find(c) : nullptr;
            if (!t.settable[c] || !a || a->isEmpty()) continue;
            st.params.push_back(boundValue(edits_, fields_[c], *a, rooms[st.columns.size()]));
            st.columns.push_back(c);
        }
        return;
    }
    if (st.kind == 'U') {
        // The columns assigned (in column order) that the table has.
        if (e)
            for (const AssignedValues::Entry& a : e->assigned) {
                if (!t.settable[a.col]) continue;
                st.params.push_back(boundValue(edits_, fields_[a.col], a, rooms[st.columns.size()]));
                st.columns.push_back(a.col);
            }
        if (st.columns.empty()) return;
    }
    for (size_t k : t.keys) addCondition(row, k, st);
    int32_t criteria = updateCriteria;
    if (criteria == adCriteriaKey) return;
    if (criteria == adCriteriaTimeStamp) {
        if (t.rowVersion >= 0) {
            addCondition(row, static_cast<size_t>(t.rowVersion), st);
            return;
        }
        criteria = adCriteriaAllCols;  // no time stamp column: compare every column instead
    }
    auto isKey = [&](size_t c) { return std::find(t.keys.begin(), t.keys.end(), c) != t.keys.end(); };
    if (criteria == adCriteriaAllCols) {
        for (size_t c : t.columns)
            if (!isKey(c) && comparable(fields_[c])) addCondition(row, c, st);
    } else if (criteria == adCriteriaUpdCols) {
        for (size_t i = 0, n = st.columns.size(); i < n; ++i) {
            const size_t c = st.columns[i];
            if (!isKey(c) && comparable(fields_[c])) addCondition(row, c, st);
        }
    }
}

void RecordsetData::currentKeys(const Target& t, uint32_t row, RowStatement& st,
                                std::vector<BindRoom>& rooms) const {
    st.where.clear();
    st.params.clear();
    // The current values are made here; each key's view keeps its room.
    if (rooms.size() < t.keys.size()) rooms.resize(t.keys.size());
    for (size_t i = 0; i < t.keys.size(); ++i) {
        const size_t k = t.keys[i];
        Variant v = value(row, k);
        const bool isNull = v.isNull() || v.isEmpty();
        st.where.push_back({k, isNull});
        if (isNull) continue;
        db::CellView c = toCellView(fields_[k], v, rooms[i]);
        if (c.type == db::Value::Type::Text || c.type == db::Value::Type::Blob) {
            // `v` ends here: its bytes are copied into the room.
            rooms[i].text.assign(c.bytes);
            c.bytes = rooms[i].text;
        }
        st.params.push_back(c);
    }
}

std::string RecordsetData::renderStatement(const Target& t, const RowStatement& st) const {
    std::string sql;
    if (st.kind == 'D') {
        sql = "DELETE FROM " + t.sqlName;
    } else if (st.kind == 'I') {
        if (st.columns.empty()) return "INSERT INTO " + t.sqlName + " DEFAULT VALUES";
        std::string names, marks;
        for (size_t c : st.columns) {
            names += (names.empty() ? "" : ", ") + quoteName(fields_[c].baseColumn);
            marks += marks.empty() ? "?" : ", ?";
        }
        return "INSERT INTO " + t.sqlName + " (" + names + ") VALUES (" + marks + ")";
    } else {
        sql = "UPDATE " + t.sqlName + " SET ";
        for (size_t i = 0; i < st.columns.size(); ++i)
            sql += (i ? ", " : "") + quoteName(fields_[st.columns[i]].baseColumn) + " = ?";
    }
    return sql + renderWhere(st.where);
}

std::string RecordsetData::renderWhere(const std::vector<WhereItem>& items) const {
    std::string w;
    for (const auto& i : items) {
        w += w.empty() ? " WHERE " : " AND ";
        w += quoteName(fields_[i.col].baseColumn);
        w += i.isNull ? " IS NULL" : " = ?";
    }
    return w;
}

namespace {

// Statements of one batch, found by the shape of the row's statement (kind, columns, Null tests),
// so that rows of the same shape share one prepared statement and no text is built for them.
class ShapeCache {
  public:
    explicit ShapeCache(db::Connection& c) : conn_(c) {}
    template <class Render>
    db::Statement& get(const std::string& shape, Render&& render) {
        auto it = cache_.find(shape);
        if (it == cache_.end()) it = cache_.emplace(shape, conn_.prepare(render())).first;
        return *it->second;
    }

  private:
    db::Connection& conn_;
    std::unordered_map<std::string, std::unique_ptr<db::Statement>> cache_;
};

void addToShape(std::string& shape, size_t col, char flag = 0) {
    shape += static_cast<char>(col & 0xFF);
    shape += static_cast<char>((col >> 8) & 0xFF);
    if (flag) shape += flag;
}

}  // namespace

std::vector<RowFailure> RecordsetData::updateBatch(db::Connection& conn, int32_t affect) {
    requireUpdatable();
    finishEdit();
    return writeRows(conn, affectedRows(affect));
}

std::vector<RowFailure> RecordsetData::writeRows(db::Connection& conn,
                                                 const std::vector<uint32_t>& candidates) {
    std::vector<uint32_t> rows;
    rows.reserve(candidates.size());
    refusedBookmark = 0;
    for (uint32_t r : candidates)
        if (pending(r)) rows.push_back(r);
    if (rows.empty()) return {};
    conn.checkWritable();
    const Target t = resolveTarget();

    std::vector<uint32_t> written;
    written.reserve(rows.size());
    struct Refusal {
        uint32_t row;
        int32_t flag;
        AutomationError error;
    };
    std::vector<Refusal> refused;

    ShapeCache statements(conn);
    // A row's values are bound where they are: texts in the pending change (which stays until
    // the row is written) and in the store, dates and converted texts written out into `rooms`.
    std::vector<BindRoom> rooms(fields_.size());
    RowStatement st, last, readBack;
    st.columns.reserve(fields_.size());
    st.params.reserve(2 * fields_.size());
    st.where.reserve(fields_.size());
    db::Statement* statement = nullptr;  // the last row's, for the rows of the same shape
    const size_t rowVersion = t.rowVersion >= 0 ? static_cast<size_t>(t.rowVersion) : SIZE_MAX;
    std::string shape;
    // Rows found by their keys alone, without a row version to read back, are bound straight
    // into the last row's statement when they set the same columns.
    const bool sameShapeRows = updateCriteria == adCriteriaKey && rowVersion == SIZE_MAX;
    std::vector<db::CellView> same(sameShapeRows ? fields_.size() + t.keys.size() : 0);
    // The dates the last run bound from the rooms. A room holds the text of one date at a time,
    // always at the same place, so a value bound from it for the same date in the same statement
    // is the binding the statement still has: the driver is told to keep it (a stamp of one time
    // on every row is bound once).
    const db::Statement* roomsBoundBy = nullptr;
    RoomBinds binds;
    // Row versions the database stamped on written rows, read back for the store.
    std::vector<std::pair<uint32_t, db::Value>> stamps;

    const int depth = conn.transactionDepth();
    conn.beginTransaction();
    try {
        for (size_t i = 0; i < rows.size(); ++i) {
            const uint32_t row = rows[i];
            // The next rows' data is fetched while this row is written: the engine's work in
            // between evicts it from the caches.
            if (i + 2 < rows.size()) {
                edits_.prefetch(rows[i + 2]);
                store_.prefetchRow(rows[i + 2]);
            }
            if (i + 1 < rows.size()) {
                edits_.prefetchTexts(rows[i + 1]);
                for (size_t k : t.keys) store_.prefetchBytes(rows[i + 1], k);
            }
            std::span<const db::CellView> values;
            binds.last = statement == roomsBoundBy ? binds.now : 0;
            if (const size_t n = sameShapeRows && statement
                                     ? buildSameUpdate(t, row, last, same.data(), rooms, binds)
                                     : 0) {
                // An update of the columns the last row set, found by the same keys: its statement.
                st.kind = 'U';
                values = {same.data(), n};
            } else {
                binds.now = binds.kept = 0;
                buildRow(t, row, st, rooms);
                if (st.kind == 'U' && st.columns.empty()) {
                    written.push_back(row);
                    continue;
                }
                if (!statement || !st.sameShape(last)) {
                    // The shape of the statement (kind, columns, Null tests) finds it among those made.
                    shape.clear();
                    shape += st.kind;
                    for (size_t c : st.columns) addToShape(shape, c);
                    shape += '|';
                    for (const auto& w : st.where) addToShape(shape, w.col, w.isNull ? 'N' : 'V');
                    statement = &statements.get(shape, [&] { return renderStatement(t, st); });
                    last.kind = st.kind;
                    last.columns = st.columns;
                    last.where = st.where;
                }
                values = st.params;
            }

            roomsBoundBy = statement;
            try {
                int64_t n = statement->executeViews(values, binds.kept);
                if (n == 0 && st.kind != 'I') {
                    refused.push_back({row, adRecConcurrencyViolation, conflictError()});
                    continue;
                }
            } catch (const AutomationError& ex) {
                if (concernsBatch(ex)) throw;
                refused.push_back({row, statusFlagFor(ex), ex});
                continue;
            }
            written.push_back(row);
            if (st.kind != 'D' && rowVersion != SIZE_MAX) {
                // The database stamped a new row version: read it back so that the next write
                // under time-stamp criteria matches.
                currentKeys(t, row, readBack, rooms);
                shape = "R|";
                for (const auto& w : readBack.where) addToShape(shape, w.col, w.isNull ? 'N' : 'V');
                std::vector<db::Value> keys;
                for (const db::CellView& c : readBack.params) keys.push_back(db::Statement::borrowedValue(c));
                auto cursor = statements
                                  .get(shape,
                                       [&]() -> std::string {
                                           return "SELECT " + quoteName(fields_[rowVersion].baseColumn) +
                                                  " FROM " + t.sqlName + renderWhere(readBack.where);
                                       })
                                  .query(keys);
                if (cursor->next()) stamps.emplace_back(row, cursor->value(0));
            }
        }
        if (allOrNothing && !refused.empty()) {
            refusedBookmark = static_cast<double>(refused.front().row) + 1.0;
            throw refused.front().error;
        }
        if (conn.transactionDepth() <= depth) {
            // The server ended the transaction itself after a row's failure: nothing was kept.
            if (!refused.empty()) throw refused.front().error;
            throw AutomationError(err::E_FAIL, "ADODB.Recordset",
                                  "The transaction of the batch update was aborted.");
        }
        conn.commit();
    } catch (...) {
        try {
            if (conn.transactionDepth() > depth) conn.rollback();
        } catch (...) {
        }
        throw;
    }

    // Committed: the written rows take the values they were written with as their stored values
    // and have no pending change any more; the refused ones keep theirs.
    clearAffected();
    // Per column, the last date stored and its cell: the rows of a run of one date (a time stamp
    // set on every row) share its stored text.
    struct LastDate {
        uint64_t bits = 0;
        bool stored = false;
        ColumnStore::RawCell cell{};
    };
    std::vector<LastDate> lastDate(fields_.size());
    // The rows go by in order with nothing in between to evict them: the processor's own
    // prefetching finds the edits, their texts and the store's rows without being asked.
    for (const uint32_t row : written) {
        int32_t& s = status_[row];
        if (!(s & adRecDeleted)) {
            const bool inserted = s & adRecNew;
            if (inserted)  // columns the insert left out hold what the database gave them (Null here)
                for (size_t c = 0; c < fields_.size(); ++c) store_.setNull(row, c);
            // The values the row's statement set, as buildRow bound them.
            if (const RowEdit* e = edits_.find(row))
                for (const AssignedValues::Entry& a : e->assigned) {
                    if (!t.settable[a.col]) continue;
                    if (a.isText()) {
                        store_.setText(row, a.col, edits_.textOf(a));
                        continue;
                    }
                    if (a.value.type() == automation::vbLong) {  // bound as a whole number
                        store_.setInteger(row, a.col, a.value.rawLong());
                        continue;
                    }
                    if (inserted && a.value.isEmpty()) continue;
                    if (a.value.type() == automation::vbDate) {
                        const auto bits = std::bit_cast<uint64_t>(a.value.rawDouble());
                        LastDate& last = lastDate[a.col];
                        if (!last.stored || last.bits != bits) {
                            storeCell(store_, row, a.col, toCellView(fields_[a.col], a.value, rooms[0]));
                            last = {bits, true, store_.rawCell(row, a.col)};
                        } else {
                            store_.setRawCell(row, a.col, last.cell);  // stored values never change in place
                        }
                        continue;
                    }
                    storeCell(store_, row, a.col, toCellView(fields_[a.col], a.value, rooms[0]));
                }
        }
        s = (s & adRecDeleted) ? kDead | kAffected : adRecUnmodified | kAffected;
    }
    edits_.erase(written);
    for (const auto& [row, stamp] : stamps) storeDbValue(store_, row, rowVersion, stamp);
    std::vector<RowFailure> failures;
    for (auto& r : refused) {
        int32_t& s = status_[r.row];
        s = (s & kPendingMask) | r.flag | kAffected;
        RowEdit& e = editFor(r.row);
        RowEdit::Extra& extra = edits_.extraOf(e);
        extra.errorNumber = r.error.number();
        extra.errorText = r.error.description();
        failures.push_back({r.row, std::move(r.error)});
    }
    countDirty_ = true;
    resetChunks();
    return failures;
}

// --- on the attached connection -------------------------------------------------------------------------

namespace {

[[noreturn]] void raiseRowFailures(Connection& conn, const std::vector<RowFailure>& failures) {
    for (const auto& f : failures) conn.Errors()->add(f.error);
    for (const auto& f : failures)
        if (f.error.number() == err::DB_E_CONCURRENCYVIOLATION) throw f.error;
    throw failures.front().error;
}

}  // namespace

Connection& RecordsetData::openConnection() const {
    if (!connection || !connection->isOpen()) raise(err::adErrInvalidConnection, "Recordset");
    return *connection;
}

bool RecordsetData::immediate() const {
    return (lockType_ == adLockOptimistic || lockType_ == adLockPessimistic) && connection &&
           connection->isOpen();
}

void RecordsetData::writeNow(const std::vector<uint32_t>& rows) {
    Connection& conn = openConnection();
    auto failures = conn.guarded([&](db::Connection& d) { return writeRows(d, rows); });
    if (!failures.empty()) raiseRowFailures(conn, failures);
}

void RecordsetData::updateBatch(int32_t affect) {
    requireOpen();
    Connection& conn = openConnection();
    auto failures = conn.guarded([&](db::Connection& d) { return updateBatch(d, affect); });
    if (!failures.empty()) raiseRowFailures(conn, failures);
}

void RecordsetData::resync(int32_t affect, int32_t resyncValues) {
    requireOpen();
    Connection& conn = openConnection();
    auto failures = conn.guarded([&](db::Connection& d) { return resync(d, affect, resyncValues); });
    if (!failures.empty()) raiseRowFailures(conn, failures);
}

// --- resync -------------------------------------------------------------------------------------------

std::vector<RowFailure> RecordsetData::resync(db::Connection& conn, int32_t affect, int32_t resyncValues) {
    requireOpen();
    finishEdit();
    if (resyncValues != adResyncAllValues && resyncValues != adResyncUnderlyingValues)
        raise(err::adErrInvalidArgument, "Recordset");

    // One query per base table that brings its key columns.
    struct Group {
        std::string table;
        std::vector<size_t> columns;
        std::vector<size_t> keys;
        std::unique_ptr<db::Statement> stmt;
    };
    std::vector<Group> groups;
    for (size_t i = 0; i < fields_.size(); ++i) {
        const FieldInfo& f = fields_[i];
        if (!f.hasBaseInfo || f.baseTable.empty() || f.baseColumn.empty()) continue;
        std::string name =
            (f.baseCatalog.empty() ? "" : quoteName(f.baseCatalog) + "..") + quoteName(f.baseTable);
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const Group& x) { return text::equalsNoCase(x.table, name); });
        if (g == groups.end()) {
            groups.push_back({name, {}, {}, nullptr});
            g = groups.end() - 1;
        }
        g->columns.push_back(i);
        if (f.isKey) g->keys.push_back(i);
    }
    std::erase_if(groups, [](const Group& g) { return g.keys.empty(); });
    if (groups.empty())
        raise(err::E_FAIL, "Recordset", "Insufficient key column information for updating or refreshing.");
    for (auto& g : groups) {
        std::string sql = "SELECT ";
        for (size_t i = 0; i < g.columns.size(); ++i)
            sql += (i ? ", " : "") + quoteName(fields_[g.columns[i]].baseColumn);
        sql += " FROM " + g.table;
        for (size_t i = 0; i < g.keys.size(); ++i)
            sql += (i ? " AND " : " WHERE ") + quoteName(fields_[g.keys[i]].baseColumn) + " = ?";
        g.stmt = conn.prepare(sql);
    }

    std::vector<RowFailure> failures;
    ColumnStore scratch(fields_.size());
    scratch.appendRow();
    for (uint32_t row : affectedRows(affect)) {
        if (status_[row] & (adRecNew | kDead)) continue;
        bool gone = false;
        for (auto& g : groups) {
            std::vector<db::Value> params;
            bool nullKey = false;
            for (size_t k : g.keys) {
                Variant v = originalValue(row, k);
                nullKey |= v.isNull();
                params.push_back(toDbValue(fields_[k], v));
            }
            if (nullKey) continue;  // a row of an outer join without this table's part
            auto cursor = g.stmt->query(params);
            if (!cursor->next()) {
                gone = true;
                break;
            }
            for (size_t i = 0; i < g.columns.size(); ++i) {
                const size_t c = g.columns[i];
                if (resyncValues == adResyncAllValues) {
                    loadCell(store_, row, c, *cursor, static_cast<int>(i));
                } else {
                    loadCell(scratch, 0, c, *cursor, static_cast<int>(i));
                    RowEdit& e = editFor(row);
                    auto& underlying = edits_.extraOf(e).underlying;
                    if (underlying.empty()) underlying.resize(fields_.size());
                    underlying[c] = cellToVariant(fields_[c], scratch, 0, c);
                }
            }
        }
        if (gone) {
            status_[row] = kDead | adRecDBDeleted;
            edits_.erase(row);
            failures.push_back(
                {row, AutomationError(err::DB_E_CONCURRENCYVIOLATION, "ADODB.Recordset",
                                      "Key value for this row was changed or deleted at the data "
                                      "store. The local row is now deleted.")});
            continue;
        }
        if (resyncValues == adResyncAllValues) {
            edits_.erase(row);
            status_[row] = adRecUnmodified | (status_[row] & kAffected);
        } else if (RowEdit* e = edits_.find(row);
                   e && (!e->extra || e->extra->underlying.size() < fields_.size())) {
            edits_.extraOf(*e).underlying.resize(fields_.size());
        }
    }
    // Columns without a base table keep the underlying value they had (the original one).
    if (resyncValues == adResyncUnderlyingValues) {
        edits_.forEach([&](uint32_t row, RowEdit& e) {
            if (!e.extra || e.extra->underlying.empty()) return;
            auto& underlying = e.extra->underlying;
            for (size_t c = 0; c < fields_.size(); ++c)
                if (underlying[c].isEmpty() && !(status_[row] & adRecNew)) {
                    bool inGroup = false;
                    for (auto& g : groups)
                        inGroup |= std::find(g.columns.begin(), g.columns.end(), c) != g.columns.end();
                    if (!inGroup) underlying[c] = originalValue(row, c);
                }
        });
    }
    countDirty_ = true;
    resetChunks();
    return failures;
}

}  // namespace kx::ado::detail
