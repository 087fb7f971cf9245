#pragma once
// Application: the entry class of the developer library ("KXDeveloper.Application"). A script
// creates it, binds it to a host and then works through the record families:
//
//   - Kexaro_InitConnector(folder, user, password) creates a connector application object
//     ("KXConnector.Application", created by ProgID and called by member name; this library never
//     links the connector) and logs on with it. The connector's session belongs to the calling
//     thread, not to the object: every object of one thread, developer objects included, shares
//     it, and the last logon decides the user of all of them (their rights, Kexaro_IsAdmin, the
//     owner of what they create). A program that needs two users at once uses two threads or two
//     processes;
//   - Kexaro_InitApplication attaches to the running main program ("Kexaro.Application" from the
//     running-object table), Kexaro_SetApplication to a main-program object the caller holds.
//
// Every query and save of the families goes through oBase (clsBase), which forwards it to the
// host chosen by Kexaro_InitType. Unbound, the members that need the host raise 601 "KXDeveloper
// wurde nicht initialisiert".
//
// Binding failures are told in OK-only message boxes (platform/ui) and never raised; a failed
// connector logon with FlagSqlLog set goes to the log instead.
//
// The member table is assembled in Application.cpp from the family files; see the comment there for
// which file holds which family. The C++ declarations below follow the same grouping.
#include <cstdint>
#include <string>

#include "platform/ado/Recordset.h"
#include "platform/automation/ClassInfo.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace kx::developer {

class clsBase;
class clsTools;
class clsFileSystem;
class clsPhoneList;
class clsSalutationList;

// Binding state, as Kexaro_InitType reports it.
enum enumInitType : int32_t {
    INITTYPE_NONE = 0,
    INITTYPE_APPLICATION = 1,
    INITTYPE_CONNECTOR = 2,
};

// The kind of deal of a property object, an enquiry or an input mask (column EART).
enum ENUM_EART : int32_t {
    EART_KAUF = 0,
    EART_MIETE = 1,
    EART_KAUFMIETE = 2,
};

// The value type of a field type (column TYP of FLDART); it decides how detail entries are parsed.
enum ENUM_FLDARTTYP : int32_t {
    FLDARTTYP_OPTION = 0,
    FLDARTTYP_WAEHRUNG = 1,
    FLDARTTYP_NUMMERISCH = 2,
    FLDARTTYP_TEXT = 3,
    FLDARTTYP_JANEIN = 4,
    FLDARTTYP_DATUM = 5,
    FLDARTTYP_PLZ = 6,
    FLDARTTYP_ADRESSE = 7,
};

// The kinds of stored documents (column lngTyp of table BLOB). The BLOB_ members create and copy
// only attachments (6, with content) and links to a file or folder outside the database (7).
enum ENUM_BLOBTYPE : int32_t {
    BLOBTYPE_WORD = 1,
    BLOBTYPE_OLE = 2,
    BLOBTYPE_ARCHIV = 3,
    BLOBTYPE_SOUND = 4,
    BLOBTYPE_EXCEL = 5,
    BLOBTYPE_ATTACHMENT = 6,
    BLOBTYPE_ATTACHMENTLINK = 7,
};

// The delivery state of an e-mail activity (column delivery_state of AKT). This library writes
// DELIVERYSTATE_Queue for a mail that an outside sender is to send, and DELIVERYSTATE_None while
// the mail's attachments are still being linked.
enum ENUM_DELIVERYSTATE : int32_t {
    DELIVERYSTATE_None = 0,
    DELIVERYSTATE_Received = 1,
    DELIVERYSTATE_Queue = 2,
    DELIVERYSTATE_Send = 3,
    DELIVERYSTATE_SendError = 4,
};

class Application : public kx::automation::Object {
  public:
    using Variant = kx::automation::Variant;
    using ObjectPtr = kx::automation::ObjectPtr;
    using RecordsetPtr = kx::automation::Ptr<kx::ado::Recordset>;

    // The library's version: file version major.minor.build.revision, the build's one version
    // (the project's VERSION in CMakeLists.txt), which the client reports too.
    static constexpr int kVersion[4] = {KX_VERSION_MAJOR, KX_VERSION_MINOR, KX_VERSION_BUILD, KX_VERSION_REVISION};
    // "major.minor.revision" without leading zeros (the build number is left out).
    static std::string versionText(int major, int minor, int build, int revision);

    Application();
    ~Application() override;
    const kx::automation::ClassInfo& classInfo() const override;

    // --- binding, log and accessors (Application.cpp, Application_log.cpp) ---------------------
    std::string GetVersion();
    void Kexaro_InitApplication();
    void Kexaro_InitConnector(const std::string& strKexaroPath, const std::string& strUser,
                              const std::string& strPassword);
    void Kexaro_SetApplication(const Variant& oKX);
    void Kexaro_Done();
    enumInitType Kexaro_InitType() const { return mInitType; }
    // True once a binding has been made (it stays so after Kexaro_Done).
    bool hasBeenBound() const { return mBound; }
    ObjectPtr Kexaro_Application() const { return mKexaroApp; }
    ObjectPtr Kexaro_Connector() const { return mConnector; }
    RecordsetPtr Kexaro_CurrentUserRS();
    RecordsetPtr Kexaro_STDRS();
    bool Kexaro_IsAdmin();
    double Kexaro_DbVersion();
    std::string Kexaro_Folder() const { return mFolder; }
    bool FlagSqlLog() const { return mFlagSqlLog; }
    void setFlagSqlLog(bool value) { mFlagSqlLog = value; }
    std::string LogPath() const { return mLogPath; }
    void setLogPath(const std::string& value) { mLogPath = value; }
    // Appends one entry to kxDeveloper.log; never raises.
    void DoLog(const std::string& strProcName, const std::string& strMessageString);
    kx::automation::Ptr<clsBase> oBase();
    kx::automation::Ptr<clsTools> oTools();
    ObjectPtr oUtil() const { return mUtil; }
    ObjectPtr oBlob() const { return mBlob; }
    ObjectPtr oDbIni() const { return mDbIni; }
    kx::automation::Ptr<clsFileSystem> oFileSystem();

    // --- record families ------------------------------------------------------------------------
    // Each family keeps its members in its own file (Application_<family>.cpp) and declares them in
    // its section below.

    // AKT_ (Application_akt.cpp)
    // Creates, saves and links a new activity; its key, or "" when the host did not keep the row
    // (nothing is linked then). Dates of exactly 0 are stored as Null, texts cut to their columns.
    std::string AKT_Create(const std::string& strAktArtDsn = "", const std::string& strBetreff = "",
                           const std::string& strNotiz = "", bool blnErledigt = false,
                           kx::automation::Date dateDatum = {}, kx::automation::Date dateDatumBis = {},
                           kx::automation::Date dateDatumVorlage = {}, kx::automation::Date dateDatumAlarm = {},
                           kx::automation::Date dateLoeschdatum = {}, const std::string& strStichwort1 = "",
                           const std::string& strStichwort2 = "", const std::string& strEmskDsn = "",
                           const std::string& strAdDsn1 = "", const std::string& strAdDsn2 = "",
                           const std::string& strObjDsn = "", const std::string& strAnfDsn = "",
                           const std::string& strProjekteDsn = "", const std::string& strAktenDsn = "",
                           const std::string& strVertraegeDsn = "", const std::string& strDetailsDsn = "",
                           const std::string& strRootAktDsn = "");
    void AKT_SetAktArtByDsn(const std::string& strAktDsn, const std::string& strAktArtDsn);
    // Applies the activity type on the current row of rsAktArt to the current row of rsAkt and saves
    // rsAkt; neither recordset is moved.
    void AKT_SetAktArt(RecordsetPtr& rsAkt, RecordsetPtr& rsAktArt);
    // An e-mail activity queued for an outside sender, with its attachments linked as marked links.
    // The row is saved unqueued first and queued only once its attachments and features are linked.
    std::string AKT_CreateEMail(const std::string& strAktArtDsn = "", const std::string& strMailTo = "",
                                const std::string& strMailFrom = "", const std::string& strMailSubject = "",
                                const std::string& strMailBody = "", const std::string& strAttachmentPipeList = "",
                                const std::string& strMailCC = "", const std::string& strMailBCC = "",
                                bool blnErledigt = false, kx::automation::Date dateDatum = {},
                                kx::automation::Date dateDatumBis = {}, kx::automation::Date dateDatumVorlage = {},
                                kx::automation::Date dateDatumAlarm = {}, kx::automation::Date dateLoeschdatum = {},
                                const std::string& strStichwort1 = "", const std::string& strStichwort2 = "",
                                const std::string& strEmskDsn = "", const std::string& strAdDsn1 = "",
                                const std::string& strAdDsn2 = "", const std::string& strObjDsn = "",
                                const std::string& strAnfDsn = "", const std::string& strProjekteDsn = "",
                                const std::string& strAktenDsn = "", const std::string& strVertraegeDsn = "",
                                const std::string& strDetailsDsn = "", const std::string& strRootAktDsn = "");
    // A recordset of AKT holding one new, unsaved row with its defaults, positioned on it.
    RecordsetPtr AKT_New();
    // Copies of the activities of rsAkt from its current row on, unsaved, standing on the first
    // copy; their features, documents and details are copied and saved at once. rsAkt is left at
    // its end. The flags count as set only when they hold True.
    RecordsetPtr AKT_Copy(RecordsetPtr& rsAkt, const std::string& strUserDsn = "",
                          const std::string& strProjekteDsn = "", kx::automation::Date datStartDate = {},
                          kx::automation::Date datRefDate = {}, const Variant& blnWochenende = Variant(true),
                          const Variant& blnFeiertag = Variant(true));
    std::string AKT_Blob_Add(const std::string& strAktDsn, const std::string& strFileName, bool blnAsLink = false,
                             bool blnMarkSend = true);
    std::string AKT_Merkmal_Get(const std::string& strAktDsn);
    void AKT_Merkmal_Copy(const std::string& strSourceDsn, const std::string& strDestDsn);
    int32_t AKT_Detail_Copy(const std::string& strSourceDsn, const std::string& strDestDsn);

    // OBJ_ with OBJ_Bild_ (Application_obj.cpp). The members that every entity family shares are
    // run by EntityFamily (EntityFamily.h), e.g. EntityFamily(app, kOBJ).FindByDSN(key); declared
    // here are each family's own. A Create returns the key of the row it saved, "" when the host did
    // not keep it.
    std::string OBJ_Create(const std::string& strIntern, int32_t enumEART, const std::string& strEmskDsn,
                           const std::string& strAnbieterAdDsn, const std::string& strAuftragsende,
                           const std::string& strNotiz, int32_t intAbteilung);
    // Copies the file under the picture name of that number, replacing a file of that name. Refused
    // before anything is written: an object without a picture term (5), a name that would leave
    // the picture folder or that holds a control character or one of : * ? " < > | (52), an object
    // whose row the user may not change, that is not saved or whose term differs from the stored
    // one (70). A save of the object's row judges the right, and stamps the row when it is given.
    void OBJ_Bild_Set(RecordsetPtr rsOBJ, const std::string& strSourceFileName, int32_t intIndex,
                      const std::string& strBezeichnung);
    // The path of the picture of that number (in this system's form, "/"), or "" (also for an
    // object without a picture term).
    std::string OBJ_Bild_Get(RecordsetPtr rsOBJ, int32_t intIndex);
    // The path of a picture file in this system's form ("/", its folders as they are on disk); ""
    // for a negative number; 52 for a name that would leave the picture folder.
    std::string OBJ_Bild_MakeFileName(RecordsetPtr rsOBJ, int32_t intIndex, const std::string& strBezeichnung,
                                      const std::string& strFileExt);
    std::string OBJ_Bild_StdBezLang();
    std::string OBJ_Bild_StdBezKurz();

    // PROJEKTE_ (Application_projekte.cpp)
    std::string PROJEKTE_Create(const std::string& strBezeichnung, const std::string& strNotiz,
                                const std::string& strStichwort, const std::string& strStichwort2,
                                const std::string& strEmskDsn, const std::string& strRootProjekteDsn);
    std::string PROJEKTE_FindDsnByName(const std::string& strProjektBezeichnung);

    // ANF_ (Application_anf.cpp)
    std::string ANF_Create(const std::string& strAdDsn, const std::string& strEmskDsn, const std::string& strNotiz,
                           int32_t enumEART, int32_t lngAbteilung, const std::string& strManuell);

    // AKTEN_ (Application_akten.cpp)
    std::string AKTEN_Create(const std::string& strEmskDsn, const std::string& strNotiz,
                             const std::string& strRubrum);

    // VERTRAEGE_ (Application_vertraege.cpp)
    std::string VERTRAEGE_Create(const std::string& strVertragsnummer, const std::string& strIntern,
                                 const std::string& strNotiz, const std::string& strEmskDsn,
                                 const std::string& strAdNehmerDsn, const std::string& strAdGesellschaftDsn,
                                 const std::string& strAdVermittlerDsn);

    // AD_ (Application_ad.cpp)
    std::string AD_Create(const std::string& strFirma, const std::string& strName, const std::string& strStrasse,
                          const std::string& strPLZ, const std::string& strOrt, const std::string& strNotiz,
                          const std::string& strAdRootDsn);
    // NAME of the current row in the name form: title and first name, " #", family name.
    void AD_SetName(RecordsetPtr rsAd, const std::string& strTitle, const std::string& strFirstName,
                    const std::string& strFamilyName);
    void AD_SetNameAndSalutation(RecordsetPtr rsAd, const std::string& strSalutationShort,
                                 const std::string& strTitle, const std::string& strFirstName,
                                 const std::string& strFamilyName);
    // Splits the stored name of the current row; False (and three empty texts) without a row.
    bool AD_GetName(RecordsetPtr rsAd, Variant& strTitle, Variant& strFirstName, Variant& strFamilyName);
    std::string AD_FindDSNByPhoneEMail(const std::string& strPhoneEMail);
    kx::automation::Ptr<clsPhoneList> AD_GetPhoneList(RecordsetPtr rsAd);
    void AD_SetPhoneList(RecordsetPtr rsAd, kx::automation::Ptr<clsPhoneList> oPhoneList);
    RecordsetPtr AD_GetDetails(const std::string& strAdDsn, const std::string& strEmskDsn);
    std::string AD_GetDetailsDsn(const std::string& strAdDsn, const std::string& strEmskDsn);
    // The letter salutation of the settings row's first salutation, tags unreplaced; cached.
    std::string AD_GetStdBriefAnrede();

    // Details_ (Application_details.cpp)
    std::string Details_Create(const std::string& strAdDsn, const std::string& strEmskDsn,
                               const std::string& strOberbegriff, const std::string& strNotiz);
    RecordsetPtr Details_FindByName(const std::string& strDetailsOberbegriff);
    std::string Details_FindDsnByName(const std::string& strDetailsOberbegriff);

    // STD_ (Application_std.cpp)
    RecordsetPtr STD_Find();
    // One column of the settings row as text ("" for Null or when there is no row). Only a plain
    // column name is accepted (letters, digits, "_"); any other text raises 5.
    std::string STD_GetField(const std::string& strFieldName);
    // A new salutation list holding the settings row's ANREDE.
    kx::automation::Ptr<clsSalutationList> STD_GetSalutationList();

    // The definition families MKM_, EMSK_, FldArt_, FldArtOp_ and AKTART_ share their common members
    // (DefinitionFamily.h); declared here are each family's own. A Create returns the key of the row
    // it saved, "" when the host did not keep it.

    // MKM_ (Application_mkm.cpp)
    std::string MKM_Create(const std::string& strMerkmalName = "", const std::string& strSortierung = "",
                           const std::string& strNotiz = "", const std::string& strTableCommaList = "",
                           const std::string& strGruppe = "");

    // EMSK_ (Application_emsk.cpp)
    std::string EMSK_Create(const std::string& strEmskName = "", ENUM_EART enumEART = EART_KAUF,
                            const std::string& strNotiz = "", const std::string& strTableCommaList = "",
                            const std::string& strGruppen = "");
    std::string EMSK_GetFldArtDsnList(const std::string& strEmskDsn);
    bool EMSK_AddFldArt(const std::string& strEmskDsn, const std::string& strFldArtDsn, bool blnPflichtfeld = false,
                        int32_t intBackColor = 0, const std::string& strDefaultACL = "",
                        const std::string& strFldArtOp_Filter = "");
    bool EMSK_DelFldArt(const std::string& strEmskDsn, const std::string& strFldArtDsn);
    bool EMSK_ContainsFldArt(const std::string& strEmskDsn, const std::string& strFldArtDsn);
    // The named column of the mask's field row; Null when the mask lacks the field type.
    Variant EMSK_GetField(const std::string& strEmskDsn, const std::string& strFldArtDsn,
                          const std::string& strFieldName);
    std::string EMSK_GetDefaultACL(const std::string& strEmskDsn, const std::string& strFldArtDsn);
    int32_t EMSK_GetBackcolor(const std::string& strEmskDsn, const std::string& strFldArtDsn);
    int32_t EMSK_GetFldArtOpFilter(const std::string& strEmskDsn, const std::string& strFldArtDsn);
    bool EMSK_GetMandatory(const std::string& strEmskDsn, const std::string& strFldArtDsn);

    // FldArt_ (Application_fldart.cpp)
    std::string FldArt_Create(const std::string& strFldArtKuerzel = "", ENUM_FLDARTTYP enumFldArtTyp = FLDARTTYP_TEXT,
                              const std::string& strSortierung = "", const std::string& strPlausibilitaet = "",
                              const std::string& strFormat = "", const std::string& strNotiz = "",
                              const std::string& strTableCommaList = "", const std::string& strIntern = "",
                              const std::string& strGruppen = "");
    // Sets TYP of the current row; the caller saves with FldArt_Update.
    void FldArt_SetTyp(RecordsetPtr& rsFldArt, ENUM_FLDARTTYP enumTyp);
    ENUM_FLDARTTYP FldArt_GetTyp(RecordsetPtr& rsFldArt);

    // FldArtOp_ (Application_fldartop.cpp)
    // Raises 601 (source "FldArtOp_Create") without a field type; nothing is written then.
    std::string FldArtOp_Create(const std::string& strFldArtOpBezeichnung, const std::string& strFldArtDsn,
                                const std::string& strWert = "", const std::string& strKurz = "",
                                bool blnDefaultwert = false);
    // The options of a field type, ordered by their label.
    RecordsetPtr FldArtOp_FindByFldArt(const std::string& strFldArtDsn);

    // AKTART_ (Application_aktart.cpp)
    std::string AKTART_Create(const std::string& strAktivitaetenartName = "", const std::string& strKurz = "",
                              const std::string& strNotiz = "", const std::string& strDefaultViews = "",
                              int32_t dblVorlageInTagen = 0, double dblVorlageInMinuten = 0, double dblKosten = 0,
                              double dblKilometer = 0, int32_t intBackColor = 0, int32_t intFontColor = 0,
                              bool blnOhneUhrzeit = false, bool blnInKalenderAnzeigen = false,
                              bool blnAlsQuickAktAnzeigen = false, bool blnErledigtNachAktCreate = false,
                              bool blnAdressverknuepfungLoesen = false, const std::string& strDefEmskDsn = "");

    // BLOB_ (Application_blob.cpp)
    // Stores a file (or, with blnAsLink, a link to it) as a document of the record; its key, or ""
    // when the host's facade refused or stored nothing.
    std::string BLOB_Add(const std::string& strFileName, const std::string& strLinkDsn, bool blnAsLink,
                         bool blnMarkSend);
    void BLOB_Del(const std::string& strBlobDsn, std::string strInfo);
    RecordsetPtr BLOB_GetInfo(const std::string& strLinkDsn);
    std::string BLOB_GetDsnCommaList(const std::string& strLinkDsn);
    std::string BLOB_GetFilename(const std::string& strBlobDsn);
    // Writes the document on the current row of rsBlob into the folder strPath; the path written.
    // An existing file of that name is not replaced (the file system's error is raised).
    std::string BLOB_SaveAs(RecordsetPtr& rsBlob, const std::string& strPath, const std::string& strNewFileName = "");
    // Copies the attachments and links of one record to another; the number the destination took.
    int32_t BLOB_Copy(const std::string& strSorceLinkDsn, const std::string& strDestLinkDsn);

    // --- C++ only -------------------------------------------------------------------------------
    // Raises 601 "KXDeveloper wurde nicht initialisiert" while no host is bound: members that need
    // the host call it before they look at their arguments, so an unbound call fails alike
    // whatever it was given.
    void requireHost() const;
    // The host's Util (oUtil); 601 while unbound, 91 when the bound host has none.
    kx::automation::Dispatch util() const;
    // Caches of the standard letter salutation and the picture type names; never cleared.
    std::string mStdBriefAnrede;
    std::string mBildBezKurz;
    std::string mBildBezLang;
    // The installation folder the three caches were read from (see cachedSetting, EntityFamily.h).
    std::string mCachedInstallation;

  private:
    void bindTools();
    // Raises 70 unless the user may change the stored row of the object (OBJ_Bild_Set).
    void requireChangeRight(const RecordsetPtr& rsOBJ);
    // The host's Blob (raises 91 on a call while there is none).
    kx::automation::Dispatch hostBlob() const;
    // The kind of the document on the current row (lngTyp through the host's Util.d).
    int32_t blobKind(const RecordsetPtr& rs);
    // An OK-only message box without a title of its own.
    static void message(const std::string& text);

    enumInitType mInitType = INITTYPE_NONE;
    bool mBound = false;
    ObjectPtr mKexaroApp;
    ObjectPtr mConnector;
    ObjectPtr mUtil;
    ObjectPtr mBlob;
    ObjectPtr mDbIni;
    bool mFlagSqlLog = false;
    std::string mLogPath;
    std::string mFolder;
    kx::automation::Ptr<clsBase> mBase;
    kx::automation::Ptr<clsTools> mTools;
    kx::automation::Ptr<clsFileSystem> mFileSystem;
};

}  // namespace kx::developer
