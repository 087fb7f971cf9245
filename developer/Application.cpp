// Application: the member table, construction, the three ways to bind a host and the release, the
// getters through which the other classes reach the host, and the small members (version,
// administrator flag, schema version, folder).
//
// Where each part of the member table lives (interface order; early-bound callers depend on it;
// the family files are in families/):
//   binding, log and accessors ........ coreMembers() below (log members: Application_log.cpp)
//   AKT_ activities ................... Application_akt.cpp
//   OBJ_ and OBJ_Bild_ ................ Application_obj.cpp
//   PROJEKTE_ projects ................ Application_projekte.cpp
//   ANF_ enquiries .................... Application_anf.cpp
//   AKTEN_ files ...................... Application_akten.cpp
//   VERTRAEGE_ contracts .............. Application_vertraege.cpp
//   AD_ addresses ..................... Application_ad.cpp
//   Details_ detail sheets ............ Application_details.cpp
//   STD_ settings row ................. Application_std.cpp
//   MKM_ features ..................... Application_mkm.cpp
//   EMSK_ input masks ................. Application_emsk.cpp
//   FldArt_ field types ............... Application_fldart.cpp
//   FldArtOp_ field-type options ...... Application_fldartop.cpp
//   AKTART_ activity types ............ Application_aktart.cpp
//   BLOB_ documents ................... Application_blob.cpp
// A family file returns its lines as a MemberList (ApplicationMembers.h).
#include "developer/Application.h"

#include <cstdlib>
#include <utility>

#include "developer/ApplicationMembers.h"
#include "developer/clsBase.h"
#include "developer/clsFileSystem.h"
#include "developer/clsTools.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/base/AutomationError.h"
#include "platform/text/DateText.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"
#include "platform/ui/Ui.h"

namespace kx::developer {

using namespace kx::automation;

namespace members {

namespace {

MemberList coreMembers() {
    return {
        method("GetVersion", &Application::GetVersion),
        method("Kexaro_InitApplication", &Application::Kexaro_InitApplication),
        method("Kexaro_InitConnector", &Application::Kexaro_InitConnector),
        method("Kexaro_SetApplication", &Application::Kexaro_SetApplication),
        method("Kexaro_Done", &Application::Kexaro_Done),
        propGet("Kexaro_InitType", &Application::Kexaro_InitType),
        propGet("Kexaro_Application", &Application::Kexaro_Application),
        propGet("Kexaro_Connector", &Application::Kexaro_Connector),
        method("Kexaro_CurrentUserRS", &Application::Kexaro_CurrentUserRS),
        method("Kexaro_STDRS", &Application::Kexaro_STDRS),
        method("Kexaro_IsAdmin", &Application::Kexaro_IsAdmin),
        method("Kexaro_DbVersion", &Application::Kexaro_DbVersion),
        method("Kexaro_Folder", &Application::Kexaro_Folder),
        propGet("FlagSqlLog", &Application::FlagSqlLog),
        propLet("FlagSqlLog", &Application::setFlagSqlLog),
        propGet("LogPath", &Application::LogPath),
        propLet("LogPath", &Application::setLogPath),
        method("DoLog", &Application::DoLog),
        propGet("oBase", &Application::oBase),
        propGet("oTools", &Application::oTools),
        propGet("oUtil", &Application::oUtil),
        propGet("oBlob", &Application::oBlob),
        propGet("oDbIni", &Application::oDbIni),
        propGet("oFileSystem", &Application::oFileSystem),
    };
}

ClassInfo makeClassInfo() {
    MemberList table = coreMembers();
    for (MemberList (*part)() : {akt, obj, projekte, anf, akten, vertraege, ad, details, std_, mkm, emsk,
                                 fldart, fldartop, aktart, blob}) {
        MemberList lines = part();
        for (Member& m : lines) table.push_back(std::move(m));
    }
    return ClassInfo("Application", std::move(table));
}

}  // namespace
}  // namespace members

const ClassInfo& Application::classInfo() const {
    static const ClassInfo info = members::makeClassInfo();
    return info;
}

std::string Application::versionText(int major, int minor, int build, int revision) {
    (void)build;
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision);
}

Application::Application() { Kexaro_Done(); }

Application::~Application() {
    // The helpers may outlive this object in a script's hands; they must not reach back into it.
    if (mBase) mBase->Done();
    if (mTools) mTools->Done();
}

void Application::message(const std::string& text) { kx::ui::msgBox(text, 0); }

std::string Application::GetVersion() {
    return versionText(kVersion[0], kVersion[1], kVersion[2], kVersion[3]);
}

void Application::Kexaro_Done() {
    mKexaroApp.reset();
    mConnector.reset();
    mUtil.reset();
    mBlob.reset();
    mDbIni.reset();
    mFolder.clear();
    mInitType = INITTYPE_NONE;
}

void Application::bindTools() {
    mBound = true;
    oTools()->Init(this);
    oBase()->Init(this, oTools());
}

void Application::Kexaro_InitConnector(const std::string& strKexaroPath, const std::string& strUser,
                                       const std::string& strPassword) {
    Kexaro_Done();
    try {
        mConnector = createObject("KXConnector.Application");
    } catch (const AutomationError&) {
        mConnector.reset();
    }
    if (!mConnector) {
        message("KXConnector.Application-Objekt konnte nicht erstellt werden.");
        return;
    }
    if (strKexaroPath.empty()) {
        message("Kexaro_InitConnector: Pfadangabe fehlt.");
        return;
    }
    std::string path = strKexaroPath;
    if (path.back() == '\\') path.pop_back();
    if (!oFileSystem()->FolderExists(path)) {
        message("Kexaro_InitConnector: Pfad '" + path + "' nicht gefunden.");
        return;
    }
    Dispatch connector(mConnector);
    try {
        std::vector<Variant> args{Variant(path), Variant(strUser), Variant(kx::text::upper(strPassword))};
        connector.call("Logon", args);
    } catch (const AutomationError& e) {
        if (!mFlagSqlLog) {
            message("Anmeldung in KXConnector ist fehlgeschlagen.");
        } else {
            // The password never reaches the log, not even inside the host's error text.
            std::string error = e.description();
            const std::string upper = kx::text::upper(strPassword);
            for (const std::string& secret : {strPassword, upper})
                for (size_t at; !secret.empty() && (at = error.find(secret)) != std::string::npos;)
                    error.replace(at, secret.size(), "****");
            DoLog("Kexaro_InitConnector",
                  "KexaroPath: '" + path + "'; User: '" + strUser + "'; Err: '" + error + "'");
        }
        return;
    }
    mUtil = connector.get("Util").toObject();
    mBlob = connector.get("Blob").toObject();
    mDbIni = connector.get("DbIni").toObject();
    mFolder = path;
    bindTools();
    mInitType = INITTYPE_CONNECTOR;
}

void Application::Kexaro_SetApplication(const Variant& oKX) {
    ObjectPtr kx = oKX.isObject() ? oKX.toObject() : nullptr;
    if (!kx) {
        message("Kexaro.Application-Objekt ist nicht vorhanden.");
        return;
    }
    Dispatch program(kx);
    bool loggedIn = false;
    try {
        loggedIn = program.call("IsLoggedIn").toBool();
    } catch (const AutomationError&) {
        message("Kexaro_SetApplication wurde mit einem ungültigen Kexaro-Objekt aufgerufen.");
        return;
    }
    if (!loggedIn) {
        message("Sie müssen in Kexaro angemeldet sein.");
        return;
    }
    Kexaro_Done();
    mKexaroApp = kx;
    mUtil = program.call("Util").toObject();
    auto optional = [&](const char* name) -> ObjectPtr {
        try {
            return program.call(name).toObject();
        } catch (const AutomationError&) {
            return nullptr;
        }
    };
    mBlob = optional("Blob");
    mDbIni = optional("DbIni");
    mFolder = program.call("Folder").toString();
    bindTools();
    mInitType = INITTYPE_APPLICATION;
}

void Application::Kexaro_InitApplication() {
    ObjectPtr running;
    try {
        running = getObject("Kexaro.Application");
    } catch (const AutomationError&) {
        running.reset();
    }
    if (!running) {
        message("Kexaro.Application-Objekt konnte nicht erstellt werden.");
        return;
    }
    Kexaro_SetApplication(Variant(running));
}

Application::RecordsetPtr Application::Kexaro_CurrentUserRS() { return oBase()->KX_CurrentUserRS(); }

Application::RecordsetPtr Application::Kexaro_STDRS() { return oBase()->KX_STDRS(); }

bool Application::Kexaro_IsAdmin() {
    try {
        // Read once for each column, as a row may be replaced between the reads.
        const Variant aktiv = clsBase::fieldValue(oBase()->KX_CurrentUserRS(), "AKTIV");
        const Variant chef = clsBase::fieldValue(oBase()->KX_CurrentUserRS(), "Chef");
        if (aktiv.isNull() || chef.isNull()) return false;
        // The two columns are bit columns: a driver that reads them as Boolean gives True for 1.
        const auto isOne = [](const Variant& v) { return v.type() == vbBoolean ? v.toBool() : v.toDouble() == 1; };
        return isOne(aktiv) && isOne(chef);
    } catch (const AutomationError&) {
        return false;
    }
}

double Application::Kexaro_DbVersion() {
    try {
        RecordsetPtr rs = oBase()->KX_GetRecordset("SELECT Version FROM Version");
        if (!rs || rs->EndOfFile()) return 0;
        const std::string text = oBase()->k(clsBase::fieldValue(rs, "Version"));
        // A version is written with a point whatever the regional settings ("3.5"); a comma is
        // read as the decimal separator too, as older installations wrote it.
        std::string normal = kx::text::trim(text);
        for (char& c : normal)
            if (c == ',') c = '.';
        if (normal.empty()) return 0;
        char* end = nullptr;
        const double value = std::strtod(normal.c_str(), &end);
        if (end == normal.c_str() || *end != '\0') return 0;
        return value;
    } catch (const AutomationError&) {
        return 0;
    }
}

// oBase and oTools know their application from the start, so that before the first binding their
// members answer as unbound ones do after a release: 601 where the host is needed, and the log
// under FlagSqlLog.
Ptr<clsBase> Application::oBase() {
    if (!mBase) {
        mBase = make<clsBase>();
        mBase->Init(this, oTools());
    }
    return mBase;
}

Ptr<clsTools> Application::oTools() {
    if (!mTools) {
        mTools = make<clsTools>();
        mTools->Init(this);
    }
    return mTools;
}

Ptr<clsFileSystem> Application::oFileSystem() {
    if (!mFileSystem) mFileSystem = make<clsFileSystem>();
    return mFileSystem;
}

void Application::requireHost() const {
    if (mInitType == INITTYPE_NONE) raiseNotInitialized();
}

Dispatch Application::util() const {
    requireHost();
    if (!mUtil) throw AutomationError::runtime(91);
    return Dispatch(mUtil);
}

}  // namespace kx::developer
