/*
 * Holds a recordset's rows in a column store together with a status word per row, the pending
 * edits per row and a view: the list of row indices that the filter, sort and any shown-row subset
 * let through, with the cursor `pos_` as an index into that view (-1 is BOF, `view_.size()` is
 * EOF). Opening (`openEmpty`, `replaceRows`) resets status, edits, filter and sort and then
 * rebuilds the view, and so does changing the filter or sort, which then moves to the first row.
 * Navigation skips rows that `visible` rejects. Edits go through `beginEdit`, which snapshots the
 * row so `cancelUpdate` can restore it, and `addNew` appends a store row marked new. Deletions
 * only flip status bits, so `recordCount` recounts lazily through `countDirty_`. The column list
 * can change only while the recordset is closed.
 */
#include "platform/ado/RecordsetData.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ado/AdoConstants.h"
#include "platform/ado/AdoError.h"
#include "platform/ado/FieldValue.h"
#include "platform/automation/Conversions.h"
#include "platform/db/Cursor.h"
#include "platform/text/DateText.h"
#include "platform/text/Unicode.h"

namespace kx::ado::detail {

using automation::Variant;

namespace {
// A row is pending when it carries any of the new, modified or deleted bits; the pending-records
// filter group keeps exactly these rows.
constexpr int32_t kPendingMask = adRecNew | adRecModified | adRecDeleted;
}  // namespace

RecordsetData::RecordsetData() = default;

// --- shape and lifecycle -------------------------------------------------------------------------

int RecordsetData::fieldIndex(std::string_view name) const {
    // The name map is built lazily and rebuilt after any change to the columns clears
    // `byNameMade_`; keys are folded names, so two spellings with the same fold find the same
    // column.
    if (!byNameMade_) {
        byName_.clear();
        // A later column of the same name does not replace the first (rs("DSN") finds the first).
        for (size_t i = 0; i < fields_.size(); ++i) byName_.emplace(text::fold(fields_[i].name), i);
        byNameMade_ = true;
    }
    auto it = byName_.find(text::fold(name));
    // Returns -1 for an unknown name; every caller tests for a negative result.
    return it == byName_.end() ? -1 : static_cast<int>(it->second);
}

// Columns can be added only while closed, and a name whose fold matches an existing column raises
// instead of adding a second column.
void RecordsetData::appendField(FieldInfo f) {
    if (open_) raise(err::adErrIllegalOperation, "Fields");
    if (fieldIndex(f.name) >= 0)
        raise(err::adErrObjectInCollection, "Fields", "Object is already in collection. Cannot append.");
    fields_.push_back(std::move(f));
    byNameMade_ = false;
}

// The caller must pass an index within `fields_`, because it is not checked here.
void RecordsetData::deleteField(size_t index) {
    if (open_) raise(err::adErrIllegalOperation, "Fields");
    fields_.erase(fields_.begin() + static_cast<std::ptrdiff_t>(index));
    // Counts changes to the column list; the name map is also dropped so the next lookup sees the
    // shifted indices.
    ++shapeGeneration_;
    byNameMade_ = false;
}

// Replaces the whole column list without checking `open_`, so the store and the fields must be
// brought back into step by the caller, for example through `openEmpty` or `replaceRows`.
void RecordsetData::setFields(std::vector<FieldInfo> fields) {
    fields_ = std::move(fields);
    ++shapeGeneration_;
    byNameMade_ = false;
}

// Common tail of every open: each stored row starts unmodified, pending edits and any edit in
// progress are dropped, filter and sort return to none, and the view is rebuilt over all rows.
void RecordsetData::openCommon() {
    open_ = true;
    // Must come before `rebuildView`, which indexes `status_` by store row.
    status_.assign(store_.rowCount(), adRecUnmodified);
    edits_.clear();
    // `filter_` is what the Filter property reads back, and `filterGroup_` is the numeric group
    // the view actually uses; both are kept in step.
    filter_ = Variant(static_cast<int32_t>(adFilterNone));
    filterGroup_ = adFilterNone;
    criteria_.reset();
    sort_.clear();
    sortKeys_.clear();
    editMode_ = adEditNone;
    editing_ = nullptr;
    editSnapshot_.reset();
    resetChunks();
    // Leaves `pos_` at 0, which is EOF when there are no rows.
    rebuildView();
}

void RecordsetData::openEmpty() {
    // A store with one column per field and no rows, so both BOF and EOF hold after opening
    // because `recordCount()` is 0.
    store_ = ColumnStore(fields_.size());
    openCommon();
}

// Drops rows, status, edits and the view but keeps `fields_`, so the same columns are there for a
// later `openEmpty`.
void RecordsetData::close() {
    open_ = false;
    shownRows_.reset();
    // Chapters belong to the rows that went (a recordset opened again may have other columns).
    chapters.reset();
    store_ = ColumnStore();
    status_.clear();
    edits_.clear();
    view_.clear();
    pos_ = -1;
    criteria_.reset();
    sortKeys_.clear();
    editMode_ = adEditNone;
    editing_ = nullptr;
    editSnapshot_.reset();
    resetChunks();
}

void RecordsetData::raiseClosed() const {
    raise(err::adErrObjectClosed, "Recordset");
}

void RecordsetData::raiseNoCurrentRecord() {
    raise(err::adErrNoCurrentRecord, "Recordset");
}

// Updatable means open and with any lock type except read-only.
void RecordsetData::requireUpdatable() const {
    requireOpen();
    if (lockType_ == adLockReadOnly) raise(err::adErrFeatureNotAvailable, "Recordset");
}

// --- view ---------------------------------------------------------------------------------------------

bool RecordsetData::showsDeleted() const noexcept {
    // Deleted rows stay in the view only under the pending, affected and conflicting groups; every
    // other filter hides them.
    return filterGroup_ == adFilterPendingRecords || filterGroup_ == adFilterAffectedRecords ||
           filterGroup_ == adFilterConflictingRecords;
}

// Withdrawn rows (`kDead`) are never visible, and deleted ones only where `showsDeleted` allows.
// `row` must be a valid store row.
bool RecordsetData::visible(uint32_t row) const {
    int32_t s = status_[row];
    if (s & kDead) return false;
    if ((s & adRecDeleted) && !showsDeleted()) return false;
    return true;
}

bool RecordsetData::hasPendingRows() const {
    for (uint32_t r = 0; r < status_.size(); ++r)
        if (pending(r)) return true;
    return false;
}

// Rebuilds `view_` from scratch: it walks the shown-row subset, or all store rows, drops withdrawn
// rows, keeps rows by filter group or criteria, and then sorts.
void RecordsetData::rebuildView() {
    view_.clear();
    // Entries of `shownRows_` must be valid indices into `status_`.
    const auto rows = static_cast<uint32_t>(shownRows_ ? shownRows_->size() : status_.size());
    view_.reserve(rows);
    for (uint32_t k = 0; k < rows; ++k) {
        const uint32_t r = shownRows_ ? (*shownRows_)[k] : k;
        int32_t s = status_[r];
        if (s & kDead) continue;
        bool take;
        switch (filterGroup_) {
            case adFilterPendingRecords:
                take = (s & kPendingMask) != 0;
                break;
            case adFilterAffectedRecords:
                take = (s & kAffected) != 0;
                break;
            case adFilterConflictingRecords:
                take = (s & adRecConcurrencyViolation) != 0;
                break;
            default:
                // No group and the fetched-records group both come here: deleted rows are dropped
                // and only string criteria, if any, narrow the view further.
                take = !(s & adRecDeleted) && (!criteria_ || matches(*criteria_, r));
                break;
        }
        if (take) view_.push_back(r);
    }
    if (!sortKeys_.empty()) {
        // The stable sort keeps store order among rows whose keys are all equal, so sorting does
        // not reorder ties.
        std::stable_sort(view_.begin(), view_.end(), [&](uint32_t a, uint32_t b) {
            for (auto [col, desc] : sortKeys_) {
                Variant va = value(a, col), vb = value(b, col);
                int c;
                if (va.isNull() || vb.isNull()) {
                    // Nulls sort before values when ascending: with `a` Null and `b` set, c = 0 -
                    // 1 = -1, so `a` comes first. Two Nulls give 0 and fall through to the next
                    // key.
                    c = static_cast<int>(!va.isNull()) - static_cast<int>(!vb.isNull());
                } else {
                    auto r = automation::compare(va, vb, automation::CompareMethod::Text);
                    // Values that cannot be compared count as equal for this key.
                    c = r ? *r : 0;
                }
                // A descending key puts the larger value first by reversing the test on `c`.
                if (c != 0) return desc ? c > 0 : c < 0;
            }
            return false;
        });
    }
    // Every row taken is visible: none withdrawn, and deleted ones only where the filter shows them.
    visibleCount_ = static_cast<int32_t>(view_.size());
    countDirty_ = false;
    // The cursor goes to the first view entry, which is already visible because the view holds no
    // withdrawn rows and holds deleted ones only where the filter shows them.
    pos_ = 0;
    rowChanged();
}

// Loads every row of `cursor` into a fresh store and installs it only after the last row is read,
// so an exception while reading leaves the old rows in place.
void RecordsetData::replaceRows(db::Cursor& cursor) {
    const size_t n = fields_.size();
    // The cursor must yield exactly as many columns as the recordset has fields.
    if (cursor.columns().size() != n) raise(err::E_FAIL, "Recordset", "The rows do not have the recordset's columns.");
    ColumnStore store(n);
    std::vector<db::CellView> cells(n);
    while (cursor.next()) {
        cursor.row(cells.data());
        store.appendRow(cells.data());
    }
    store_ = std::move(store);
    // The old subset named rows of the old store, so it cannot apply to the new one.
    shownRows_.reset();
    openCommon();
}

// Restricts the view to the given store rows, in the order given unless a sort is set; the subset
// stays in force until the next `replaceRows`.
void RecordsetData::showOnly(std::span<const uint32_t> rows) {
    requireOpen();
    finishEdit();
    if (shownRows_)
        shownRows_->assign(rows.begin(), rows.end());
    else
        shownRows_.emplace(rows.begin(), rows.end());
    resetChunks();
    rebuildView();
}

// The count is recomputed lazily because adding, deleting and withdrawing rows leave those rows in
// `view_` and only set `countDirty_`. For example, a view of 5 rows in which one was just deleted,
// under no filter, counts 4.
int32_t RecordsetData::recordCount() const {
    requireOpen();
    if (countDirty_) {
        int32_t n = 0;
        for (uint32_t r : view_) n += visible(r);
        visibleCount_ = n;
        countDirty_ = false;
    }
    return visibleCount_;
}

// --- cursor -------------------------------------------------------------------------------------------

bool RecordsetData::bof() const {
    requireOpen();
    // With every row hidden, both BOF and EOF are true.
    return pos_ < 0 || recordCount() == 0;
}

bool RecordsetData::countedEof() const {
    requireOpen();
    return pos_ >= static_cast<int64_t>(view_.size()) || recordCount() == 0;
}

// Does not raise when closed; it just answers false. A deleted row still counts as current, and
// only a withdrawn one does not.
bool RecordsetData::hasCurrentRow() const {
    return open_ && pos_ >= 0 && pos_ < static_cast<int64_t>(view_.size()) &&
           !(status_[view_[static_cast<size_t>(pos_)]] & kDead);
}

uint32_t RecordsetData::currentRowOrRaise() const {
    requireOpen();
    if (!hasCurrentRow()) raise(err::adErrNoCurrentRecord, "Recordset");
    return view_[static_cast<size_t>(pos_)];
}

// Lands on the first visible entry, or on `view_.size()` (EOF) when none is visible.
void RecordsetData::moveFirst() {
    requireOpen();
    finishEdit();
    int64_t p = 0;
    while (p < static_cast<int64_t>(view_.size()) && !visible(view_[static_cast<size_t>(p)])) ++p;
    pos_ = p;
    resetChunks();
    rowChanged();
}

void RecordsetData::moveLast() {
    requireOpen();
    finishEdit();
    int64_t p = static_cast<int64_t>(view_.size()) - 1;
    while (p >= 0 && !visible(view_[static_cast<size_t>(p)])) --p;
    // When no entry is visible, the cursor goes to EOF rather than BOF.
    pos_ = p < 0 ? static_cast<int64_t>(view_.size()) : p;
    resetChunks();
    rowChanged();
}

void RecordsetData::moveNext() {
    requireOpen();
    finishEdit();
    if (eof()) raiseNoCurrentRecord();
    // The loop stops at the first visible entry, or at `size`, which leaves the cursor at EOF.
    int64_t p = pos_ + 1;
    const int64_t size = static_cast<int64_t>(view_.size());
    // A row neither withdrawn nor deleted is visible without asking further.
    while (p < size && (status_[view_[static_cast<size_t>(p)]] & (kDead | adRecDeleted)) &&
           !visible(view_[static_cast<size_t>(p)]))
        ++p;
    pos_ = p;
    resetChunks();
    rowChanged();
}

void RecordsetData::movePrevious() {
    requireOpen();
    finishEdit();
    if (bof()) raise(err::adErrNoCurrentRecord, "Recordset");
    // Taking the minimum lets a cursor at EOF step back to the last entry, since `pos_` may equal
    // the view size. Reaching -1 leaves the cursor at BOF.
    int64_t p = std::min<int64_t>(pos_, static_cast<int64_t>(view_.size())) - 1;
    while (p >= 0 && !visible(view_[static_cast<size_t>(p)])) --p;
    pos_ = p;
    resetChunks();
    rowChanged();
}

// `start` is either an integer that must be one of the first, last or current bookmark constants
// (other integers raise) or any other value taken as a bookmark. The move is then `count` visible
// rows from there. Without a start, moving forward from EOF or backward from BOF raises.
void RecordsetData::move(int32_t count, const Variant& start) {
    requireOpen();
    finishEdit();
    int64_t p = pos_;
    Variant s = start.resolved();
    if (!s.isMissing() && !s.isEmpty()) {
        if (s.type() == automation::vbLong || s.type() == automation::vbInteger) {
            int32_t which = s.toLong();
            if (which == adBookmarkFirst) {
                moveFirst();
                p = pos_;
            } else if (which == adBookmarkLast) {
                moveLast();
                p = pos_;
            } else if (which != adBookmarkCurrent) {
                raise(err::adErrInvalidArgument, "Recordset");
            }
        } else {
            setBookmark(s);
            p = pos_;
        }
    } else {
        if (count > 0 && eof()) raise(err::adErrNoCurrentRecord, "Recordset");
        if (count < 0 && bof()) raise(err::adErrNoCurrentRecord, "Recordset");
    }
    const int64_t size = static_cast<int64_t>(view_.size());
    const int dir = count >= 0 ? 1 : -1;
    // Each step skips invisible entries and stops once it passes either end. For example, with 3
    // visible entries, pos 1 and count 5, p goes to 2, then 3, and breaks, so the clamp gives 3,
    // which is EOF.
    for (int64_t k = count >= 0 ? count : -static_cast<int64_t>(count); k > 0; --k) {
        p += dir;
        while (p >= 0 && p < size && !visible(view_[static_cast<size_t>(p)])) p += dir;
        if (p < 0 || p >= size) break;
    }
    pos_ = std::clamp<int64_t>(p, -1, size);
    resetChunks();
    rowChanged();
}

int32_t RecordsetData::absolutePosition() const {
    // `recordCount()` runs first and refreshes `visibleCount_`, which the fast path below relies
    // on.
    if (recordCount() == 0) return adPosUnknown;
    if (pos_ < 0) return adPosBOF;
    if (pos_ >= static_cast<int64_t>(view_.size())) return adPosEOF;
    // When every entry in the view is visible, the position is just the index plus one. Otherwise
    // visible entries before the cursor are counted: with entries [a, deleted b, c] and the cursor
    // on c, the result is 2.
    if (visibleCount_ == static_cast<int32_t>(view_.size())) return static_cast<int32_t>(pos_ + 1);
    int32_t n = 0;
    for (int64_t p = 0; p < pos_; ++p) n += visible(view_[static_cast<size_t>(p)]);
    return n + 1;
}

// `position` is 1-based among visible rows only and must lie between 1 and the record count.
void RecordsetData::setAbsolutePosition(int32_t position) {
    requireOpen();
    finishEdit();
    if (position < 1 || position > recordCount()) raise(err::adErrInvalidArgument, "Recordset");
    int32_t n = 0;
    for (size_t p = 0; p < view_.size(); ++p) {
        if (visible(view_[p]) && ++n == position) {
            pos_ = static_cast<int64_t>(p);
            break;
        }
    }
    resetChunks();
    rowChanged();
}

double RecordsetData::bookmark() const {
    // A bookmark names the store row, not the view slot, so it stays valid across sorting and
    // filtering: store row 4 has bookmark 5.
    return static_cast<double>(currentRow()) + 1.0;
}

void RecordsetData::setBookmark(const Variant& bookmark) {
    requireOpen();
    finishEdit();
    // Any numeric value is accepted and truncated toward zero, so 3.7 names store row 2. The row
    // must be in the current view and not withdrawn.
    double d = bookmark.toDouble();
    if (d < 1 || d > static_cast<double>(status_.size())) raise(err::adErrInvalidArgument, "Recordset");
    uint32_t row = static_cast<uint32_t>(d - 1);
    auto it = std::find(view_.begin(), view_.end(), row);
    if (it == view_.end() || (status_[row] & kDead)) raise(err::adErrInvalidArgument, "Recordset");
    pos_ = it - view_.begin();
    resetChunks();
    rowChanged();
}

// --- values ----------------------------------------------------------------------------------------------

Variant RecordsetData::editedValue(uint32_t row, size_t col) const {
    if (const RowEdit* e = edits_.find(row)) {
        if (const AssignedValues::Entry* a = e->find(col)) return edits_.valueOf(*a);
        if (status_[row] & adRecNew) return Variant();
    }
    return cellToVariant(fields_[col], store_, row, col);
}

Variant RecordsetData::originalValue(uint32_t row, size_t col) const {
    // New rows have no original values, so every column reads Empty.
    if (status_[row] & adRecNew) return Variant();
    return cellToVariant(fields_[col], store_, row, col);
}

Variant RecordsetData::underlyingValue(uint32_t row, size_t col) const {
    const RowEdit* e = edits_.find(row);
    // When the row's edit carries an underlying row, that row answers; otherwise the stored value
    // does.
    if (const auto* u = e ? e->underlying() : nullptr) return (*u)[col];
    return originalValue(row, col);
}

RowEdit& RecordsetData::editFor(uint32_t row) {
    return edits_.get(row);
}

namespace {
// What CancelUpdate goes back to: a copy of the row's edit, or none when the row had none. Kept out
// of the way of the common start of an edit (on a row without one).
[[gnu::noinline]] void keepSnapshot(std::optional<RowEdit>& snapshot, const RowEdits& edits, const RowEdit* e) {
    snapshot = e ? std::optional<RowEdit>(edits.copyOf(*e)) : std::nullopt;
}
}  // namespace

// Deleted rows cannot be edited. Only the first call of an edit records what `cancelUpdate`
// restores, namely the row's edit and status. A snapshot is only written when there is an edit to
// copy or a stale snapshot to clear.
RowEdit& RecordsetData::beginEdit(uint32_t row) {
    if (status_[row] & adRecDeleted) raise(err::adErrNoCurrentRecord, "Recordset");
    RowEdit* e = edits_.find(row);
    if (editMode_ == adEditNone) {
        if (e || editSnapshot_) keepSnapshot(editSnapshot_, edits_, e);
        statusSnapshot_ = status_[row];
        editMode_ = adEditInProgress;
        editRow_ = row;
    }
    if (!e) e = &edits_.add(row);
    // The recordset is open and updatable and the row current (the callers made sure).
    if (row == editRow_) editing_ = e;
    return *e;
}

void RecordsetData::assign(size_t col, const Variant& v) {
    // The cheap test avoids a call in the usual case; `requireUpdatable` raises for a closed or
    // read-only recordset.
    if (!open_ || lockType_ == adLockReadOnly) requireUpdatable();
    const uint32_t row = currentRow();
    const FieldInfo& f = fields_[col];
    // Three paths: text that fits a text column is stored as it is, a value already of the field's
    // type is stored plain, and anything else goes through `coerceToField`, which can raise before
    // the row enters an edit.
    if (v.isString() && isTextType(f.type) &&
        ((f.definedSize > 0 && v.stringRef().size() <= static_cast<size_t>(f.definedSize)) ||
         fitsField(f, v.stringRef()))) {
        // The common assignments, a text to a text column or a value of the field's type, need no
        // conversion.
        edits_.putText(beginEdit(row), col, v);
    } else if (hasFieldType(f, v)) {
        edits_.putPlain(beginEdit(row), col, v);
    } else {
        Variant coerced = coerceToField(f, v);
        edits_.put(beginEdit(row), col, coerced);
    }
    // An assignment to the column that `appendChunk` was building ends that run, so the next
    // `appendChunk` replaces the value instead of extending it.
    if (appendRow_ == row && appendCol_ == col) appendRow_ = UINT32_MAX;
}

// Returns the raw stored bytes only while the store still holds the row's value, that is, for a
// row that is not new and a column that is not changed, and only for text and blob cells.
std::optional<std::string_view> RecordsetData::storedBytes(uint32_t row, size_t col) const {
    const RowEdit* e = edits_.find(row);
    if (e && ((status_[row] & adRecNew) || e->changed(col))) return std::nullopt;
    CellKind k = store_.kind(row, col);
    if (k == CellKind::Text || k == CellKind::Blob) return store_.bytes(row, col);
    return std::nullopt;
}

// Stored text counts characters and other stored kinds count bytes, except GUID and date columns,
// which are sized from the value. From the value, Null or Empty gives 0, a GUID string gives 16, a
// byte array its length, and anything else the defined size.
int32_t RecordsetData::actualSize(uint32_t row, size_t col) const {
    const FieldInfo& f = fields_[col];
    if (auto raw = storedBytes(row, col)) {
        if (isTextType(f.type)) return static_cast<int32_t>(charCount(*raw));
        if (f.type != adGUID && !isDateType(f.type)) return static_cast<int32_t>(raw->size());
    }
    Variant v = value(row, col);
    if (v.isNull() || v.isEmpty()) return 0;
    if (v.isString()) return static_cast<int32_t>(f.type == adGUID ? 16 : charCount(v.stringRef()));
    if (v.isArray()) return static_cast<int32_t>(v.arrayRef().byteData().size());
    return static_cast<int32_t>(f.definedSize);
}

// Successive calls on the same row and column continue from `chunkOffset_`, while a different row
// or column starts again at 0. Only long fields are allowed, and a negative length raises.
Variant RecordsetData::getChunk(size_t col, int32_t length) {
    const uint32_t row = currentRow();
    const FieldInfo& f = fields_[col];
    if (!(f.attributes & adFldLong)) raise(err::adErrIllegalOperation, "Field");
    if (length < 0) raise(err::adErrInvalidArgument, "Field");
    if (chunkRow_ != row || chunkCol_ != col) {
        chunkRow_ = row;
        chunkCol_ = col;
        chunkOffset_ = 0;
    }
    // Reading ends any AppendChunk run, so a later append starts a new value.
    appendRow_ = UINT32_MAX;
    std::string holder;
    std::string_view data;
    if (auto raw = storedBytes(row, col)) {
        data = *raw;
    } else {
        Variant v = value(row, col);
        if (v.isNull() || v.isEmpty()) return Variant::null();
        if (v.isArray()) {
            const auto& b = v.arrayRef().byteData();
            holder.assign(b.begin(), b.end());
        } else {
            holder = v.toString();
        }
        data = holder;
    }
    // A stored Null with no pending edit reads as Null even when its value came out as empty data.
    if (store_.kind(row, col) == CellKind::Null && data.empty() && !edits_.contains(row)) return Variant::null();
    // Once the offset reaches the end, every further call returns Null.
    if (chunkOffset_ >= data.size()) return Variant::null();
    std::string_view rest = data.substr(chunkOffset_);
    if (isTextType(f.type)) {
        // `length` characters, never splitting one.
        size_t bytes = 0, chars = 0;
        while (bytes < rest.size() && chars < static_cast<size_t>(length)) {
            ++bytes;
            while (bytes < rest.size() && (static_cast<unsigned char>(rest[bytes]) & 0xC0) == 0x80) ++bytes;
            ++chars;
        }
        chunkOffset_ += bytes;
        return Variant(rest.substr(0, bytes));
    }
    size_t n = std::min(rest.size(), static_cast<size_t>(length));
    chunkOffset_ += n;
    return Variant(std::vector<uint8_t>(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(n)));
}

// The first call on a row and column replaces the field's value, and later calls on the same row
// and column append to it. A Null piece clears the value only when it comes first and is ignored
// afterwards.
void RecordsetData::appendChunk(size_t col, const Variant& data) {
    requireUpdatable();
    const uint32_t row = currentRow();
    const FieldInfo& f = fields_[col];
    if (!(f.attributes & adFldLong)) raise(err::adErrIllegalOperation, "Field");
    Variant piece = data.resolved();
    RowEdit& e = beginEdit(row);
    const bool first = !(appendRow_ == row && appendCol_ == col);
    Variant& target = edits_.assigned(e, col);
    if (piece.isNull()) {
        if (first) target = Variant::null();
    } else if (isTextType(f.type)) {
        std::string s = piece.toString();
        // If the target is not text, for example after a Null, the piece replaces it instead of
        // being appended.
        if (first || !target.isString())
            target = Variant(std::move(s));
        else
            target = Variant(target.stringRef() + s);
    } else {
        std::vector<uint8_t> b = piece.toBytes();
        if (first || !target.isArray()) {
            target = Variant(std::move(b));
        } else {
            auto& dst = target.arrayMut().byteData();
            dst.insert(dst.end(), b.begin(), b.end());
        }
    }
    appendRow_ = row;
    appendCol_ = col;
    // Forces the next `getChunk` to start reading from offset 0.
    chunkRow_ = UINT32_MAX;
}

// --- editing --------------------------------------------------------------------------------------

void RecordsetData::addNew() {
    requireUpdatable();
    finishEdit();
    const uint32_t row = store_.appendRow(CellKind::Empty);
    status_.push_back(adRecNew);
    RowEdit& e = editFor(row);
    posBeforeAdd_ = pos_;
    view_.push_back(row);
    pos_ = static_cast<int64_t>(view_.size()) - 1;
    editMode_ = adEditAdd;
    editRow_ = row;
    editing_ = &e;
    // The new row is not yet part of `visibleCount_`.
    countDirty_ = true;
    resetChunks();
}

// Drops the cancel snapshot and clears any error recorded on the row.
void RecordsetData::endEditRest(RowEdit* e) {
    const uint32_t row = editRow_;
    if (!e) e = edits_.find(row);
    editSnapshot_.reset();
    if (e && e->extra) {
        e->extra->errorNumber = 0;
        e->extra->errorText.clear();
    }
    // Only these lock types write at once (asking the connection costs more).
    if ((lockType_ == adLockOptimistic || lockType_ == adLockPessimistic) && immediate()) writeNow({row});
}

// Undoes a row's pending change, keeping only its affected bit: a new row becomes withdrawn, and a
// modified or deleted row goes back to unmodified with its edit dropped. An unmodified row keeps
// its status.
void RecordsetData::withdraw(uint32_t row) {
    int32_t& s = status_[row];
    const int32_t affected = s & kAffected;
    if (s & adRecNew) {
        s = kDead | affected;
        edits_.erase(row);
    } else if (s & (adRecModified | adRecDeleted)) {
        s = adRecUnmodified | affected;
        edits_.erase(row);
    }
    countDirty_ = true;
}

// Three cases. During AddNew the new row is withdrawn and the cursor returns to where it was.
// During an edit the row's edit and status come back from the snapshot. With no edit in progress,
// the current row's pending change is withdrawn.
void RecordsetData::cancelUpdate() {
    requireOpen();
    resetChunks();
    editing_ = nullptr;
    if (editMode_ == adEditAdd) {
        const uint32_t row = editRow_;
        status_[row] = kDead;
        edits_.erase(row);
        // The added row is removed from the view only while it is still the last entry.
        if (!view_.empty() && view_.back() == row) view_.pop_back();
        editMode_ = adEditNone;
        // The clamp keeps the restored position within -1 and the shortened view.
        pos_ = std::clamp<int64_t>(posBeforeAdd_, -1, static_cast<int64_t>(view_.size()));
        countDirty_ = true;
        return;
    }
    if (editMode_ == adEditInProgress) {
        const uint32_t row = editRow_;
        if (editSnapshot_)
            edits_.restore(row, std::move(*editSnapshot_));
        else
            edits_.erase(row);
        status_[row] = statusSnapshot_;
        editSnapshot_.reset();
        editMode_ = adEditNone;
        return;
    }
    // No edit in progress: the row's pending change (insertion, change or deletion) is withdrawn.
    withdraw(currentRow());
}

// During AddNew, deleting just cancels the addition. Otherwise, new rows were never stored and
// become withdrawn, while other rows are marked deleted. The view is not rebuilt: deleted rows
// stay in `view_` and `visible` hides them.
void RecordsetData::deleteRows(int32_t affect) {
    requireUpdatable();
    if (editMode_ == adEditAdd) {
        cancelUpdate();
        return;
    }
    finishEdit();
    std::vector<uint32_t> deleted;
    for (uint32_t row : affectedRows(affect)) {
        int32_t& s = status_[row];
        if (s & adRecDeleted) continue;
        if (s & adRecNew) {
            s = kDead | (s & kAffected);
            edits_.erase(row);
        } else {
            s = adRecDeleted | (s & kAffected);
            deleted.push_back(row);
        }
    }
    countDirty_ = true;
    resetChunks();
    // Only rows marked deleted are handed on for an immediate write.
    if (immediate() && !deleted.empty()) writeNow(deleted);
}

int32_t RecordsetData::status() const {
    // Internal flags are masked off, so callers see only the status bits.
    return status_[currentRow()] & ~kFlagMask;
}

std::pair<int32_t, std::string> RecordsetData::rowError() const {
    const RowEdit* e = edits_.find(currentRow());
    // A row without a recorded error reports 0 and empty text.
    if (!e || !e->extra) return {0, {}};
    return {e->extra->errorNumber, e->extra->errorText};
}

// Current means the current row even if it is deleted. Group means the rows in the view, so it
// follows filter and subset. All and all-chapters mean every store row that is not withdrawn,
// ignoring the view. Any other value raises.
std::vector<uint32_t> RecordsetData::affectedRows(int32_t affect) const {
    std::vector<uint32_t> rows;
    if (affect == adAffectCurrent) {
        rows.push_back(currentRow());
    } else if (affect == adAffectGroup) {
        rows.reserve(view_.size());
        for (uint32_t r : view_)
            if (!(status_[r] & kDead)) rows.push_back(r);
    } else if (affect == adAffectAll || affect == adAffectAllChapters) {
        rows.reserve(status_.size());
        for (uint32_t r = 0; r < status_.size(); ++r)
            if (!(status_[r] & kDead)) rows.push_back(r);
    } else {
        raise(err::adErrInvalidArgument, "Recordset");
    }
    return rows;
}

void RecordsetData::clearAffected() {
    for (auto& s : status_) s &= ~kAffected;
}

// Each bookmark (store row plus one) marks that row withdrawn and drops its edit. Bookmarks out of
// range and rows already withdrawn are skipped without error.
void RecordsetData::forgetDeletedRows(std::span<const double> bookmarks) {
    requireOpen();
    finishEdit();
    for (double b : bookmarks) {
        if (b < 1 || b > static_cast<double>(status_.size())) continue;
        const auto row = static_cast<uint32_t>(b - 1);
        int32_t& s = status_[row];
        if (s & kDead) continue;
        s = kDead | (s & kAffected);
        edits_.erase(row);
    }
    countDirty_ = true;
    resetChunks();
}

void RecordsetData::cancelBatch(int32_t affect) {
    requireOpen();
    // An edit in progress is cancelled first, so an AddNew row is removed before the batch is
    // withdrawn.
    if (editMode_ != adEditNone) cancelUpdate();
    for (uint32_t row : affectedRows(affect)) withdraw(row);
    resetChunks();
}

// --- filter and sort ---------------------------------------------------------------------------------

namespace {

Variant literalVariant(const CriteriaLiteral& lit) {
    switch (lit.kind) {
        case CriteriaLiteral::Kind::Null:
            return Variant::null();
        case CriteriaLiteral::Kind::Text:
            return Variant(lit.text);
        case CriteriaLiteral::Kind::Number:
            // `strtod` stops at the first character it cannot read, and text with no number at all
            // gives 0.
            return Variant(std::strtod(lit.text.c_str(), nullptr));
        case CriteriaLiteral::Kind::Date: {
            double serial;
            if (parseStoredDate(lit.text, serial)) return Variant::date(serial);
            // Month/day/year as the filter syntax writes dates, then the regional form.
            int m, d, y, h = 0, mi = 0, s = 0;
            // At least month, day and year must be read; hour, minute and second default to 0. For
            // example, "1/5/2020" becomes "2020-01-05 00:00:00". Years below 100 skip this form
            // and go to the regional parse.
            if (std::sscanf(lit.text.c_str(), "%d/%d/%d %d:%d:%d", &m, &d, &y, &h, &mi, &s) >= 3) {
                std::string iso = std::to_string(y) + "-" + (m < 10 ? "0" : "") + std::to_string(m) + "-" +
                                  (d < 10 ? "0" : "") + std::to_string(d);
                char buf[16];
                std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", h, mi, s);
                if (y >= 100 && parseStoredDate(iso + buf, serial)) return Variant::date(serial);
            }
            if (auto p = text::parseDate(lit.text)) return Variant::date(*p);
            raise(err::adErrInvalidArgument, "Recordset",
                  "The filter date #" + lit.text + "# is not a date.");
        }
    }
    return Variant();
}

}  // namespace

// Resolves each clause's field to its column index, raising for an unknown name, and turns its
// literal into a value.
void RecordsetData::bindCriteria(CriteriaNode& node) const {
    forEachClause(node, [&](CriteriaClause& c) {
        c.fieldIndex = fieldIndex(c.field);
        if (c.fieldIndex < 0)
            raise(err::adErrItemNotFound, "Recordset", "Filter: no field named " + c.field + ".");
        Variant lit = literalVariant(c.value);
        if (c.op != CompareOp::Like && !lit.isNull()) {
            // The literal takes the field's type, so '5' compares as a number with a number field.
            try {
                lit = coerceToField(fields_[static_cast<size_t>(c.fieldIndex)], lit);
            } catch (const automation::AutomationError&) {
            }
        }
        c.bound = std::move(lit);
    });
}

// A Null literal supports only = and <>, as tests for Null or Empty values, and every other
// operator is false. A Null or Empty value fails every comparison with a non-null literal, and
// values that cannot be compared fail too.
bool RecordsetData::matches(const CriteriaNode& node, uint32_t row) const {
    return evaluateCriteria(node, [&](const CriteriaClause& c) {
        Variant v = value(row, static_cast<size_t>(c.fieldIndex));
        const bool vNull = v.isNull() || v.isEmpty();
        if (c.bound.isNull()) {
            if (c.op == CompareOp::Equal) return vNull;
            if (c.op == CompareOp::NotEqual) return !vNull;
            return false;
        }
        if (vNull) return false;
        if (c.op == CompareOp::Like) return likeMatch(v.toString(), c.bound.toString());
        auto r = automation::compare(v, c.bound, automation::CompareMethod::Text);
        if (!r) return false;
        switch (c.op) {
            case CompareOp::Less:
                return *r < 0;
            case CompareOp::Greater:
                return *r > 0;
            case CompareOp::LessEqual:
                return *r <= 0;
            case CompareOp::GreaterEqual:
                return *r >= 0;
            case CompareOp::NotEqual:
                return *r != 0;
            case CompareOp::Equal:
                return *r == 0;
            default:
                return false;
        }
    });
}

// A string sets criteria, and an empty string clears them. A number or Empty selects a filter
// group, which must be one of the five groups accepted here. Anything else raises. Parsing and
// binding happen before any state changes, so a rejected filter leaves the previous one in force.
void RecordsetData::setFilter(const Variant& filter) {
    requireOpen();
    finishEdit();
    Variant f = filter.resolved();
    std::unique_ptr<CriteriaNode> criteria;
    int32_t group = adFilterNone;
    if (f.isString()) {
        if (!f.stringRef().empty()) {
            criteria = parseCriteria(f.stringRef());
            bindCriteria(*criteria);
        }
    } else if (f.isNumericType() || f.isEmpty()) {
        group = f.toLong();
        if (group != adFilterNone && group != adFilterPendingRecords && group != adFilterAffectedRecords &&
            group != adFilterFetchedRecords && group != adFilterConflictingRecords)
            raise(err::adErrInvalidArgument, "Recordset");
        // The group is stored back as a Long, so the Filter property reads as a number.
        f = Variant(group);
    } else {
        raise(err::adErrInvalidArgument, "Recordset");
    }
    criteria_ = std::move(criteria);
    filterGroup_ = group;
    filter_ = f;
    rebuildView();
    moveFirst();
}

// Parses a comma-separated list of "name [ASC|DESC]" items. For example, "[Unit Price] DESC, Name"
// gives a descending key on Unit Price and then an ascending key on Name. Empty items are skipped,
// and any other word after a name raises.
void RecordsetData::setSort(const std::string& sort) {
    requireOpen();
    finishEdit();
    std::vector<std::pair<size_t, bool>> keys;
    size_t p = 0;
    while (p < sort.size()) {
        size_t comma = sort.find(',', p);
        if (comma == std::string::npos) comma = sort.size();
        std::string part = sort.substr(p, comma - p);
        p = comma + 1;
        auto trim = [](std::string& s) {
            size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
            s = a == std::string::npos ? "" : s.substr(a, b - a + 1);
        };
        trim(part);
        if (part.empty()) continue;
        bool desc = false;
        std::string name = part;
        if (part.front() == '[') {
            // Brackets allow spaces in a name, but not commas, because the list is split at commas
            // before the brackets are read.
            size_t close = part.find(']');
            if (close == std::string::npos) raise(err::adErrInvalidArgument, "Recordset");
            name = part.substr(1, close - 1);
            part = part.substr(close + 1);
        } else {
            size_t blank = part.find_first_of(" \t");
            name = part.substr(0, blank);
            part = blank == std::string::npos ? "" : part.substr(blank);
        }
        trim(part);
        if (text::equalsNoCase(part, "DESC"))
            desc = true;
        else if (!part.empty() && !text::equalsNoCase(part, "ASC"))
            raise(err::adErrInvalidArgument, "Recordset");
        int idx = fieldIndex(name);
        if (idx < 0) raise(err::adErrItemNotFound, "Recordset", "Sort: no field named " + name + ".");
        keys.emplace_back(static_cast<size_t>(idx), desc);
    }
    sortKeys_ = std::move(keys);
    // The text is kept as given, so the Sort property reads back unchanged.
    sort_ = sort;
    rebuildView();
    moveFirst();
}

// --- GetRows ------------------------------------------------------------------------------------------

Variant RecordsetData::getRows(int32_t rows, const Variant& start, const Variant& fieldList) {
    requireOpen();
    finishEdit();
    Variant s = start.resolved();
    if (!s.isMissing() && !s.isEmpty()) {
        if (s.type() == automation::vbLong || s.type() == automation::vbInteger) {
            int32_t which = s.toLong();
            if (which == adBookmarkFirst)
                moveFirst();
            else if (which == adBookmarkLast)
                moveLast();
            else if (which != adBookmarkCurrent)
                raise(err::adErrInvalidArgument, "Recordset");
        } else {
            setBookmark(s);
        }
    }
    if (pos_ < 0) moveFirst();
    if (eof()) raise(err::adErrNoCurrentRecord, "Recordset");

    std::vector<size_t> cols;
    auto addField = [&](const Variant& item) {
        Variant k = item.resolved();
        // A string names a field, and any other value is a zero-based index checked against the
        // field count.
        int idx = k.isString() ? fieldIndex(k.stringRef()) : k.toLong();
        if (idx < 0 || idx >= static_cast<int>(fields_.size())) raise(err::adErrItemNotFound, "Recordset");
        cols.push_back(static_cast<size_t>(idx));
    };
    Variant fl = fieldList.resolved();
    if (fl.isMissing() || fl.isEmpty()) {
        for (size_t i = 0; i < fields_.size(); ++i) cols.push_back(i);
    } else if (fl.isArray()) {
        const auto& a = fl.arrayRef();
        for (int32_t i = a.lbound(); i <= a.ubound(); ++i) addField(a.get(i));
    } else {
        addField(fl);
    }

    std::vector<uint32_t> taken;
    int64_t p = pos_;
    const int64_t size = static_cast<int64_t>(view_.size());
    while (p < size && (rows <= 0 || static_cast<int32_t>(taken.size()) < rows)) {
        if (visible(view_[static_cast<size_t>(p)])) taken.push_back(view_[static_cast<size_t>(p)]);
        ++p;
    }
    while (p < size && !visible(view_[static_cast<size_t>(p)])) ++p;
    pos_ = p;
    resetChunks();

    auto a = automation::Array::matrix(automation::vbVariant, 0, static_cast<int32_t>(cols.size()), 0,
                                       static_cast<int32_t>(taken.size()));
    for (size_t j = 0; j < taken.size(); ++j)
        for (size_t i = 0; i < cols.size(); ++i)
            a.set(static_cast<int32_t>(i), static_cast<int32_t>(j), value(taken[j], cols[i]));
    return Variant(std::move(a));
}

size_t RecordsetData::memoryUsed() const {
    // An estimate: the object itself, the store, the capacities of the status and view vectors,
    // and the pending edits.
    size_t n = sizeof(*this) + store_.memoryUsed() + blockMemorySize(status_.capacity() * sizeof(int32_t)) +
               blockMemorySize(view_.capacity() * sizeof(uint32_t));
    return n + edits_.memoryUsed();
}

}  // namespace kx::ado::detail
