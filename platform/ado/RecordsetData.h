#pragma once
// The state behind a Recordset and its Fields: the columns, the rows in compact storage, pending
// changes, the filtered and sorted view with its cursor, and the batch writer. Recordset, Fields
// and Field objects share one instance, so a Field keeps working whichever object the caller holds.
//
// Rows are numbered by their place in the store and keep that number for the recordset's life
// (bookmarks are these numbers). The view lists the rows the cursor walks, in order. A row's
// pending change (new, changed or deleted) lives beside the stored values, which stay the
// original values until a batch write or a resync replaces them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ado/AdoConstants.h"
#include "platform/ado/ColumnStore.h"
#include "platform/ado/Connection.h"
#include "platform/ado/FieldInfo.h"
#include "platform/ado/FieldValue.h"
#include "platform/ado/FilterCriteria.h"
#include "platform/ado/RowEdits.h"
#include "platform/automation/Variant.h"
#include "platform/base/AutomationError.h"

namespace kx::db {
class Connection;
class Cursor;
class Value;
}  // namespace kx::db

namespace kx::ado::detail {

class RecordsetData;

// What a shaped recordset adds to its rows: the values of its chapter fields (adChapter), and the
// child recordsets that follow its current row.
class ChapterSource {
  public:
    virtual ~ChapterSource() = default;
    // The value of chapter field `col` for stored row `row`: the child recordset showing its rows.
    virtual automation::Variant chapter(const RecordsetData& parent, uint32_t row, size_t col) = 0;
    // Told whenever the parent's current row may have changed.
    virtual void currentRowChanged(const RecordsetData& parent) = 0;
};

// Errors of rows that a batch write or resync could not handle, reported to the connection.
struct RowFailure {
    uint32_t row;
    automation::AutomationError error;
};

class RecordsetData {
  public:
    RecordsetData();

    // --- shape and lifecycle -----------------------------------------------------------------
    const std::vector<FieldInfo>& fields() const noexcept { return fields_; }
    // The index of a field by name (without regard to case), or -1.
    int fieldIndex(std::string_view name) const;
    void appendField(FieldInfo f);
    void deleteField(size_t index);
    // Replaces the shape (when opening on a query).
    void setFields(std::vector<FieldInfo> fields);

    bool isOpen() const noexcept { return open_; }
    // Changes whenever fields are replaced or removed: Field objects of an earlier shape refuse to work.
    uint64_t shapeGeneration() const noexcept { return shapeGeneration_; }
    // Reads every row of the cursor (up to maxRecords when > 0) and opens.
    void load(db::Cursor& cursor, int32_t maxRecords);
    // Opens with the appended fields and no rows.
    void openEmpty();
    void close();

    // --- cursor ---------------------------------------------------------------------------------
    bool bof() const;
    bool eof() const {
        // Asked once per row of a walk: answered here while the count of visible rows is known.
        if (open_ && !countDirty_) return pos_ >= static_cast<int64_t>(view_.size()) || visibleCount_ == 0;
        return countedEof();
    }
    int32_t recordCount() const;
    int32_t absolutePosition() const;
    void setAbsolutePosition(int32_t position);
    double bookmark() const;
    void setBookmark(const automation::Variant& bookmark);
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    void move(int32_t count, const automation::Variant& start);
    // The current row; raises adErrNoCurrentRecord (3021) when there is none.
    uint32_t currentRow() const {
        // (A position before the first row, -1, is out of the view's range as an unsigned number.)
        if (open_ && static_cast<uint64_t>(pos_) < view_.size()) [[likely]] {
            const uint32_t row = view_[static_cast<size_t>(pos_)];
            if (!(status_[row] & kDead)) [[likely]]
                return row;
        }
        return currentRowOrRaise();
    }
    bool hasCurrentRow() const;

    // --- values ---------------------------------------------------------------------------------
    automation::Variant value(uint32_t row, size_t col) const {
        if (fields_[col].type == adChapter && chapters) [[unlikely]]
            return chapters->chapter(*this, row, col);
        if (!edits_.empty()) return editedValue(row, col);
        return cellToVariant(fields_[col], store_, row, col);
    }
    automation::Variant originalValue(uint32_t row, size_t col) const;
    automation::Variant underlyingValue(uint32_t row, size_t col) const;
    // Assigns a value to a field of the current row (starts an edit when none is in progress).
    void setValue(size_t col, const automation::Variant& v) {
        // While no long value is being appended, a value that needs no conversion goes straight to
        // the edit of the current row: the edit in progress (each assignment after a row's first),
        // or one started on an unchanged row (a row's first). The kind of value is settled first: a
        // value that needs converting (and may not convert) takes the full path, which raises
        // before an edit starts.
        if (appendRow_ == UINT32_MAX) {
            const FieldInfo& f = fields_[col];
            if (v.isString()) {
                if (isTextType(f.type) && f.definedSize > 0 &&
                    v.stringRef().size() <= static_cast<size_t>(f.definedSize)) {
                    if (RowEdit* e = editing_ ? editing_ : beginFreshEdit()) return edits_.putText(*e, col, v);
                }
            } else if (hasFieldType(f, v)) {
                if (RowEdit* e = editing_ ? editing_ : beginFreshEdit()) return edits_.putPlain(*e, col, v);
            }
        }
        assign(col, v);
    }
    int32_t actualSize(uint32_t row, size_t col) const;
    // Reading or assigning one field ends piecewise reading or appending of another.
    void touchField(size_t col) noexcept {
        // Neither is going on (asked one by one: an assignment that follows then knows nothing is
        // appended without asking again).
        if (chunkRow_ == UINT32_MAX && appendRow_ == UINT32_MAX) return;
        if (chunkCol_ != col) chunkRow_ = UINT32_MAX;
        if (appendCol_ != col) appendRow_ = UINT32_MAX;
    }
    automation::Variant getChunk(size_t col, int32_t length);
    void appendChunk(size_t col, const automation::Variant& data);

    // --- editing --------------------------------------------------------------------------------
    int32_t lockType() const noexcept { return lockType_; }
    void setLockType(int32_t t) noexcept {
        lockType_ = t;
        editing_ = nullptr;
    }
    int32_t editMode() const noexcept { return editMode_; }
    void addNew();
    // Ends the edit in progress; true when a row changed (for callers that write at once).
    bool update() {
        if (editMode_ == adEditNone) return false;
        endEdit();
        return true;
    }
    void cancelUpdate();
    void deleteRows(int32_t affect);
    int32_t status() const;
    // The error a batch write or resync left on the current row (number 0 when none).
    std::pair<int32_t, std::string> rowError() const;
    // Ends an edit in progress before the cursor moves or the view changes.
    [[gnu::always_inline]] void finishEdit() {
        if (editMode_ != adEditNone) endEdit();
    }
    bool hasPendingRows() const;

    // --- view ---------------------------------------------------------------------------------------
    const automation::Variant& filter() const noexcept { return filter_; }
    void setFilter(const automation::Variant& filter);
    const std::string& sort() const noexcept { return sort_; }
    void setSort(const std::string& sort);

    // GetRows: a (field, row) array of up to `rows` rows from the start position; moves past them.
    automation::Variant getRows(int32_t rows, const automation::Variant& start,
                                const automation::Variant& fields);

    // --- write-back -----------------------------------------------------------------------------------
    // The connection the recordset is attached to (null when detached). With adLockOptimistic or
    // adLockPessimistic and an open connection, every Update and Delete is written at once.
    automation::Ptr<Connection> connection;
    std::string uniqueTable, uniqueSchema, uniqueCatalog;
    // CriteriaEnum. By default a row is found by its key and the original values of the columns
    // the write changes, so a change someone else made to one of them since the read is refused as
    // a conflict instead of being overwritten.
    int32_t updateCriteria = adCriteriaUpdCols;
    int32_t updateResync = 1;  // kept for callers that set it; rows are not re-read after a write
    // With allOrNothing set, a batch write that meets a row the database refuses writes nothing:
    // it rolls back, leaves every row pending as it was and raises that row's error, and
    // refusedBookmark names the row (0 after a batch without a refusal).
    bool allOrNothing = false;
    double refusedBookmark = 0;
    // Writes the pending rows in one transaction. Rows the database refuses stay pending with a
    // status flag and their error; the rest are written and committed. Returns the refusals.
    std::vector<RowFailure> updateBatch(db::Connection& conn, int32_t affect);
    std::vector<RowFailure> writeRows(db::Connection& conn, const std::vector<uint32_t>& rows);
    // Re-reads rows from their base tables (all values, or only the underlying values).
    std::vector<RowFailure> resync(db::Connection& conn, int32_t affect, int32_t resyncValues);
    // updateBatch / resync on the attached connection: its Errors list what failed, and when rows
    // were refused the first conflict (0x80040E38), else the first row's error, is raised.
    void updateBatch(int32_t affect);
    void resync(int32_t affect, int32_t resyncValues);
    // Withdraws the pending changes of the affected rows.
    void cancelBatch(int32_t affect);
    // Stored rows (by bookmark) whose deletion the owner wrote by statements of its own instead of
    // a batch write: they leave the recordset as rows a batch write deleted do, whatever change was
    // pending on them. Bookmarks of rows that are not there any more are passed over.
    void forgetDeletedRows(std::span<const double> bookmarks);

    size_t memoryUsed() const;

    // --- shaped recordsets ---------------------------------------------------------------------------
    // The chapter fields' values and the children that follow the current row (null when the
    // recordset has no chapters).
    std::shared_ptr<ChapterSource> chapters;
    // From now on the view holds only these stored rows, in this order (filter and sort still
    // apply among them), and the cursor is on the first: a chapter showing its parent row's
    // children. Ends an edit in progress.
    void showOnly(std::span<const uint32_t> rows);
    // Replaces the rows with those of `cursor`, which has the columns of the fields (a chapter run
    // again for another parent row): Field objects the caller holds keep working.
    void replaceRows(db::Cursor& cursor);
    // The stored text of a text field's cell as the database delivered it, without making a
    // Variant (nullopt when the cell holds no text or the row has a pending change).
    std::optional<std::string_view> storedText(uint32_t row, size_t col) const {
        if (!isTextType(fields_[col].type)) return std::nullopt;
        return storedBytes(row, col);
    }
    // The number of stored rows (those a chapter may show).
    uint32_t storedRows() const noexcept { return static_cast<uint32_t>(status_.size()); }

  private:
    // Tells the chapters that the current row may have changed.
    void rowChanged() const {
        if (chapters) [[unlikely]]
            chapters->currentRowChanged(*this);
    }

    // The base table a batch write goes to, and its columns in this recordset.
    struct Target {
        std::string sqlName;  // [table] or [catalog]..[table]
        std::vector<size_t> columns;
        std::vector<size_t> keys;
        int rowVersion = -1;
        std::vector<uint8_t> settable;  // by field: a column of the table that a statement may set
    };
    Target resolveTarget() const;
    // A row-finding condition of a statement: a column and whether it tests for Null.
    struct WhereItem {
        size_t col;
        bool isNull;
        bool operator==(const WhereItem&) const = default;
    };
    // A row's statement as the batch writer builds it: its kind ('D', 'I' or 'U'), the columns it
    // sets, its row-finding conditions, and the values of both (conditions' values after the
    // columns'), bound where they lie.
    struct RowStatement {
        char kind = 0;
        std::vector<size_t> columns;  // SET columns of an UPDATE, the columns of an INSERT
        std::vector<WhereItem> where;
        std::vector<db::CellView> params;
        // Whether `o` is the same statement (with other values).
        bool sameShape(const RowStatement& o) const noexcept {
            return kind == o.kind && columns == o.columns && where == o.where;
        }
    };
    // Builds a row's statement: the columns and values assigned, then the row-finding conditions:
    // key columns with their original values, plus what "Update Criteria" adds. Texts are borrowed
    // from the pending change and the store; `rooms` holds what has to be written out (dates).
    void buildRow(const Target& t, uint32_t row, RowStatement& st, std::vector<BindRoom>& rooms) const;
    void addCondition(uint32_t row, size_t col, RowStatement& st) const;
    // Binds an UPDATE of the row into `params` (room for the values of `last`) when it has the shape
    // of `last` (an UPDATE of the same columns whose keys test the same way for Null), and returns
    // the number of values; 0, with `params` undefined, when it has not.
    // Dates are bound from the rooms (room i for params[i]): `binds.last` names those the last
    // run of the statement bound so; `binds.now` gets those of this row, `binds.kept` those of
    // them that are the same date as then (bits for the first 64).
    struct RoomBinds {
        uint64_t last = 0, now = 0, kept = 0;
    };
    // Inlined into the batch writer's loop, which runs it for every row: a call's passing of seven
    // arguments and saving of registers weighs on a body this short.
    [[gnu::always_inline]] inline size_t buildSameUpdate(const Target& t, uint32_t row, const RowStatement& last,
                                                  db::CellView* params, std::vector<BindRoom>& rooms,
                                                  RoomBinds& binds) const;
    // The conditions that find a written row by its current key values, to read it back.
    void currentKeys(const Target& t, uint32_t row, RowStatement& st, std::vector<BindRoom>& rooms) const;
    std::string renderStatement(const Target& t, const RowStatement& st) const;
    std::string renderWhere(const std::vector<WhereItem>& items) const;
    static void storeDbValue(ColumnStore& store, uint32_t row, size_t col, const db::Value& v);
    static void storeCell(ColumnStore& store, uint32_t row, size_t col, const db::CellView& v);
    void loadCell(ColumnStore& store, uint32_t row, size_t col, const db::Cursor& cursor, int index);

    // Private status flags: a row withdrawn or written away (never shown again), and a row the last
    // batch write or resync handled (adFilterAffectedRecords).
    static constexpr int32_t kDead = 0x40000000, kAffected = 0x20000000, kFlagMask = kDead | kAffected;

    uint32_t currentRowOrRaise() const;
    // setValue's full path: every check, the conversion to the field's type, the start of an edit.
    void assign(size_t col, const automation::Variant& v);
    // update with an edit in progress. Mostly the row's status changes and nothing else is to do
    // (inlined: the cursor ends an edit on every move).
    [[gnu::always_inline]] void endEdit() {
        int32_t& s = status_[editRow_];
        s = ((s & adRecNew) ? adRecNew : adRecModified) | (s & kFlagMask);
        editMode_ = adEditNone;
        RowEdit* e = editing_;
        editing_ = nullptr;
        if (!e || e->extra || editSnapshot_ || lockType_ == adLockOptimistic || lockType_ == adLockPessimistic)
            endEditRest(e);
    }
    // The rest of endEdit (given the edit when known): the copy for CancelUpdate let go, the row's
    // error cleared, the row written at once where the lock type asks for it.
    void endEditRest(RowEdit* e);
    automation::Variant editedValue(uint32_t row, size_t col) const;
    void openCommon();
    Connection& openConnection() const;
    bool immediate() const;
    void writeNow(const std::vector<uint32_t>& rows);
    // Starts the edit of the current row when that needs no check beyond a few comparisons: the
    // recordset open and updatable, no edit in progress, the row current, neither deleted nor with a
    // pending change. Returns the row's new edit, or null (nothing changed) when anything else holds.
    // (Inline, and calling nothing: the assignments around it need no stack frame.)
    RowEdit* beginFreshEdit() noexcept {
        // What requireUpdatable, currentRow and beginEdit would find, asked at once; anything else (an
        // edit in progress, a row with a pending change, a copy kept for CancelUpdate) is left to them.
        if (editMode_ != adEditNone || !open_ || lockType_ == adLockReadOnly || editSnapshot_ ||
            static_cast<uint64_t>(pos_) >= view_.size())
            return nullptr;
        const uint32_t row = view_[static_cast<size_t>(pos_)];
        const int32_t s = status_[row];
        if (s & (kDead | adRecDeleted)) return nullptr;
        RowEdit* e = edits_.addIfNone(row);
        if (!e) return nullptr;
        statusSnapshot_ = s;
        editMode_ = adEditInProgress;
        editRow_ = row;
        editing_ = e;
        return e;
    }

    // Starts an edit of the current row unless one is in progress (raises for a deleted row) and
    // returns the row's edit (made when it has none), remembered in editing_ for the assignments
    // that follow.
    RowEdit& beginEdit(uint32_t row);
    void withdraw(uint32_t row);
    std::optional<std::string_view> storedBytes(uint32_t row, size_t col) const;
    bool visible(uint32_t row) const;
    bool showsDeleted() const noexcept;
    // A live row with a change to write (new, changed or deleted).
    bool pending(uint32_t row) const noexcept {
        const int32_t s = status_[row];
        return !(s & kDead) && (s & (adRecNew | adRecModified | adRecDeleted));
    }
    void rebuildView();
    std::vector<uint32_t> affectedRows(int32_t affect) const;
    void clearAffected();
    void requireUpdatable() const;
    void requireOpen() const {
        if (!open_) raiseClosed();
    }
    [[noreturn]] void raiseClosed() const;
    [[noreturn]] static void raiseNoCurrentRecord();
    bool countedEof() const;
    RowEdit& editFor(uint32_t row);
    void resetChunks() noexcept {
        chunkRow_ = UINT32_MAX;
        appendRow_ = UINT32_MAX;
    }
    bool matches(const CriteriaNode& node, uint32_t row) const;
    void bindCriteria(CriteriaNode& node) const;

    std::vector<FieldInfo> fields_;
    // Folded name -> index, made on the first look-up by name after the shape changed: a result
    // read by position (most reads of one row) never needs it.
    mutable std::unordered_map<std::string, size_t> byName_;
    mutable bool byNameMade_ = false;
    ColumnStore store_;
    // Per stored row, RecordStatusEnum plus the private flags.
    std::vector<int32_t, BlockAllocator<int32_t>> status_;
    RowEdits edits_;
    bool open_ = false;
    uint64_t shapeGeneration_ = 0;
    int32_t lockType_ = 1;

    // The view and its cursor: pos_ -1 is BOF, view_.size() is EOF.
    std::vector<uint32_t, BlockAllocator<uint32_t>> view_;
    int64_t pos_ = -1;
    mutable bool countDirty_ = false;
    mutable int32_t visibleCount_ = 0;

    automation::Variant filter_;
    int32_t filterGroup_ = 0;
    std::unique_ptr<CriteriaNode> criteria_;
    std::string sort_;
    std::vector<std::pair<size_t, bool>> sortKeys_;  // field, descending
    // showOnly's rows: when set, the view is made of these instead of all stored rows.
    std::optional<std::vector<uint32_t>> shownRows_;

    // The edit in progress.
    int32_t editMode_ = 0;
    // The edit in progress on the current row, while the next assignment needs no check of the
    // recordset, the cursor or the row: set when an assignment, AppendChunk or AddNew starts or
    // continues the edit, null from the end of the edit on (and whenever the recordset opens, closes
    // or changes its lock type). Every change of the cursor, the view or a row's status ends the
    // edit first, and the edit's RowEdit stays where it is until the row's edit is erased.
    RowEdit* editing_ = nullptr;
    uint32_t editRow_ = UINT32_MAX;
    int64_t posBeforeAdd_ = -1;
    std::optional<RowEdit> editSnapshot_;
    int32_t statusSnapshot_ = 0;

    // Piecewise reading and appending of long fields.
    uint32_t chunkRow_ = UINT32_MAX;
    size_t chunkCol_ = 0;
    size_t chunkOffset_ = 0;  // bytes
    uint32_t appendRow_ = UINT32_MAX;
    size_t appendCol_ = 0;
};

}  // namespace kx::ado::detail
