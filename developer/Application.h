#pragma once
// Application: the entry class of the developer library ("KXDeveloper.Application"). A script
// creates it, binds it to a host and then works through the record families:
//
//   - Kexaro_InitConnector(folder, user, password) opens a connector session of its own
//     ("KXConnector.Application", created by ProgID and called by member name; this library never
//     links the connector);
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

// Binding state, as Kexaro_InitType reports it.
enum enumInitType : int32_t {
    INITTYPE_NONE = 0,
    INITTYPE_APPLICATION = 1,
    INITTYPE_CONNECTOR = 2,
};

class Application : public kx::automation::Object {
  public:
    using Variant = kx::automation::Variant;
    using ObjectPtr = kx::automation::ObjectPtr;
    using RecordsetPtr = kx::automation::Ptr<kx::ado::Recordset>;

    // The library's version: file version major.minor.build.revision.
    static constexpr int kVersion[4] = {1, 0, 0, 18};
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
    // its section below. Members of a family not built yet hold their places in the table and
    // raise 445.

    // AKT_ (Application_akt.cpp)

    // OBJ_ with OBJ_Bild_ (Application_obj.cpp)

    // PROJEKTE_ (Application_projekte.cpp)

    // ANF_ (Application_anf.cpp)

    // AKTEN_ (Application_akten.cpp)

    // VERTRAEGE_ (Application_vertraege.cpp)

    // AD_ (Application_ad.cpp)

    // Details_ (Application_details.cpp)

    // STD_ (Application_std.cpp)

    // MKM_ (Application_mkm.cpp)

    // EMSK_ (Application_emsk.cpp)

    // FldArt_ (Application_fldart.cpp)

    // FldArtOp_ (Application_fldartop.cpp)

    // AKTART_ (Application_aktart.cpp)

    // BLOB_ (Application_blob.cpp)

    // --- C++ only -------------------------------------------------------------------------------
    // The host's Util (oUtil); raises 91 when there is none.
    kx::automation::Dispatch util() const;
    // Caches of the standard letter salutation and the picture type names; never cleared.
    std::string mStdBriefAnrede;
    std::string mBildBezKurz;
    std::string mBildBezLang;

  private:
    void bindTools();
    // An OK-only message box without a title of its own.
    static void message(const std::string& text);

    enumInitType mInitType = INITTYPE_NONE;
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
