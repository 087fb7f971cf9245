/*
 * Implements the Recordset's automation surface as a thin layer over a shared RecordsetData, which
 * holds the rows, the position, pending changes and the connection. The Recordset itself keeps
 * only settings that must be fixed before opening: the source text, cursor location and type, the
 * maximum number of records, and whether a lock type was chosen explicitly. Their setters refuse
 * once the data is open. Open and Requery turn the source into SQL, run it on the attached
 * connection (or through ShapeProvider for shape commands) and load every row into the data.
 * Navigation, editing, filtering and batch write-back are handed straight to RecordsetData, and
 * classInfo maps ADO member names and optional arguments onto these methods.
 */
#include "platform/ado/Recordset.h"

#include "platform/ado/AdoError.h"
#include "platform/ado/RecordsetData.h"
#include "platform/ado/ShapeCommand.h"
#include "platform/ado/ShapeProvider.h"
#include "platform/automation/ClassInfo.h"
#include "platform/db/Connection.h"
#include "platform/db/Cursor.h"

namespace kx::ado {

using automation::AutomationError;
using automation::make;
using automation::Ptr;
using automation::Variant;

// The data is created first because Fields and every property getter and setter below share it.
Recordset::Recordset() : data_(std::make_shared<detail::RecordsetData>()) {
    fields_ = make<ado::Fields>(data_);
    // The lambdas capture this shared_ptr copy, not the Recordset, so a Property a caller keeps
    // stays usable after the Recordset is destroyed.
    auto d = data_;
    // Makes a text property bound through a pointer-to-member to one std::string of RecordsetData;
    // a read returns the string, and a write stores v.toString().
    auto textProperty = [&](const char* name, std::string detail::RecordsetData::*member) {
        return make<Property>(
            name, adBSTR, [d, member] { return Variant(d.get()->*member); },
            [d, member](const Variant& v) { d.get()->*member = v.toString(); });
    };
    properties_ = make<ado::Properties>(std::vector<Ptr<Property>>{
        textProperty("Unique Table", &detail::RecordsetData::uniqueTable),
        textProperty("Unique Schema", &detail::RecordsetData::uniqueSchema),
        textProperty("Unique Catalog", &detail::RecordsetData::uniqueCatalog),
        make<Property>(
            "Update Criteria", adInteger, [d] { return Variant(d->updateCriteria); },
            [d](const Variant& v) {
                int32_t c = v.toLong();
                // Values outside adCriteriaKey..adCriteriaTimeStamp raise adErrInvalidArgument and
                // leave the stored criteria unchanged; Update Resync below has no such check.
                if (c < adCriteriaKey || c > adCriteriaTimeStamp)
                    raise(err::adErrInvalidArgument, "Recordset");
                d->updateCriteria = c;
            }),
        make<Property>(
            "Update Resync", adInteger, [d] { return Variant(d->updateResync); },
            [d](const Variant& v) { d->updateResync = v.toLong(); }),
    });
}

// Defined here, where RecordsetData is a complete type, since the header only forward-declares it.
Recordset::~Recordset() = default;

// --- connection -----------------------------------------------------------------------------------

Variant Recordset::ActiveConnection() const {
    // With no connection attached this reports Nothing rather than an empty variant.
    return data_->connection ? Variant(data_->connection) : Variant::nothing();
}

void Recordset::setActiveConnection(const Variant& connection) {
    // Any object, Nothing included, attaches or detaches; any other value is taken as a connection
    // string.
    if (connection.isObject()) {
        if (connection.isNothing()) {
            data_->connection.reset();
            return;
        }
        // An object that is not a Connection is refused, and the current connection stays
        // attached.
        auto c = automation::objectCast<Connection>(connection.toObject());
        if (!c) raise(err::adErrInvalidArgument, "Recordset");
        data_->connection = c;
        return;
    }
    // If Open throws, the assignment below is never reached, so the previous connection stays
    // attached.
    std::string cs = connection.toString();
    auto c = make<Connection>();
    c->Open(cs);
    data_->connection = c;
}

Ptr<Connection> Recordset::connection() const {
    return data_->connection;
}

// --- cursor properties ---------------------------------------------------------------------------

bool Recordset::BOF() const {
    return data_->bof();
}
bool Recordset::EndOfFile() const {
    return data_->eof();
}
int32_t Recordset::AbsolutePosition() const {
    return data_->absolutePosition();
}
void Recordset::setAbsolutePosition(int32_t position) {
    data_->setAbsolutePosition(position);
}
Variant Recordset::Bookmark() const {
    return Variant(data_->bookmark());
}
void Recordset::setBookmark(const Variant& bookmark) {
    data_->setBookmark(bookmark);
}

void Recordset::setCursorLocation(int32_t location) {
    // Like the other pre-open settings, this checks the open state before the value, so an open
    // recordset reports adErrObjectOpen even for a bad value.
    if (data_->isOpen()) raise(err::adErrObjectOpen, "Recordset");
    if (location != adUseNone && location != adUseServer && location != adUseClient)
        raise(err::adErrInvalidArgument, "Recordset");
    cursorLocation_ = location;
}

void Recordset::setCursorType(int32_t type) {
    if (data_->isOpen()) raise(err::adErrObjectOpen, "Recordset");
    // The whole range adOpenUnspecified..adOpenStatic is accepted, although opening later forces
    // adOpenStatic.
    if (type < adOpenUnspecified || type > adOpenStatic) raise(err::adErrInvalidArgument, "Recordset");
    cursorType_ = type;
}

int32_t Recordset::LockType() const {
    return data_->lockType();
}

void Recordset::setLockType(int32_t type) {
    if (data_->isOpen()) raise(err::adErrObjectOpen, "Recordset");
    // adLockUnspecified is ignored and does not mark the lock type as chosen, so Open still
    // applies its own default.
    if (type == adLockUnspecified) return;
    if (type < adLockReadOnly || type > adLockBatchOptimistic) raise(err::adErrInvalidArgument, "Recordset");
    data_->setLockType(type);
    // Records an explicit choice so that Open and openResult keep it instead of applying their
    // defaults.
    lockTypeSet_ = true;
}

int32_t Recordset::EditMode() const {
    // Unlike most getters here, EditMode raises on a closed recordset.
    if (!data_->isOpen()) raise(err::adErrObjectClosed, "Recordset");
    return data_->editMode();
}

Variant Recordset::Filter() const {
    // A closed recordset reports 0 whatever filter the data may hold.
    return data_->isOpen() ? data_->filter() : Variant(0);
}
void Recordset::setFilter(const Variant& filter) {
    data_->setFilter(filter);
}
std::string Recordset::Sort() const {
    return data_->sort();
}
void Recordset::setSort(const std::string& sort) {
    data_->setSort(sort);
}

void Recordset::setMaxRecords(int32_t n) {
    if (data_->isOpen()) raise(err::adErrObjectOpen, "Recordset");
    if (n < 0) raise(err::adErrInvalidArgument, "Recordset");
    maxRecords_ = n;
}

int32_t Recordset::RecordCount() const {
    return data_->recordCount();
}
Variant Recordset::Source() const {
    return source_;
}

void Recordset::setSource(const Variant& source) {
    if (data_->isOpen()) raise(err::adErrObjectOpen, "Recordset");
    // The source is always stored as text, whether it arrives by Set or by plain assignment.
    source_ = Variant(source.toString());
}

int32_t Recordset::State() const {
    return data_->isOpen() ? adStateOpen : adStateClosed;
}
int32_t Recordset::Status() const {
    return data_->status();
}
std::pair<int32_t, std::string> Recordset::rowError() const {
    return data_->rowError();
}
size_t Recordset::memoryUsed() const {
    return data_->memoryUsed();
}

// --- opening and closing ----------------------------------------------------------------------------

void Recordset::openResult(Ptr<Connection> conn, const std::string& source, db::Cursor& cursor) {
    if (data_->isOpen()) raise(err::adErrObjectOpen, "Recordset");
    // The connection and source are recorded before the empty-result check, so even a command
    // without rows sets ActiveConnection and Source.
    data_->connection = std::move(conn);
    source_ = Variant(source);
    cursorLocation_ = adUseClient;
    cursorType_ = adOpenStatic;
    // Read-only unless the caller chose a lock type explicitly before.
    if (!lockTypeSet_) data_->setLockType(adLockReadOnly);
    if (cursor.columns().empty()) return;  // a command without rows leaves the recordset closed
    data_->load(cursor, maxRecords_);
}

void Recordset::Open(const Variant& source, const Variant& activeConnection, int32_t cursorType,
                     int32_t lockType, int32_t options) {
    if (data_->isOpen()) raise(err::adErrObjectOpen, "Recordset");
    // A missing or empty argument keeps the current connection; anything else goes through
    // setActiveConnection, so a string here opens a new connection.
    if (!activeConnection.isMissing() && !activeConnection.isEmpty()) setActiveConnection(activeConnection);
    // Explicit arguments pass through the same setters as the properties, with their range checks;
    // the unspecified defaults keep values set earlier.
    if (cursorType != adOpenUnspecified) setCursorType(cursorType);
    if (lockType != adLockUnspecified) setLockType(lockType);
    // An omitted source falls back to the Source property, and the chosen text is written back so
    // Source and Requery see it.
    std::string text = source.isMissing() || source.isEmpty() ? source_.toString() : source.toString();
    source_ = Variant(text);

    if (text.empty() && !data_->connection) {
        // A recordset of appended fields, without a connection: always updatable unless the
        // caller asked for read-only.
        if (data_->fields().empty()) raise(err::adErrInvalidConnection, "Recordset");
        if (!lockTypeSet_) data_->setLockType(adLockBatchOptimistic);
        cursorType_ = adOpenStatic;
        data_->openEmpty();
        return;
    }
    // With a connection but no text there is nothing to run.
    if (text.empty()) raise(err::adErrInvalidArgument, "Recordset", "The recordset has no source to open.");
    // Checked only after the appended-fields case, which needs no connection.
    if (!data_->connection || !data_->connection->isOpen()) raise(err::adErrInvalidConnection, "Recordset");
    Connection& conn = *data_->connection;
    std::string sql = text;
    if (options != adCmdUnspecified) {
        // Only the command-type bits count. For example, Open "AD" with adCmdTable runs SELECT *
        // FROM AD, adCmdStoredProc runs EXEC AD, and adCmdText or no kind runs the text unchanged.
        const int32_t kind = options & (adCmdText | adCmdTable | adCmdStoredProc | adCmdTableDirect);
        if (kind == adCmdTable || kind == adCmdTableDirect)
            sql = "SELECT * FROM " + text;
        else if (kind == adCmdStoredProc)
            sql = "EXEC " + text;
    }
    cursorType_ = adOpenStatic;  // a client cursor is always static
    if (!lockTypeSet_) data_->setLockType(adLockReadOnly);
    // A shape command goes to ShapeProvider only when the provider serves this connection;
    // otherwise it runs below as ordinary SQL.
    if (isShapeCommand(sql) && ShapeProvider::serves(conn)) {
        ShapeProvider::open(*data_, conn, sql);
        cursorLocation_ = adUseClient;
        return;
    }
    // Both the query and the full load of its rows happen inside the guarded call on the
    // underlying db::Connection.
    conn.guarded([&](db::Connection& d) {
        auto cursor = d.query(sql);
        data_->load(*cursor, maxRecords_);
    });
    cursorLocation_ = adUseClient;
}

void Recordset::Close() {
    if (!data_->isOpen()) raise(err::adErrObjectClosed, "Recordset");
    data_->close();
}

// The options argument is accepted for the member table and otherwise unused.
void Recordset::Requery(int32_t) {
    if (!data_->isOpen()) raise(err::adErrObjectClosed, "Recordset");
    if (!data_->connection || !data_->connection->isOpen()) raise(err::adErrInvalidConnection, "Recordset");
    Connection& conn = *data_->connection;
    // The stored source text is what runs again.
    std::string sql = source_.toString();
    if (isShapeCommand(sql) && ShapeProvider::serves(conn)) {
        // The shape path closes the data and drops its chapters before ShapeProvider::open fills
        // it afresh.
        data_->close();
        data_->chapters.reset();
        ShapeProvider::open(*data_, conn, sql);
        return;
    }
    conn.guarded([&](db::Connection& d) {
        // The query runs before the old rows are closed, so a query that throws leaves the current
        // rows in place.
        auto cursor = d.query(sql);
        data_->close();
        data_->load(*cursor, maxRecords_);
    });
}

// --- navigation ---------------------------------------------------------------------------------------

void Recordset::MoveFirst() {
    data_->moveFirst();
}
void Recordset::MoveLast() {
    data_->moveLast();
}
void Recordset::MoveNext() {
    data_->moveNext();
}
void Recordset::MovePrevious() {
    data_->movePrevious();
}
void Recordset::Move(int32_t numRecords, const Variant& start) {
    data_->move(numRecords, start);
}

Variant Recordset::GetRows(int32_t rows, const Variant& start, const Variant& fields) {
    return data_->getRows(rows, start, fields);
}

// --- editing ------------------------------------------------------------------------------------------

namespace {

// Applies `fields` / `values` of AddNew and Update: one name (or ordinal) and one value, or two
// arrays of the same length.
void assignFields(detail::RecordsetData& d, const Variant& fields, const Variant& values) {
    Variant f = fields.resolved();
    // A missing or empty field list assigns nothing, so Update then only saves the edit in
    // progress.
    if (f.isMissing() || f.isEmpty()) return;
    auto index = [&](const Variant& k) {
        Variant key = k.resolved();
        // A string is looked up by name, and anything else is converted to an ordinal. Both are
        // range-checked, so with 3 fields an index of 3 or a negative index raises
        // adErrItemNotFound.
        int i = key.isString() ? d.fieldIndex(key.stringRef()) : key.toLong();
        if (i < 0 || i >= static_cast<int>(d.fields().size())) raise(err::adErrItemNotFound, "Recordset");
        return static_cast<size_t>(i);
    };
    if (f.isArray()) {
        Variant v = values.resolved();
        if (!v.isArray()) raise(err::adErrInvalidArgument, "Recordset");
        const auto& fa = f.arrayRef();
        const auto& va = v.arrayRef();
        // The element counts must match, but the lower bounds may differ because each array is
        // walked from its own lbound; fields(0..1) pair with values(1..2).
        if (fa.count() != va.count()) raise(err::adErrInvalidArgument, "Recordset");
        for (int32_t i = 0; i < fa.count(); ++i)
            d.setValue(index(fa.get(fa.lbound() + i)), va.get(va.lbound() + i));
    } else {
        // A single key takes the whole values argument as its value.
        d.setValue(index(f), values);
    }
}

}  // namespace

void Recordset::AddNew(const Variant& fieldList, const Variant& values) {
    // The new row starts before any field is assigned. With a field list the values are applied
    // and saved at once; without one, the row stays in edit until Update.
    data_->addNew();
    if (!fieldList.isMissing() && !fieldList.isEmpty()) {
        assignFields(*data_, fieldList, values);
        data_->update();
    }
}

void Recordset::Update(const Variant& fields, const Variant& values) {
    // The closed check comes first, so assignFields never runs on a closed recordset.
    if (!data_->isOpen()) raise(err::adErrObjectClosed, "Recordset");
    assignFields(*data_, fields, values);
    data_->update();
}

void Recordset::CancelUpdate() {
    data_->cancelUpdate();
}
void Recordset::CancelBatch(int32_t affect) {
    data_->cancelBatch(affect);
}
void Recordset::Delete(int32_t affect) {
    data_->deleteRows(affect);
}

// --- write-back ---------------------------------------------------------------------------------------

void Recordset::UpdateBatch(int32_t affectRecords) {
    if (!data_->isOpen()) raise(err::adErrObjectClosed, "Recordset");
    data_->updateBatch(affectRecords);
}

void Recordset::Resync(int32_t affectRecords, int32_t resyncValues) {
    if (!data_->isOpen()) raise(err::adErrObjectClosed, "Recordset");
    data_->resync(affectRecords, resyncValues);
}

bool Recordset::Supports(int32_t options) const {
    // adHoldRecords, adMovePrevious, adBookmark, adApproxPosition, adUpdateBatch, adResync, adFind,
    // and adAddNew / adDelete / adUpdate unless read-only.
    int32_t supported = 0x100 | 0x200 | 0x2000 | 0x4000 | 0x10000 | 0x20000 | 0x80000;
    // The add, delete and update bits are added only when the lock type allows changes.
    if (data_->lockType() != adLockReadOnly) supported |= 0x1000400 | 0x1000800 | 0x1008000;
    // True only when every requested bit is in the supported set: a request mixing a supported bit
    // with an unsupported one returns false, and 0 returns true.
    return (options & ~supported) == 0;
}

// --- member table -----------------------------------------------------------------------------------------

const automation::ClassInfo& Recordset::classInfo() const {
    using namespace automation;
    using R = Recordset;
    // Built once and shared. Getters and lets are registered separately per direction, and
    // ActiveConnection and Source accept both Set and plain assignment.
    static const ClassInfo info(
        "Recordset",
        {
            propGet("Properties", &R::Properties),
            propGet("AbsolutePosition", &R::AbsolutePosition),
            propLet("AbsolutePosition", &R::setAbsolutePosition),
            propGet("ActiveConnection", &R::ActiveConnection),
            propSet("ActiveConnection", &R::setActiveConnection),
            propLet("ActiveConnection", &R::setActiveConnection),
            propGet("BOF", &R::BOF),
            propGet("Bookmark", &R::Bookmark),
            propLet("Bookmark", &R::setBookmark),
            propGet("CursorType", &R::CursorType),
            propLet("CursorType", &R::setCursorType),
            propGet("EOF", &R::EndOfFile),
            // rs("NAME") and rs(0) reach a field through the default member, rs.Fields the collection.
            propGet("Fields",
                    +[](R& self, const Variant& index) -> Variant {
                        // Without an argument the collection itself is returned; with one,
                        // Fields.Item does the lookup and raises its not-found error.
                        if (index.isMissing()) return Variant(self.Fields());
                        return Variant(self.Fields()->Item(index));
                    },
                    {Variant::missing()})
                .asDefault(),
            propGet("LockType", &R::LockType),
            propLet("LockType", &R::setLockType),
            propGet("MaxRecords", &R::MaxRecords),
            propLet("MaxRecords", &R::setMaxRecords),
            propGet("RecordCount", &R::RecordCount),
            propSet("Source", &R::setSource),
            propLet("Source", &R::setSource),
            propGet("Source", &R::Source),
            method("AddNew", &R::AddNew, {Variant::missing(), Variant::missing()}),
            method("CancelUpdate", &R::CancelUpdate),
            method("Close", &R::Close),
            method("Delete", &R::Delete, {static_cast<int32_t>(adAffectCurrent)}),
            method("GetRows", &R::GetRows,
                   {static_cast<int32_t>(adGetRowsRest), Variant::missing(), Variant::missing()}),
            method("Move", &R::Move, {Variant::missing()}),
            method("MoveNext", &R::MoveNext),
            method("MovePrevious", &R::MovePrevious),
            method("MoveFirst", &R::MoveFirst),
            method("MoveLast", &R::MoveLast),
            method("Open", &R::Open,
                   {Variant::missing(), Variant::missing(), static_cast<int32_t>(adOpenUnspecified),
                    static_cast<int32_t>(adLockUnspecified), static_cast<int32_t>(adCmdUnspecified)}),
            method("Requery", &R::Requery, {static_cast<int32_t>(adOptionUnspecified)}),
            method("Resync", &R::Resync,
                   {static_cast<int32_t>(adAffectAll), static_cast<int32_t>(adResyncAllValues)}),
            method("Update", &R::Update, {Variant::missing(), Variant::missing()}),
            propGet("EditMode", &R::EditMode),
            propGet("CursorLocation", &R::CursorLocation),
            propLet("CursorLocation", &R::setCursorLocation),
            method("Supports", &R::Supports),
            method("UpdateBatch", &R::UpdateBatch, {static_cast<int32_t>(adAffectAll)}),
            method("CancelBatch", &R::CancelBatch, {static_cast<int32_t>(adAffectAll)}),
            propGet("Filter", &R::Filter),
            propLet("Filter", &R::setFilter),
            propGet("Status", &R::Status),
            propGet("State", &R::State),
            propGet("Sort", &R::Sort),
            propLet("Sort", &R::setSort),
        });
    return info;
}

}  // namespace kx::ado
