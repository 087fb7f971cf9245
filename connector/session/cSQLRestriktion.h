#pragma once
// cSQLRestriktion: the rights layer between the session and the database. Its read side turns a
// caller's SELECT text into a recordset that holds only what the user on whose behalf it runs may
// see:
//
// - The query must be one plain SELECT whose first table (behind the top-level FROM) is a table
//   with access lists or a table everyone may read. Forms the layer refuses with 0x80040202 are
//   decided on the tokens of the text (never inside literals, comments or aliases): several
//   statements (one closing semicolon is allowed), set operators, SELECT INTO, unbalanced
//   parentheses, unterminated literals, a detail table other than joined to its master as
//   "M [m] [INNER] JOIN MDET [d] ON m.DSN = d.M_DSN [AND ...]" (no OR beside the equality), a
//   table on none of the lists (IsReadableTable) anywhere in the text, or named with a schema
//   other than dbo, an archive query other than "SELECT * FROM ARCHIV [WHERE ...] [ORDER BY ...]".
// - On the embedded database the engine keeps the rights (cSQLRestriktion_engine.cpp): the text
//   runs as written, and every table is reached only through guarded tables of the driver that
//   return only the rows the user may read and mask detail values, or is refused.
// - On a server every table with rights is read through a derived table under its own name (or
//   the caller's alias) that holds only the rows the user may read, the first table through the
//   user's row filter, every detail table through one that holds the masks in place of the values
//   the user may not read, or of every value of a row whose master the user may not read
//   (cSQLRestriktion_references.cpp). Each is fenced by a TOP, so that the server evaluates no
//   condition or expression of the caller on a row before its filter.
// - Either way an answer (its rows, their order, its fields, an error) never depends on what the
//   user may not read; only the time taken may.
// - Feature links (ADMKM, OBJMKM, ...) of a table with access lists, and the links between such
//   records (BOERSENOBJ, OBJANF), are read with their records only, and saved only by a user who
//   may change each record (LinkTables).
// - Archive entries are readable through the access list of their activity.
// - A result that holds columns of detail rows is handed back as a connection-less copy with
//   fields named TABLE.FIELD, in which the values of joined rows the user may not read are masked.
//   Only a result whose columns all come from one detail table and whose every row the user may
//   read (by the row's ACL, which the query must select) comes back as the server gives it, so
//   that detail values can be changed and written back.
//
// In password mode the text runs unchanged. An instance serves one call; nothing is kept between
// calls.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "connector/data/cDAL.h"
#include "connector/session/RestrictedQuery.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"
#include "platform/db/RowPolicy.h"

namespace kx::connector {

class cKXUtil;
class cUtil;
class cDBUtil;

class cSQLRestriktion : public kx::automation::Object {
  public:
    using Variant = kx::automation::Variant;
    using ObjectPtr = kx::automation::ObjectPtr;
    using RecordsetPtr = kx::automation::Ptr<kx::ado::Recordset>;

    cSQLRestriktion();
    ~cSQLRestriktion() override;
    const kx::automation::ClassInfo& classInfo() const override;

    // --- the interface, in order ----------------------------------------------------------------
    kx::automation::Ptr<cDAL> odal() const { return odal_; }
    // Nothing is ignored: the current object stays.
    void setodal(kx::automation::Ptr<cDAL> value);
    ObjectPtr Benutzer() const { return Benutzer_; }
    // Also takes the user's key from the object's GetBenDsn (by name).
    void setBenutzer(ObjectPtr value);
    // Drops the user object; "" is kept as Null.
    void setBenDSN(const std::string& value);
    std::string BenDSN() const;
    // The read side (see above). Every failure is raised with its number and description.
    RecordsetPtr SetRestriction(const std::string& strConnect, const std::string& stroldSQL,
                                ObjectPtr& oBenutzer, bool blnDBPassWordOK);
    // The save side (see cSQLRestriktion_save.cpp): checks, stamps and writes back the pending rows
    // of rstoSave for oBenutzer, in one write transaction. Refusals of the whole recordset raise
    // 0x80040203; other failures are raised with their number and a description that says whether
    // they came before or in the batch write.
    void SaveRecordset(const std::string& m_strConnectionString, RecordsetPtr& rstoSave, ObjectPtr& oBenutzer,
                       bool blnDBPassWordOK, ObjectPtr& Parent);
    // Gives the current row of a property recordset its picture term in DATEI when it has none and
    // has a Kennung: the compact code (letters and number of the Kennung without the blanks
    // between them), behind the user's folder template FOLDERPREFIXOBJ when there is one. The term
    // is cut to the column's size. A term that would not stay below the picture folder (rooted, a
    // drive, a ".." component, a wildcard) is not written. Never raises; on any failure DATEI keeps
    // its value.
    void Bilderpfad(RecordsetPtr& rsObj);

    // --- C++ only -----------------------------------------------------------------------------------
    // The right `kind` (2 read, 4 change, 8 delete) of oBenutzer on the record `key` names, judged as
    // a save judges the records a row joins: the record is looked for in every table with access
    // lists and among the archive entries (judged by their activity), and every row found must allow
    // it. A key that names no record counts only when this process handed it out (a record not
    // saved yet); under any other key, the empty one included, a missing record is refused like one
    // the user may not change. A check that cannot be made refuses. `why` gets a refusal's reason.
    bool RecordAllowed(const std::string& strConnect, const std::string& key, ObjectPtr& oBenutzer,
                       int32_t kind, std::string& why);
    // The tables with access lists, upper case.
    static const std::vector<std::string>& AclTables();
    // The text a server gets for stroldSQL read by oBenutzer (the read side's refusals raised as
    // there): the filters, derived tables and masks of the server's form, whichever database the
    // connection string names.
    std::string ServerText(const std::string& strConnect, const std::string& stroldSQL, ObjectPtr& oBenutzer);
    // The table lists of the rights layer (names compared upper-cased).
    static bool IsAclTable(const std::string& name);
    static bool IsDetTable(const std::string& name);
    static bool IsFreeReadTable(const std::string& name);
    static bool IsFreeWriteTable(const std::string& name);
    static bool IsAdminTable(const std::string& name);
    // The tables a restricted query may read at all, wherever it names them: those with access
    // lists, their detail tables, the free-read tables and the documents (BLOB, read through the
    // rights of their records). The embedded database's engine allows the same (rowPolicy()).
    static bool IsReadableTable(const std::string& name);
    // The link tables judged by the records they name: the feature links (a free-read table named
    // after a table with access lists and "MKM": ADMKM.LINK_DSN names an address) and the links
    // between records (BOERSENOBJ names a property, OBJANF a property and a request), each column
    // with its record's table, upper case. A link is read only when every record it names may be
    // read, and added, switched or removed only by a user who may change each of them.
    static const std::vector<db::RecordLink>& LinkTables();
    // The columns of one link table of that list (none for any other table).
    static std::vector<db::RecordLink> LinksOf(const std::string& name);
    // What a save of a changed row of `table` (outside password mode) puts into `column` in place of
    // the caller's value: a stamp (the time or the editor of the change) or the stored value it
    // restores (the owner, the creation time, the system and protected user columns). "" for a
    // column whose value the caller sets (KENNUNG too, which the save only writes in its stored
    // form). Names compared upper-cased; for clients that must not present such a value as saved.
    static std::string ColumnSetBySave(const std::string& table, const std::string& column);

    // The joined tables of a masked result, with the query columns that hold their access list
    // and owner (-1 while none is known).
    struct CheckedTable {
        std::string Name;
        int16_t AclCol = -1;
        int16_t NeuBenDsnCol = -1;
    };

  private:
    struct SaveContext;
    void LoadStoredRows(SaveContext& ctx);
    void WriteBack(SaveContext& ctx);
    static void UndoSave(SaveContext& ctx) noexcept;
    bool Allowed(const std::string& owner, const std::string& acl, int32_t kind);
    bool RowAllowed(SaveContext& ctx, int32_t kind);
    // The rows of a look-up the rights rest on. A look-up that ran out of time raises: its empty
    // stand-in would read as "no such record".
    RecordsetPtr RightsLookup(const std::string& sql);
    // Owner and access list of a master row; nothing when no row has that key (yet).
    std::optional<std::pair<std::string, std::string>> MasterRights(const std::string& master, const std::string& key);
    // A row joins (or names) the record `key` whose owner and access list are `rights` (none: no
    // such record): allowed as they allow `kind`; a record that is not there counts only under a key
    // this process handed out, so a hidden record and a missing one are refused alike.
    bool JoinAllowed(const std::optional<std::pair<std::string, std::string>>& rights, const std::string& key,
                     int32_t kind);
    // The same for a row that must be there: a missing one fails the save, naming it.
    std::pair<std::string, std::string> StoredMasterRights(const std::string& master, const std::string& key);
    void SaveRecords(SaveContext& ctx);
    void StampNewRecord(SaveContext& ctx);
    void StampChangedRecord(SaveContext& ctx);
    void NumberKennung(SaveContext& ctx, const Variant& given, const std::string& code);
    void ProtectSystemFields(SaveContext& ctx, bool bNew);
    void DeleteRecord(SaveContext& ctx);
    void SaveAdRecords(SaveContext& ctx);
    void UpdateIdxFirma(SaveContext& ctx);
    void UpdateIdxName(SaveContext& ctx);
    void SaveDetRecords(SaveContext& ctx);
    void SaveArchivRecords(SaveContext& ctx);
    void SaveLinkRecords(SaveContext& ctx, const std::vector<db::RecordLink>& links);
    void SaveBenRecords(SaveContext& ctx);
    void ProtectBenFields(SaveContext& ctx, bool bNew);

    RecordsetPtr OpenArchivRecordset(const RestrictedQuery& query, const std::string& mainTable, bool engine);
    // Whether the connection string names the embedded database, whose engine enforces the rights
    // (cSQLRestriktion_engine.cpp), and the rights it enforces for the current user.
    bool enforcedByEngine() const;
    std::shared_ptr<const kx::db::RowPolicy> rowPolicy() const;
    RecordsetPtr OpenRestrictedRecordset(const std::string& sql, const std::string& mainTable);
    static bool IsUnmixedQuery(RecordsetPtr& rs);
    void AddCheckedTable(const std::string& name);
    RecordsetPtr open(const std::string& sql);
    std::string filterFor(const std::string& table);
    std::string serverText(const RestrictedQuery& query, const std::string& mainTable);
    // Reading every other reference through the user's rights (cSQLRestriktion_references.cpp).
    std::string readThrough(const RestrictedQuery::Reference& r);
    std::string aclOnlyFilter(const std::string& table);
    static std::string archiveKeys(const std::string& filter);
    std::string userColumns(const std::string& written);
    std::string maskedDetails(const RestrictedQuery::Reference& r);
    static std::string withoutValues(const std::string& description);

    std::string m_strConnect;
    kx::automation::Ptr<cDAL> odal_;
    kx::automation::Ptr<cKXUtil> kxUtil_;
    kx::automation::Ptr<cUtil> util_;
    kx::automation::Ptr<cDBUtil> dbUtil_;
    ObjectPtr Benutzer_;
    Variant BenDSN_ = Variant::null();
    ObjectPtr Parent_;
    bool blnDBPassWordOK_ = false;
    std::vector<CheckedTable> m_Tables;
    std::map<std::string, bool> m_Decisions;  // rights answers of the current save
    std::vector<std::string> benColumns_;  // the user table's columns, read once per instance
};

}  // namespace kx::connector
