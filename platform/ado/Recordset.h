#pragma once
// A recordset with a client-side static cursor: the rows are read completely when it opens and
// stay usable after the connection is detached (`ActiveConnection = Nothing`) or closed. Changes
// are kept in the recordset (pending) until UpdateBatch writes them on whatever connection is
// attached then. Without a connection and source, Open makes an empty recordset of the fields
// added with Fields.Append.
//
//     auto conn = make<Connection>();
//     conn->Open("provider=sqloledb;data source=/path/crm.db");
//     auto rs = make<Recordset>();
//     rs->setCursorLocation(adUseClient);
//     rs->Open(Variant("SELECT * FROM AD"), Variant(conn), adOpenStatic, adLockBatchOptimistic);
//     rs->setActiveConnection(Variant::nothing());
//     for (; !rs->EndOfFile(); rs->MoveNext()) rs->Fields()->Item("NAME")->Value();
#include <memory>
#include <string>

#include "platform/ado/AdoConstants.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Properties.h"
#include "platform/automation/Object.h"

namespace kx::db {
class Cursor;
}

namespace kx::ado {

namespace detail {
class RecordsetData;
}

class Recordset : public automation::Object {
  public:
    Recordset();
    ~Recordset() override;

    // --- properties ---------------------------------------------------------------------------------
    // The Connection object, or Nothing.
    automation::Variant ActiveConnection() const;
    // Nothing detaches; a Connection attaches; a text opens a new connection with it.
    void setActiveConnection(const automation::Variant& connection);
    bool BOF() const;
    // EOF (the C library's EOF macro forbids that name in C++; late-bound callers use "EOF").
    bool EndOfFile() const;
    // 1-based position; adPosUnknown (-1) when there are no rows, adPosBOF / adPosEOF at the ends.
    int32_t AbsolutePosition() const;
    void setAbsolutePosition(int32_t position);
    automation::Variant Bookmark() const;
    void setBookmark(const automation::Variant& bookmark);
    int32_t CursorLocation() const noexcept { return cursorLocation_; }
    void setCursorLocation(int32_t location);
    int32_t CursorType() const noexcept { return cursorType_; }
    void setCursorType(int32_t type);
    int32_t LockType() const;
    void setLockType(int32_t type);
    int32_t EditMode() const;
    automation::Ptr<ado::Fields> Fields() const { return fields_; }
    // A FilterGroupEnum value (adFilterNone, adFilterPendingRecords, ...) or criteria text.
    automation::Variant Filter() const;
    void setFilter(const automation::Variant& filter);
    std::string Sort() const;
    void setSort(const std::string& sort);
    int32_t MaxRecords() const noexcept { return maxRecords_; }
    void setMaxRecords(int32_t n);
    int32_t RecordCount() const;
    automation::Variant Source() const;
    void setSource(const automation::Variant& source);
    int32_t State() const;
    // RecordStatusEnum flags of the current row.
    int32_t Status() const;
    // "Unique Table", "Unique Schema", "Unique Catalog", "Update Criteria", "Update Resync".
    automation::Ptr<ado::Properties> Properties() const { return properties_; }

    // --- methods --------------------------------------------------------------------------------------
    void AddNew(const automation::Variant& fieldList = automation::Variant::missing(),
                const automation::Variant& values = automation::Variant::missing());
    // Ends the edit in progress unsaved; with no edit in progress, withdraws the current row's
    // pending change (its insertion, change or deletion).
    void CancelUpdate();
    void CancelBatch(int32_t affect = adAffectAll);
    void Close();
    void Delete(int32_t affect = adAffectCurrent);
    automation::Variant GetRows(int32_t rows = adGetRowsRest,
                                const automation::Variant& start = automation::Variant::missing(),
                                const automation::Variant& fields = automation::Variant::missing());
    void Move(int32_t numRecords, const automation::Variant& start = automation::Variant::missing());
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    void Open(const automation::Variant& source = automation::Variant::missing(),
              const automation::Variant& activeConnection = automation::Variant::missing(),
              int32_t cursorType = adOpenUnspecified, int32_t lockType = adLockUnspecified,
              int32_t options = adCmdUnspecified);
    void Requery(int32_t options = adOptionUnspecified);
    void Resync(int32_t affectRecords = adAffectAll, int32_t resyncValues = adResyncAllValues);
    void Update(const automation::Variant& fields = automation::Variant::missing(),
                const automation::Variant& values = automation::Variant::missing());
    // Writes every pending row (see RecordsetBatch.cpp for how refusals are handled). When rows
    // were refused, raises 0x80040E38 if any of them met a conflict, else the first row's error;
    // the connection's Errors list every refusal.
    void UpdateBatch(int32_t affectRecords = adAffectAll);
    bool Supports(int32_t cursorOptions) const;

    // --- C++ only -----------------------------------------------------------------------------------
    automation::Ptr<Connection> connection() const;
    // The error a batch write or resync left on the current row (number 0 when none).
    std::pair<int32_t, std::string> rowError() const;
    // Opens on a result already produced by `conn` (used by Connection.Execute).
    void openResult(automation::Ptr<Connection> conn, const std::string& source, db::Cursor& cursor);
    // Bytes held for the rows (for measurement).
    size_t memoryUsed() const;
    detail::RecordsetData& data() const { return *data_; }

    const automation::ClassInfo& classInfo() const override;

  private:
    std::shared_ptr<detail::RecordsetData> data_;
    automation::Ptr<ado::Fields> fields_;
    automation::Ptr<ado::Properties> properties_;
    automation::Variant source_ = std::string();
    int32_t cursorLocation_ = adUseServer;
    int32_t cursorType_ = adOpenForwardOnly;
    bool lockTypeSet_ = false;
    int32_t maxRecords_ = 0;
};

}  // namespace kx::ado
