// Application: the member table in interface order, construction, Logon with its password check and
// settings, the user and connection checks, the getters and the session facade (countries, scalar
// query, tools program).
#include "connector/session/Application.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "connector/data/cDAL.h"
#include "connector/data/cDBIni.h"
#include "connector/data/cDBUtil.h"
#include "connector/data/cKXUtil.h"
#include "connector/data/dalSupport.h"
#include "connector/documents/Blob.h"
#include "connector/documents/cPicObj.h"
#include "connector/session/DetailParser.h"
#include "connector/session/PasswordScrambler.h"
#include "connector/session/RowRights.h"
#include "connector/session/SessionProcedures.h"
#include "connector/session/SessionState.h"
#include "connector/session/cSQLRestriktion.h"
#include "connector/session/clBenutzer.h"
#include "connector/util/FixedSettings.h"
#include "connector/util/cLangPack.h"
#include "connector/util/cProgress.h"
#include "connector/util/cUtil.h"
#include "platform/ado/AdoConstants.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/AutomationError.h"
#include "platform/os/Path.h"
#include "platform/os/Process.h"
#include "platform/os/RegularFile.h"
#include "platform/text/Strings.h"

namespace kx::connector {

using namespace kx::automation;

namespace {

template <size_t I>
std::string artDsnFixed(Application& self) {
    return self.GetArtDsnFixed(I);
}

template <size_t... I>
ClassInfo makeClassInfo(std::index_sequence<I...>) {
    const Variant missing = Variant::missing();
    return ClassInfo(
        "Application",
        {
            method("Logon", &Application::Logon),
            method("IsLoggedIn", &Application::IsLoggedIn),
            propGet("Util", &Application::Util),
            propGet("DBini", &Application::DBini),
            method("STDRS", &Application::STDRS),
            propGet("Blob", &Application::Blob),
            propGet("Progress", &Application::Progress),
            method("Folder", &Application::Folder),
            propGet("CurrentUserRS", &Application::CurrentUserRS),
            method("GetRecordset", &Application::GetRecordset, {missing}),
            method("UpdateRecordSet", &Application::UpdateRecordSet, {missing}),
            method("ParseAndFill", &Application::ParseAndFill, {Variant(false)}),
            propGet("GetObject", &Application::GetObject),
            method("CurrentUser_IsAdministrator", &Application::CurrentUser_IsAdministrator),
            method("CurrentUser_DSNBenutzerMerkmal", &Application::CurrentUser_DSNBenutzerMerkmal),
            method("CurrentUser_GetValue", &Application::CurrentUser_GetValue),
            method("CurrentUser_SaveValue", &Application::CurrentUser_SaveValue),
            method("CurrentUser_is_berechtigt", &Application::CurrentUser_is_berechtigt),
            method("CurrentUser_is_berechtigt_ändern", &Application::CurrentUser_is_berechtigt_aendern),
            method("CurrentUser_is_berechtigt_lesen", &Application::CurrentUser_is_berechtigt_lesen),
            method("CurrentUser_is_berechtigt_löschen", &Application::CurrentUser_is_berechtigt_loeschen),
            method("CurrentUser_is_berechtigt_sql_expr", &Application::CurrentUser_is_berechtigt_sql_expr),
            method("CurrentUser_is_berechtigt2", &Application::CurrentUser_is_berechtigt2, {Variant("")}),
            method("StartToolsApplication", &Application::StartToolsApplication, {Variant("")}),
            method("GetArtDsn", &Application::GetArtDsn, {Variant(""), Variant("")}),
            method("GetArtDsnAndName", &Application::GetArtDsnAndName),
            method(std::string(Application::kArtDsnMembers[I]), &artDsnFixed<I>)...,
            method("STDLandRS", &Application::STDLandRS),
            method("STDLand", &Application::STDLand),
            method("STDLandFromKurz", &Application::STDLandFromKurz),
            method("GetSQL1", &Application::GetSQL1),
        });
}

// The country list: every place whose key starts with "land", with its dialling code, by name.
constexpr const char* kCountryQuery =
    "SELECT RIGHT(postorte.alort,4) AS Id, postorte.oname AS Land, postorte.ozusatz AS LandKurz, "
    "postplz.vorwahl As Vorwahl FROM postplz INNER JOIN postorte ON postplz.alort = postorte.alort "
    "WHERE postorte.alort LIKE 'land%' ORDER BY postorte.oname ";

[[noreturn]] void raise(int32_t number, const char* text) {
    throw AutomationError(number, {}, text);
}

// A helper object of the session; an Application of this thread creates them (91 when none has).
template <class T>
T& shared(const Ptr<T>& p) {
    if (!p) throw AutomationError::runtime(91);
    return *p;
}

std::string quoted(const std::string& value) {
    std::string out = "'";
    for (char c : value) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

Variant fieldValue(const Ptr<ado::Recordset>& rs, const char* column) {
    if (!rs) throw AutomationError::runtime(91);
    return rs->Fields()->Item(Variant(column))->Value();
}

// Items of a text split by sep, counted from 1 like cUtil.StrListNr ("" past the end).
std::string listItem(const std::string& list, const std::string& sep, int32_t n) {
    size_t start = 0;
    for (int32_t i = 1; i < n; ++i) {
        const size_t hit = list.find(sep, start);
        if (hit == std::string::npos) return {};
        start = hit + sep.size();
    }
    const size_t end = list.find(sep, start);
    return list.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

int32_t listCount(const std::string& list, const std::string& sep) {
    int32_t n = 1;
    for (size_t p = list.find(sep); p != std::string::npos; p = list.find(sep, p + sep.size())) ++n;
    return n;
}

// Refusals of a wrong database password (GetRecordset, UpdateRecordSet); GetRecordset also
// refuses with its number when no user is loaded.
constexpr int32_t kGetRefusal = static_cast<int32_t>(0x80040202u);
constexpr int32_t kUpdateRefusal = static_cast<int32_t>(0x80040203u);

// Password mode of a query or save: only a caller who gives the database password of the
// session's connection gets it. Nothing given (or a connection string without a password, or with
// an empty one) leaves it off; a given value that does not match exactly (also Null) is counted
// and refused with refusalNumber, every time alike. After wrong passwords every further attempt
// waits a little longer, so that guessing costs time.
bool databasePasswordGate(const Variant& given, int32_t refusalNumber, int16_t& failCount) {
    if (given.isMissing()) return false;
    if (failCount > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50 * static_cast<int>(failCount), 2000)));
    const std::string& connect = session().gConnect;
    std::string lower = connect;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    static const std::string key = "password=";
    const size_t at = lower.find(key);
    if (at == std::string::npos) return false;
    const std::string stored = connect.substr(at + key.size());
    if (stored.empty()) return false;
    if (!given.isNull() && given.toString() == stored) return true;
    if (failCount < INT16_MAX) ++failCount;
    std::string text = "Versuch der Anmeldung als Admin fehlgeschlagen!";
    if (const Ptr<cLangPack>& lang = session().gLangPack()) text = lang->TranslateString(text);
    throw AutomationError(refusalNumber, {}, text);
}

}  // namespace

const ClassInfo& Application::classInfo() const {
    static const ClassInfo info = makeClassInfo(std::make_index_sequence<kArtDsnMembers.size()>{});
    return info;
}

// --- construction ---------------------------------------------------------------------------------

Application::Application() {
    SessionState& s = session();
    s.gUtil = make<cUtil>();
    s.gDBIni = make<cDBIni>();
    s.gPicObj = make<cPicObj>();
    s.gDAL = make<cDAL>();
    s.gDBUtil = make<cDBUtil>();
    s.gDomainUtil = make<cKXUtil>();
    s.gBlob = make<kx::connector::Blob>();
    s.setLangPack(make<cLangPack>());
}

Application::~Application() = default;

// --- logon ----------------------------------------------------------------------------------------

void Application::Logon(const std::string& strKexaroPath, const std::string& strUser,
                        const std::string& strPassword) {
    SessionState& s = session();
    mProgramFolder = strKexaroPath;
    const std::string loginFile = strKexaroPath + "\\sql\\sql.ini";
    // The login file's values are read as INI values, which take a file that cannot be read for a
    // missing one. A FIFO or a device at its name is refused here, named as what it is, rather than
    // failing later as a logon to no database.
    struct stat loginStatus {};
    const std::string loginPath = os::resolvePath(loginFile);
    if (::stat(loginPath.c_str(), &loginStatus) == 0 && !S_ISREG(loginStatus.st_mode))
        os::raiseNotRegularFile(loginPath, loginStatus.st_mode);
    s.gConnect = shared(s.gDBUtil).GetConnectString(loginFile, Variant(loginFileKey()));
    shared(s.gDAL).Init(loginFile);
    RecordsetPtr rs = CheckLogin(strUser, strPassword);
    std::string dsn = fieldValue(rs, "DSN").toString();
    s.gBenutzer()->set_current_benutzer(dsn, rs);
    LoadStdSettings();
}

Application::RecordsetPtr Application::CheckLogin(const std::string& strUser,
                                                  const std::string& strPassword) {
    SessionState& s = session();
    RecordsetPtr rs = shared(s.gDAL).GetRecordset(
        s.gConnect, "Select * From BEN Where Login_Name=" + quoted(strUser) + " And Aktiv<>0");
    if (!rs || rs->BOF() || rs->EndOfFile()) raise(601, "Invalid Logon");

    // A user without a stored password (Null or "") logs on with the empty password only. Any other
    // stored value must unscramble: a damaged one refuses the logon, it never stands for "no
    // password".
    const Variant stored = fieldValue(rs, "Paßwort");
    const std::string scrambled = stored.isNull() ? std::string() : stored.toString();
    std::optional<std::string> plain;
    if (scrambled.empty())
        plain = std::string();
    else
        plain = unscramblePassword(scrambled, passwordScramblerKey());
    if (!plain || text::uCase(*plain) != text::uCase(strPassword)) raise(601, "Invalid Logon");
    return rs;
}

void Application::LoadStdSettings() {
    SessionState& s = session();
    mSTDRS = shared(s.gDAL).GetRecordset(s.gConnect, "Select * from STD", ado::adLockReadOnly);
    s.gStdPrioritaet = GetStdPrioritaet(mSTDRS);
    s.gSTDRS = mSTDRS;
    s.gApplication = Ptr<Application>(this);
    s.gWaehrung = text::uCase(NzStr(fieldValue(mSTDRS, "WÄHRUNG")).toString());
    s.gLandRS = shared(s.gDAL).GetRecordset(s.gConnect, kCountryQuery);

    // The picture service would be bound to the program folder here, which only a host program can
    // name: inside this library the step ends at HostPath, and any failure of it is ignored.
    s.gMainForm = nullptr;
    try {
        const std::string programFolder = HostPath("");
        if (s.gPicObj) {
            Dispatch(s.gPicObj).call(
                "Init", {Variant(s.gConnect), Variant(programFolder), Variant(s.gDBIni), Variant::nothing()});
        }
    } catch (...) {
    }
}

// --- checks ---------------------------------------------------------------------------------------

void Application::CheckUser() {
    if (session().gBenutzer()->benDsn().empty()) raise(602, "User not initialized");
}

void Application::CheckConnection() {
    if (session().gConnect.empty()) raise(600, "Not correct initialized");
}

bool Application::IsLoggedIn() {
    try {
        CheckUser();
        return true;
    } catch (...) {
        return false;
    }
}

// --- getters --------------------------------------------------------------------------------------

Ptr<cUtil> Application::Util() {
    return session().gUtil;
}

Ptr<cDBIni> Application::DBini() {
    CheckUser();
    SessionState& s = session();
    std::string ben = s.gBenutzer()->benDsn();
    shared(s.gDBIni).Init(s.gConnect, ben);
    return s.gDBIni;
}

Application::RecordsetPtr Application::STDRS() {
    CheckUser();
    return mSTDRS;
}

Application::ObjectPtr Application::Blob() {
    CheckUser();
    SessionState& s = session();
    std::vector<Variant> args{Variant(s.gConnect), Variant(ObjectPtr(s.gBenutzer()))};
    Dispatch(s.gBlob).call("Init", args);
    return s.gBlob;
}

Ptr<cProgress> Application::Progress() {
    return make<cProgress>();
}

Application::RecordsetPtr Application::CurrentUserRS() {
    CheckUser();
    return session().gBenutzer()->rs();
}

Variant Application::GetObject(const std::string& strClassname) {
    return Variant(createObject(strClassname));
}

int32_t Application::GetStdPrioritaet(RecordsetPtr& rs) {
    // Each step that fails is skipped; a missing column leaves no line flagged.
    std::string text;
    try {
        const Variant v = fieldValue(rs, "PRIORITAET");
        text = v.isNull() ? std::string() : v.toString();
    } catch (const AutomationError&) {
    }
    const std::string crlf = "\r\n";
    const int32_t n = listCount(text, crlf);
    for (int32_t i = 1; i <= n; ++i) {
        const std::string line = listItem(text, crlf, i);
        const std::string flag = text::trim(listItem(line, "\t", 2));
        if (Val(flag) == 1.0) return i - 1;
    }
    return -1;
}

// --- members of the rights layer, the entry parser and the activity-type lookups -------------------

Application::RecordsetPtr Application::GetRecordset(const std::string& strSQL, const Variant& strDBPassWord) {
    try {
        CheckConnection();
        SessionState& s = session();
        Ptr<cSQLRestriktion> restriction = make<cSQLRestriktion>();
        const bool passwordMode = databasePasswordGate(strDBPassWord, kGetRefusal, mAdminFailCount);
        // Password mode does not stand in for a user: the rows are always read for someone.
        if (s.gBenutzer()->GetBenDsn().toString().empty())
            raise(kGetRefusal, "Kein Benutzer angemeldet bzw. initialisiert!");
        ObjectPtr user = s.gBenutzer();
        RecordsetPtr result = restriction->SetRestriction(s.gConnect, strSQL, user, passwordMode);
        return result;
    } catch (const AutomationError& e) {
        throw AutomationError(e.number(), "kxApplication.GetRecordset", e.description());
    }
}

void Application::UpdateRecordSet(RecordsetPtr RsToUpdate, const Variant& strDBPassWord) {
    auto showAll = [&] {
        if (RsToUpdate) RsToUpdate->setFilter(Variant(static_cast<int32_t>(ado::adFilterNone)));
    };
    try {
        CheckConnection();
        SessionState& s = session();
        Ptr<cSQLRestriktion> restriction = make<cSQLRestriktion>();
        const bool passwordMode = databasePasswordGate(strDBPassWord, kUpdateRefusal, mAdminFailCount);
        if (!RsToUpdate) throw AutomationError::runtime(91);
        RsToUpdate->setFilter(Variant(static_cast<int32_t>(ado::adFilterPendingRecords)));
        if (!(RsToUpdate->BOF() && RsToUpdate->EndOfFile())) {
            ObjectPtr user = s.gBenutzer();
            ObjectPtr parent = Ptr<Application>(this);
            restriction->SaveRecordset(s.gConnect, RsToUpdate, user, passwordMode, parent);
        }
        showAll();
    } catch (const AutomationError& e) {
        try {
            showAll();
        } catch (const AutomationError&) {
        }
        throw AutomationError(e.number(), "kxApplication.UpdateRecordset", e.description());
    }
}

std::string Application::ParseAndFill(RecordsetPtr rsDets, int16_t typ, bool& bMsg) {
    return parseAndFillRow(rsDets, typ, bMsg);
}

bool Application::CurrentUser_IsAdministrator() {
    return session().gBenutzer()->bChefsystemverwalter();
}

std::string Application::CurrentUser_DSNBenutzerMerkmal() {
    return session().gBenutzer()->GetDSNBenutzerMerkmal();
}

std::string Application::CurrentUser_GetValue(const std::string& strSection, const std::string& strKey,
                                              const std::string& strDefault) {
    return session().gBenutzer()->GetValue(strSection, strKey, strDefault);
}

void Application::CurrentUser_SaveValue(const std::string& strSection, const std::string& strKey,
                                        const std::string& strValue) {
    session().gBenutzer()->SaveValue(strSection, strKey, strValue);
}

bool Application::CurrentUser_is_berechtigt(RecordsetPtr& rs, int32_t wert) {
    return IsBerechtigtRs(rs, wert);
}

bool Application::CurrentUser_is_berechtigt_aendern(RecordsetPtr& rs) {
    return IsBerechtigtAendern(rs);
}

bool Application::CurrentUser_is_berechtigt_lesen(RecordsetPtr& rs) {
    return IsBerechtigtLesen(rs);
}

bool Application::CurrentUser_is_berechtigt_loeschen(RecordsetPtr& rs) {
    return IsBerechtigtLoeschen(rs);
}

std::string Application::CurrentUser_is_berechtigt_sql_expr(const std::string& where, const std::string& db,
                                                            bool bFenSql) {
    std::string w = where;
    std::string table = db;
    // Only a True flag is handed on; False leaves the argument out, which keeps the archive part.
    return session().gBenutzer()->is_berechtigt_sql_expr(w, table,
                                                         bFenSql ? Variant(true) : Variant::missing());
}

bool Application::CurrentUser_is_berechtigt2(const std::string& dsnBesitzer, std::string& sACL,
                                             int32_t& zugriffsart, std::string& sInfo) {
    return session().gBenutzer()->is_berechtigt2(dsnBesitzer, sACL, zugriffsart, sInfo);
}

// --- the session facade ---------------------------------------------------------------------------

void Application::StartToolsApplication(const std::string& sectionName, const std::string& parameter) {
    const std::string program = Folder() + "\\system\\Quendor.exe";
    const std::string arguments = parameter.empty() ? sectionName : sectionName + "," + parameter;
    // Never raises: a missing or failing program comes back as a result code, which is not asked.
    (void)os::shellExecute(os::ShellVerb::Default, program, arguments);
}

Application::RecordsetPtr Application::STDLandRS() {
    return session().gLandRS;
}

std::string Application::STDLand() {
    const std::string name = STDLandFromKurz(NzStr(fieldValue(session().gSTDRS, "Land")).toString());
    return name.empty() ? "Deutschland" : name;
}

std::string Application::STDLandFromKurz(const std::string& strkurz) {
    CheckUser();
    if (strkurz.empty()) return {};
    const RecordsetPtr& list = session().gLandRS;
    if (!list || list->RecordCount() < 1) return {};
    std::string result;
    list->setFilter(Variant("LandKurz = " + quoted(text::uCase(strkurz))));
    if (!list->EndOfFile()) result = NzStr(fieldValue(list, "Land")).toString();
    list->setFilter(Variant(static_cast<int32_t>(ado::adFilterNone)));
    list->MoveFirst();
    return result;
}

Variant Application::GetSQL1(const std::string& strSQL) {
    CheckUser();
    SessionState& s = session();
    // Under the user's rights like every other read: one SELECT, only rows the user may read.
    ObjectPtr user = s.gBenutzer();
    RecordsetPtr rs = make<cSQLRestriktion>()->SetRestriction(s.gConnect, strSQL, user, false);
    if (!rs) throw AutomationError::runtime(91);
    // Not tested for rows: an empty result raises the recordset's error for a missing row.
    return rs->Fields()->Item(Variant(0))->Value();
}

}  // namespace kx::connector
