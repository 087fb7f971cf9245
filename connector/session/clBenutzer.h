#pragma once
// clBenutzer: the logged-on user of the session (private; clients reach it through Application).
// One object per thread, held by the session (SessionState::gBenutzer) and reloaded by every Logon.
//
// Other classes of the library hold it as a generic object and call it by member name, so the
// names rs, GetBenDsn, is_Administrator, is_berechtigt2 and is_berechtigt_sql_expr are a contract.
//
// Loading (set_current_benutzer) reports nothing: whatever fails is left at its safe value. A
// failed row read leaves no row and both administrator flags False, failed group reads leave just
// the everyone token "G{1}R"; nothing of a user loaded before stays behind (row, flags, groups,
// autotexts, calendar options, cached feature key).
//
// Members that read the user's row have no error handling: before a load they raise 91 (object
// not set), on a row that could not be read they raise what the recordset raises.
//
// The members are declared in interface order; the member table at the top of clBenutzer.cpp binds
// them in the same order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "connector/util/cPropertyBag.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/ClassInfo.h"
#include "platform/automation/Collection.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace kx::connector {

class cUtil;

class clBenutzer : public kx::automation::Object {
  public:
    using Variant = kx::automation::Variant;
    using ObjectPtr = kx::automation::ObjectPtr;
    using RecordsetPtr = kx::automation::Ptr<kx::ado::Recordset>;
    using CollectionPtr = kx::automation::Ptr<kx::automation::Collection>;
    using PropertyBagPtr = kx::automation::Ptr<cPropertyBag>;

    clBenutzer();
    ~clBenutzer() override;
    const kx::automation::ClassInfo& classInfo() const override;

    // --- the interface, in order ----------------------------------------------------------------
    bool bChefsystemverwalter() const { return bChefsystemverwalter_; }
    void setbChefsystemverwalter(bool value) { bChefsystemverwalter_ = value; }
    // The user's BEN row (all columns); Nothing before the first load.
    RecordsetPtr rs() const { return rs_; }
    void setrs(RecordsetPtr value) { rs_ = std::move(value); }
    // The autotexts: entry text & "|" & name under the key UCase(name). Made empty on first read.
    CollectionPtr colAutoText();
    void setcolAutoText(CollectionPtr value) { colAutoText_ = std::move(value); }
    PropertyBagPtr CalendarOptions() const { return CalendarOptions_; }
    void setCalendarOptions(PropertyBagPtr value) { CalendarOptions_ = std::move(value); }
    // No host application inside the library: Nothing.
    ObjectPtr Application();
    // The autotext of that name (without regard to case), up to its first "|"; False and "" when
    // there is none.
    bool GetAutoText(const std::string& strName, std::string& strText);
    // TERMINALSERVER of the row as Boolean (94 when it is Null).
    bool IsTerminalServerOpt();
    std::string GetTon();
    // Window rights: whether new records of the table's window are locked (column 1 of the
    // window-rights grid), whether its pop-up right is set (column 2). A table without a window
    // is never locked; its pop-up right is that of the first row (addresses).
    bool is_neu_gesperrt(const std::string& strTable);
    // Closes and deletes the logged files that still exist; the entries stay. Every failing step
    // is skipped.
    void pDelLoggedFiles();
    // Logs a user on from the host program's command line, a given name or the system user. Only a
    // host program can tell its command line: inside the library this raises 628 before it looks
    // at anything else.
    bool AutoLogin(RecordsetPtr& rsAutoText, std::string& strUser);
    // The SQL condition that keeps the rows of table db whose access list lets the user read them
    // (see clBenutzer_rights.cpp); "" for a table without access lists.
    std::string is_berechtigt_sql_expr(std::string& where, std::string& db, const Variant& bFenSql);
    // May the user access (2 read, 4 change, 8 delete) a row with this owner and access list.
    bool is_berechtigt2(const std::string& dsnBesitzer, std::string& sACL, int32_t& zugriffsart,
                        std::string& sInfo);
    // Logs a file (its number and full path) for pDelLoggedFiles.
    void pAddLoggedFiles(int16_t& fileNumber, std::string& path);
    std::string pGetGruppeBoerse();
    std::string pGetGruppeFirma();
    std::string pGetGruppeMitglieder();
    std::string pGetGruppeOeffentlich();
    std::string pGetGruppeVerband();
    std::string pGetImmoNetRechte();
    bool pGetTextSystem();
    // The login name of the user this process runs as; "" when it cannot be told.
    std::string pGetWindowsUser();
    bool popup_berechtigung(const std::string& strTable);
    // Loads the same user again, then the autotexts with rsAutoText.
    void Refresh(RecordsetPtr& rsAutoText);
    // Loads the user with key dsn; rsAutoText (may be Nothing) adds its current row's AUTOTEXT.
    void set_current_benutzer(std::string& dsn, RecordsetPtr& rsAutoText);
    void Set_chefsystemverwalter();
    bool is_Administrator();
    // The user's key as a Variant holding a text; "" exactly while no user is loaded.
    Variant GetBenDsn();
    // The profile store: one folder per profile below the program folder's "Profiles", each with
    // its settings file "GUI.INI". The program folder is known to a host program only, so inside
    // the library the readers answer "" (or an empty list), and the members that must not answer
    // silently raise 628.
    //
    // Writes only while changes are allowed (see Profile); otherwise nothing happens.
    void SaveValue(const std::string& strSection, const std::string& strKey, const std::string& strValue);
    // The profile's value; "" on any failure, whatever the default.
    std::string GetValue(const std::string& strSection, const std::string& strKey,
                         const std::string& strDefault);
    // The profile's value, else the value of the product INI file "kexaro.ini"; "" on any failure.
    std::string GetIniValue(const std::string& strSection, const std::string& strKey,
                            const std::string& strDefault);
    std::string GetProfileFolder();
    // Clears the list control (an object with Clear and AddItem) and adds the visible profiles (names
    // not beginning with "_"); ends silently on any failure.
    void FillProfileList(const Variant& lst);
    // The visible profiles joined by "|", cached once found; "" on any failure.
    std::string GetProfileList();
    const std::string& Profile() const { return strProfile_; }
    // Selects a profile ("" selects "Standard", translated). Administrators may change its
    // settings; for others the host program decides from the profile's lock flag (628 inside the
    // library, after the name is stored).
    void setProfile(const std::string& name);
    bool AllowProfileChanges() const { return bAllowProfileChanges_; }
    // EMAIL of the row; when that is empty the e-mail of the user's address, which only the main
    // program can look up (628 inside the library).
    std::string AbsendeEmail();
    // Key of the user's own feature row (MKM.Benutzer = the login name); "" when there is none.
    std::string GetDSNBenutzerMerkmal();
    bool isKXAdmin();
    std::string GetDefaultACL();

    // --- C++ only -----------------------------------------------------------------------------------
    const std::string& benDsn() const { return strBenDsn_; }
    // The group tokens ("G" + group key for each group of the user, then "G{1}R"); nothing before
    // the first load.
    const std::optional<std::vector<std::string>>& groups() const { return aGruppen_; }
    // The same as an array of texts with lower bound 1; Empty before the first load.
    Variant groupsArray() const;

  private:
    void pLoadAutoTexts(const RecordsetPtr& rsAutoText);
    void addAutoTexts(const std::string& autotext);
    // The grid cell (col, row of the window) counts as set.
    bool windowRight(int32_t col, int32_t row);
    // A text column of the row, Null read as "" (91 before a load).
    std::string rowText(const char* column);
    // Item n of a text of the row split by the session's list separator.
    std::string listItem(const std::string& list, int32_t n);
    cUtil& util();

    bool bChefsystemverwalter_ = false;
    RecordsetPtr rs_;
    CollectionPtr colAutoText_;
    PropertyBagPtr CalendarOptions_;
    CollectionPtr colLoggedFiles_;
    bool bKXAdmin_ = false;
    std::string strTon_;
    std::string strProfile_;
    bool bAllowProfileChanges_ = false;
    std::string strBenDsn_;
    std::string strImmoNetGruppe_;
    std::optional<std::vector<std::string>> aGruppen_;
    std::string strMerkmalDsn_;
    std::string strProfileList_;
    kx::automation::Ptr<cUtil> ownUtil_;  // when the session has no cUtil yet
};

}  // namespace kx::connector
