#pragma once
// Application: the entry class of the connector library ("KXConnector.Application"). A client
// creates it, calls Logon with the installation folder, a user name and a password, and then works
// through its members.
//
// Every Application of a thread works on the same session (SessionState.h): creating one replaces
// the thread's shared helper objects, and a Logon through any of them sets the connection string,
// the user and the settings for all of them. Only the installation folder (Folder) and the STD
// recordset (STDRS) belong to the object that logged on.
//
// Errors raised by the session itself carry no source of their own: 600 "Not correct initialized"
// (no connection string), 601 "Invalid Logon", 602 "User not initialized" (no user loaded).
//
// The members are declared in interface order; the member table at the top of Application.cpp
// binds them in the same order.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ado/Recordset.h"
#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace kx::connector {

class cUtil;
class cDBIni;
class cProgress;

class Application : public kx::automation::Object {
  public:
    using Variant = kx::automation::Variant;
    using ObjectPtr = kx::automation::ObjectPtr;
    using RecordsetPtr = kx::automation::Ptr<kx::ado::Recordset>;

    // The names of the 42 activity-type lookups without parameters, in interface order.
    static constexpr std::array<std::string_view, 42> kArtDsnMembers = {
        "GetArtDsn_A_Brief",
        "GetArtDsn_A_EMail",
        "GetArtDsn_A_Fax",
        "GetArtDsn_A_Bestellung",
        "GetArtDsn_A_Mahnung",
        "GetArtDsn_A_Rechnung",
        "GetArtDsn_A_Terminbestaetigung",
        "GetArtDsn_A_Werbung",
        "GetArtDsn_Aktennotiz",
        "GetArtDsn_Aktennotiz_Objekttracking",
        "GetArtDsn_Container",
        "GetArtDsn_D_Checkliste",
        "GetArtDsn_D_Vertrag",
        "GetArtDsn_Dokument_Objekttracking",
        "GetArtDsn_E_Brief",
        "GetArtDsn_E_EMail",
        "GetArtDsn_E_Fax",
        "GetArtDsn_E_Mahnung",
        "GetArtDsn_E_Rechnung",
        "GetArtDsn_E_Werbung",
        "GetArtDsn_Kexaro_Dienst",
        "GetArtDsn_Geburtstag",
        "GetArtDsn_TQE_Check",
        "GetArtDsn_TQE_Monitoring",
        "GetArtDsn_Inserat",
        "GetArtDsn_interne_Nachricht",
        "GetArtDsn_Krank",
        "GetArtDsn_ToDo",
        "GetArtDsn_Offerte",
        "GetArtDsn_Telefonat",
        "GetArtDsn_TelefonatEin",
        "GetArtDsn_TelefonatAus",
        "GetArtDsn_Termin_Arbeiten",
        "GetArtDsn_Termin_extern",
        "GetArtDsn_Termin_intern",
        "GetArtDsn_Termin_Besichtigung",
        "GetArtDsn_Termin_Besichtigung_Webserver",
        "GetArtDsn_Termin_Dienstbesprechung",
        "GetArtDsn_Termin_Notar",
        "GetArtDsn_Termin_privat",
        "GetArtDsn_Termin_Urlaub",
        "GetArtDsn_Zeitung",
    };

    // Creates the thread's shared helper objects anew (replacing those of an earlier Application of
    // the thread); the connection string, the user and the settings stay as they are.
    Application();
    ~Application() override;
    const kx::automation::ClassInfo& classInfo() const override;

    // --- the interface, in order ----------------------------------------------------------------
    // Reads the login file strKexaroPath & "\sql\sql.ini", checks user and password against table
    // BEN (601 when the user is unknown, inactive or the password does not match) and loads the
    // user and the STD settings. Nothing of a failed Logon is undone.
    void Logon(const std::string& strKexaroPath, const std::string& strUser, const std::string& strPassword);
    // True while a user is loaded on this thread; never raises.
    bool IsLoggedIn();
    kx::automation::Ptr<cUtil> Util();
    // The settings rows, bound to the session's connection and user on every read.
    kx::automation::Ptr<cDBIni> DBini();
    // The STD row loaded by this object's own Logon; Nothing when this object never logged on.
    RecordsetPtr STDRS();
    // The document service, bound to the session on every read.
    ObjectPtr Blob();
    // A new progress window object on every read.
    kx::automation::Ptr<cProgress> Progress();
    // The installation folder of this object's last Logon ("" before).
    std::string Folder() const { return mProgramFolder; }
    // The user's BEN row.
    RecordsetPtr CurrentUserRS();
    RecordsetPtr GetRecordset(const std::string& strSQL, const Variant& strDBPassWord);
    void UpdateRecordSet(RecordsetPtr RsToUpdate, const Variant& strDBPassWord);
    std::string ParseAndFill(RecordsetPtr rsDets, int16_t typ, bool& bMsg);
    // A new object of the class registered under the ProgID strClassname (never a running one).
    Variant GetObject(const std::string& strClassname);
    bool CurrentUser_IsAdministrator();
    std::string CurrentUser_DSNBenutzerMerkmal();
    std::string CurrentUser_GetValue(const std::string& strSection, const std::string& strKey,
                                     const std::string& strDefault);
    void CurrentUser_SaveValue(const std::string& strSection, const std::string& strKey,
                               const std::string& strValue);
    bool CurrentUser_is_berechtigt(RecordsetPtr& rs, int32_t wert);
    bool CurrentUser_is_berechtigt_aendern(RecordsetPtr& rs);
    bool CurrentUser_is_berechtigt_lesen(RecordsetPtr& rs);
    bool CurrentUser_is_berechtigt_loeschen(RecordsetPtr& rs);
    std::string CurrentUser_is_berechtigt_sql_expr(const std::string& where, const std::string& db,
                                                   bool bFenSql);
    bool CurrentUser_is_berechtigt2(const std::string& dsnBesitzer, std::string& sACL, int32_t& zugriffsart,
                                    std::string& sInfo);
    // Starts the tools program "\system\Quendor.exe" below Folder with the section (and ",",
    // parameter when one is given) as its command line; not waited for, failures ignored.
    void StartToolsApplication(const std::string& sectionName, const std::string& parameter);
    std::string GetArtDsn(const std::string& strArtBez, const std::string& strNamePipeList1,
                          const std::string& strDefDsnPipList, const std::string& strNamePipeList2);
    bool GetArtDsnAndName(const std::string& strArtBez, const std::string& strNamePipeList1,
                          const std::string& strDefDsnPipList, const std::string& strNamePipeList2,
                          std::string& strResultDsn, std::string& strResultName);
    // The lookup kArtDsnMembers[index].
    std::string GetArtDsnFixed(size_t index);
    // The country list of the session (Nothing before the first Logon of the thread).
    RecordsetPtr STDLandRS();
    // The installation's own country: column Land of STD looked up in the country list;
    // "Deutschland" when it is not there.
    std::string STDLand();
    // The country name of a short code (any case); "" when the list has none. Leaves the list
    // unfiltered on its first row.
    std::string STDLandFromKurz(const std::string& strkurz);
    // The first column of the first row of strSQL, without the user's row rights.
    Variant GetSQL1(const std::string& strSQL);

    // --- C++ only -----------------------------------------------------------------------------------
    // Raises 602 when no user is loaded on this thread.
    static void CheckUser();
    // Raises 600 when the session has no connection string.
    static void CheckConnection();
    // The default priority index of a settings row: the position (from 0) of the first line of
    // PRIORITAET (name TAB flag, lines split by CR LF) whose flag reads as exactly 1; -1 when none.
    static int32_t GetStdPrioritaet(RecordsetPtr& rs);

  private:
    RecordsetPtr CheckLogin(const std::string& strUser, const std::string& strPassword);
    void LoadStdSettings();

    std::string mProgramFolder;
    RecordsetPtr mSTDRS;
    int16_t mAdminFailCount = 0;  // wrong database passwords given to GetRecordset / UpdateRecordSet
};

}  // namespace kx::connector
