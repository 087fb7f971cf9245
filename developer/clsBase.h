#pragma once
// clsBase: the data layer of the developer library, one per Application (Application.oBase).
// Every query and save of the record families passes through KX_GetRecordset and
// KX_UpdateRecordset, which hand the work to the host the application is bound to: the main
// program's object (Kexaro_InitType 1) or the connector session (2), both called by member name.
// Unbound, the forwarding members raise 601 "KXDeveloper wurde nicht initialisiert".
//
// With the application's FlagSqlLog set, every query and save is written to kxDeveloper.log and
// their failures are logged instead of raised; a read then yields no recordset (null) and a save
// reports false to its C++ caller. Members that return a key, True or a count after a save give
// "", False or 0 when the save did not go through.
//
// Files: clsBase.cpp (member table, binding, forwarding, panes), clsBase_sql.cpp (the Sql_ and
// SQL_ members), clsBase_user.cpp (BEN_), clsBase_features.cpp (Mkm_), clsBase_details.cpp (Det_),
// clsBase_fieldfile.cpp (FieldToFile).
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/ado/Field.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/ClassInfo.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace kx::developer {

class Application;
class clsTools;

class clsBase : public kx::automation::Object {
  public:
    using Variant = kx::automation::Variant;
    using ObjectPtr = kx::automation::ObjectPtr;
    using RecordsetPtr = kx::automation::Ptr<kx::ado::Recordset>;
    using FieldPtr = kx::automation::Ptr<kx::ado::Field>;

    // The password marker meaning "none given".
    static constexpr const char* kNoPassword = "[NOTHING]";

    clsBase() = default;
    const kx::automation::ClassInfo& classInfo() const override;

    // --- library use ----------------------------------------------------------------------------
    // Called at every successful binding: keeps the application (not counted: the application owns
    // this object and calls Done when it goes), the tools object and the host's Util, and resets
    // the database password to none.
    void Init(Application* app, kx::automation::Ptr<clsTools> tools);
    // Drops the application and tools references.
    void Done();

    // --- the interface, in order ------------------------------------------------------------------
    void SetDBPassword(const std::string& strNewDBPassword) { mDBPassword = strNewDBPassword; }
    void ResetDBPassword() { mDBPassword = kNoPassword; }
    // The host's GetRecordset. Null only when FlagSqlLog swallowed a failure.
    RecordsetPtr KX_GetRecordset(const std::string& strSQL);
    // The host's UpdateRecordset. True when the save went through; false only when FlagSqlLog
    // swallowed a failure (without the flag failures are raised).
    bool KX_UpdateRecordset(const RecordsetPtr& rs);
    RecordsetPtr KX_CurrentUserRS();
    RecordsetPtr KX_STDRS();
    ObjectPtr KX_CreateProgress();
    std::string KX_ParseAndFill(RecordsetPtr& rsDets, int16_t& typ, bool& bMsg);
    void Pane_Find(const std::string& strFormName, const std::string& strWhere);
    void Pane_FindDSN(const std::string& strFormName, const std::string& strDsn);
    void Pane_Show(const std::string& strFormName);

    // Generic SQL (clsBase_sql.cpp). Table, column and condition texts are program text of the
    // caller and go into the SQL as they are; keys and codes become literals.
    std::string Sql_GetField(const std::string& strTable, std::string& strDsn, std::string& strFieldName);
    std::string Sql_GetKennung(const std::string& strTable, std::string& strDsn, bool& blnWithBlank);
    bool Sql_SetField(const std::string& strTable, std::string& strDsn, std::string& strFieldName,
                      Variant& varValue);
    RecordsetPtr Sql_Find(const std::string& strTable, const std::string& strWhere,
                          const std::string& strOderBy = "");
    // Delete the current row (SQL_DeleteAll: it and every row after it) and save: True only when
    // every row deleted is gone afterwards; a row the rights put back makes it False.
    bool SQL_Delete(const RecordsetPtr& rs);
    bool SQL_DeleteAll(const RecordsetPtr& rs);
    int32_t SQL_DeleteWhere(const std::string& strTable, const std::string& strWhere);
    std::string Sql_GetDSN(const std::string& strTable, const std::string& strWhere,
                           const std::string& strOderBy = "");
    RecordsetPtr Sql_FindByDSN(const std::string& strTable, const std::string& strDsn);
    RecordsetPtr Sql_FindByKennung(const std::string& strTable, const std::string& strKennung);
    std::string Sql_FindDsnByKennung(const std::string& strTable, const std::string& strKennung);
    void Sql_CopyFields(const RecordsetPtr& rsSource, const RecordsetPtr& rsDest,
                        const std::string& strNegFieldList = "|DSN|KENNUNG|STAMP|");
    std::string Sql_CrossTable(const std::string& strMainTable, const std::string& strTblFieldPipeList,
                               const std::string& strDetailPipeList, const std::string& strWhere = "",
                               const std::string& strOrderBy = "");

    // The current user's defaults (clsBase_user.cpp).
    std::string BEN_MerkmalDsnCommaList();
    std::string BEN_VorlageDsnCommaList();
    std::string BEN_EMailAktArt();
    std::string BEN_ScannerAktArt();
    std::string BEN_Rechteschablone(int32_t lngNr);
    std::string BEN_StdACL();
    std::string BEN_Mkm();

    // Feature links (clsBase_features.cpp).
    bool Mkm_Exists(const std::string& strTable, const std::string& strLinkDsn, const std::string& strMkmDSN);
    bool Mkm_Switch(const std::string& strTable, const std::string& strLinkDsn, const std::string& strDSNOld,
                    std::string& strDSNNew);
    bool Mkm_Add(const std::string& strTable, const std::string& strLinkDsn,
                 const std::string& strMkmDSNCommaList);
    bool Mkm_Del(const std::string& strTable, const std::string& strLinkDsn,
                 const std::string& strMkmDSNCommaList);
    std::string Mkm_Get(const std::string& strTable, const std::string& strLinkDsn);
    void Mkm_Copy(const std::string& strTable, const std::string& strSourceDsn, const std::string& strDestDsn);

    // Detail values (clsBase_details.cpp).
    std::string Det_GetValue(const std::string& strTable, const std::string& strTableDsn,
                             const std::string& strFldArtDsn);
    bool Det_GetNumValue(const std::string& strTable, const std::string& strTableDsn,
                         const std::string& strFldArtDsn, Variant& lngVonNum, Variant& lngBisNum);
    bool Det_SetValue(const std::string& strTable, const std::string& strTableDsn, const std::string& strFldArtDsn,
                      std::string& strValue, const std::string& strAcl = kNoPassword,
                      const std::string& strLinkDsn = kNoPassword);
    bool Det_Delete(const std::string& strTable, const std::string& strTableDsn, const std::string& strFldArtDsn);
    bool Det_SetValueWithEMSK(const std::string& strTable, const std::string& strTableDsn,
                              const std::string& strFldArtDsn, std::string& strValue,
                              const std::string& strEmskDsn = "", const std::string& strLinkDsn = kNoPassword);
    int32_t Det_Copy(const std::string& strTable, const std::string& strSourceDsn, const std::string& strDestDsn);
    std::string Det_GetOptionDsn(const std::string& strTable, const std::string& strTableDsn,
                                 const std::string& strFldArtDsn);
    bool Det_SetOptionDsn(const std::string& strTable, const std::string& strTableDsn,
                          const std::string& strFldArtDsn, const std::string& strValue,
                          const std::string& strAcl = kNoPassword);

    // Field export (clsBase_fieldfile.cpp).
    bool FieldToFile(const FieldPtr& fld, const std::string& FName, int32_t& FieldSize, int32_t& Threshold);

    // --- C++ only -------------------------------------------------------------------------------
    // The host chosen by the application's binding state; 601 when unbound.
    kx::automation::Dispatch host() const;
    // The host's Util as kept by Init; 91 before the first Init.
    kx::automation::Dispatch util() const;
    // The owning application; 91 before Init or after Done.
    Application& app() const;
    // The tools object kept by Init; 91 before Init.
    clsTools& tools() const;
    // Util.SqlUid / Util.k / Util.SQLStrNull / Util.NewGUID of the host.
    std::string sqlUid(const std::string& key) const;
    std::string k(const Variant& value) const;
    Variant sqlStrNull(const std::string& value) const;
    std::string newGuid() const;
    // Util.b of the host for a value read from a row. The host's b takes a number, so a Null (a
    // value that is missing) is a type mismatch (13) here, the same with every host.
    bool b(const Variant& value) const;
    // The value of a column of the current row.
    static Variant fieldValue(const RecordsetPtr& rs, const std::string& column);
    static void setFieldValue(const RecordsetPtr& rs, const std::string& column, const Variant& value);
    // Deletes the current row and every row after it; the number of rows deleted.
    static int32_t deleteToEnd(const RecordsetPtr& rs);
    // A text literal: the text in apostrophes, each apostrophe inside it doubled.
    static std::string sqlText(const std::string& text);

    // What became of a save of one row (clsBase_saves.cpp). A host may put back a row the user may
    // not write without raising an error, so the members that report a save look at the row.
    enum class SaveOutcome { Saved, Unchanged, NotSaved };
    struct ColumnValue {
        std::string column;
        Variant value;
    };
    // Saves rs through KX_UpdateRecordset; Saved when the row with this key is still in rs afterwards
    // and holds the given values (a row the host put back vanished or has its old values again).
    SaveOutcome saveRow(const RecordsetPtr& rs, const std::string& key, std::initializer_list<ColumnValue> values = {});
    // Saves rs after rows were deleted in it; Saved when, asked afterwards, the host holds none of
    // them any more (rowsLeft answers that by a query of its own: a host may delete rows by its own
    // statements and give them back to the recordset afterwards).
    SaveOutcome saveDeletes(const RecordsetPtr& rs, const std::function<bool()>& rowsLeft);
    // Whether rs holds a row with this DSN (looks at every row; leaves rs unfiltered).
    static bool holdsRow(const RecordsetPtr& rs, const std::string& key);
    // Whether rs holds a row with any of these DSNs (case aside; leaves rs unfiltered).
    static bool holdsAnyRow(const RecordsetPtr& rs, const std::vector<std::string>& keys);
    // The DSN of the current row, with toEnd of it and every row after it (nothing when rs has no
    // DSN column); rs stays on its row.
    static std::vector<std::string> keysOf(const RecordsetPtr& rs, bool toEnd);
    // Saves rs after the rows with these keys were deleted in it: true only when the save went
    // through and none of them is in rs afterwards (a row the host put back is there again).
    bool saveDeletedRows(const RecordsetPtr& rs, const std::vector<std::string>& keys);
    // Saves the one changed row of rs; NotSaved when the host put it back. A save that goes through
    // stamps a row of a rights-checked table (its row version STAMP, its TOUCH), so such a row that
    // afterwards holds every value it held before the change (`before`, from rowValues) was put
    // back. A row without such columns is reported Saved once the host raised nothing.
    SaveOutcome saveChangedRow(const RecordsetPtr& rs, const std::vector<Variant>& before);
    // The current row's values, in column order.
    static std::vector<Variant> rowValues(const RecordsetPtr& rs);

    // The text dump of the current row that the save log uses.
    static std::string dumpRecordset(const RecordsetPtr& rs);
    const std::string& dbPassword() const { return mDBPassword; }

  private:
    // Mkm_Switch with the outcome of its save (clsBase_features.cpp).
    SaveOutcome switchFeature(const std::string& strTable, const std::string& strLinkDsn, const std::string& strDSNOld,
                              const std::string& strDSNNew);
    // The password, when one is set, put in place of itself in a text bound for the log.
    std::string masked(std::string text) const;

    Application* mApp = nullptr;
    kx::automation::Ptr<clsTools> mTools;
    ObjectPtr mUtil;
    std::string mDBPassword = kNoPassword;
};

// Raises the developer library's 601 "KXDeveloper wurde nicht initialisiert".
[[noreturn]] void raiseNotInitialized();

}  // namespace kx::developer
