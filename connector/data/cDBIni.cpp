// cDBIni: the member table in interface order, the row lookup and the typed
// readers and writers.
#include "connector/data/cDBIni.h"

#include <string>

#include "connector/data/dalSupport.h"
#include "connector/session/SessionState.h"
#include "connector/session/clBenutzer.h"
#include "connector/util/cUtil.h"
#include "platform/ado/AdoConstants.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/DateFunctions.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/AutomationError.h"
#include "platform/text/Strings.h"

namespace kx::connector {

using namespace kx::automation;

const ClassInfo& cDBIni::classInfo() const {
    const Variant global(static_cast<int32_t>(IT_GLOBAL));
    static const ClassInfo info("cDBIni", {
                                              method("Init", &cDBIni::Init),
                                              propGet("BenDSN", &cDBIni::BenDSN),
                                              propLet("BenDSN", &cDBIni::setBenDSN),
                                              method("Exists", &cDBIni::Exists, {global}),
                                              method("Delete", &cDBIni::Delete, {global}),
                                              method("WriteStr", &cDBIni::WriteStr, {global}),
                                              method("WriteBool", &cDBIni::WriteBool, {global}),
                                              method("WriteCtrlValue", &cDBIni::WriteCtrlValue, {global}),
                                              method("GetCtrlValue", &cDBIni::GetCtrlValue, {global}),
                                              method("WriteInt", &cDBIni::WriteInt, {global}),
                                              method("GetStr", &cDBIni::GetStr, {"", global}),
                                              method("GetBool", &cDBIni::GetBool, {false, global}),
                                              method("GetInt", &cDBIni::GetInt, {int32_t{0}, global}),
                                              method("GetDate", &cDBIni::GetDate, {Variant::date(0), global}),
                                          });
    return info;
}

namespace {

constexpr int32_t kTimeOut = static_cast<int32_t>(0x80040E31u);
constexpr int32_t kOtherUser = vbObjectError + 514;

// While a user is logged on in this thread's session, the settings read and written are that
// user's own and the global ones: another user's key is taken only from a chief administrator.
// (Without a logged-on user there are no rights to keep: the caller holds the connection.)
bool mayUseKey(const std::string& key) {
    SessionState& s = session();
    if (!s.hasBenutzer()) return true;
    const Ptr<clBenutzer> user = s.gBenutzer();
    const std::string own = text::uCase(text::trim(user->benDsn()));
    const std::string asked = text::uCase(text::trim(key));
    return own.empty() || asked.empty() || asked == own || user->bChefsystemverwalter();
}

void refuseOtherUser(const std::string& key) {
    if (!mayUseKey(key))
        throw AutomationError(kOtherUser, "cDBIni",
                              "Die Einstellungen eines anderen Benutzers darf nur ein Chefsystemverwalter lesen "
                              "oder ändern.");
}

// Leading and trailing blanks removed, then cut to 50 characters, as the
// columns hold them.
std::string normalised(const std::string& s) {
    return text::left(text::trim(s), 50);
}

// A literal comparison of a column, or its Null test for an empty text.
std::string matches(cUtil& util, const std::string& column, const std::string& value) {
    return value.empty() ? column + " Is Null" : column + "=" + util.SqlStr(value);
}

}  // namespace

cDBIni::cDBIni() : util_(make<cUtil>()) {}

cDBIni::~cDBIni() = default;

Ptr<ado::Recordset> cDBIni::OpenIniRecord(const std::string& section, const std::string& key, bool readOnly,
                                          IniTypeEnum scope) {
    if (connect_.empty()) return {};
    // Global rows record the writer's key: another's is refused for them too.
    refuseOtherUser(benDsn_.toString());
    std::string sql = "Select * From INI Where Type=" + std::to_string(static_cast<int32_t>(scope));
    if (scope == IT_USER) sql += " And BEN_DSN=" + util_->SqlUid(benDsn_);
    sql += " And " + matches(*util_, "[Section]", section);
    sql += " And " + matches(*util_, "[Key]", key);
    return data_detail::openOrRaise(connect_, sql,
                                    readOnly ? ado::adLockReadOnly : ado::adLockBatchOptimistic);
}

namespace {

// The lookup of a member: a time-out passes on to the caller, any other failure
// gives null.
template <class Open>
Ptr<ado::Recordset> lookup(Open&& open) {
    try {
        return open();
    } catch (const AutomationError& e) {
        if (e.number() == kTimeOut || e.number() == kOtherUser) throw;
        return {};
    }
}

bool hasRow(const Ptr<ado::Recordset>& rs) {
    return rs && !(rs->BOF() && rs->EndOfFile());
}

// Writes the row back by its key, as a fresh data-access object does.
void save(const Ptr<ado::Recordset>& rs, const std::string& connect) {
    data_detail::writeBatch(connect, -1, rs, ado::adCriteriaKey, "cDAL.UpdateRecordSet");
}

}  // namespace

Variant cDBIni::GetIniValue(const std::string& section, const std::string& key, const Variant& deflt,
                            IniTypeEnum scope) {
    auto rs = lookup([&] { return OpenIniRecord(normalised(section), normalised(key), true, scope); });
    if (!rs) return Variant();
    try {
        if (!hasRow(rs)) return deflt;
        return rs->Fields()->Item(Variant("Value"))->Value();
    } catch (const AutomationError&) {
        return Variant();
    }
}

void cDBIni::Init(const std::string& strConnect, std::string& strBenDSN) {
    refuseOtherUser(strBenDSN);
    connect_ = strConnect;
    benDsn_ = strBenDSN;
}

std::string cDBIni::BenDSN() const {
    return benDsn_.toString();
}

void cDBIni::setBenDSN(const std::string& value) {
    refuseOtherUser(value);
    benDsn_ = value;
}

bool cDBIni::Exists(const std::string& strSection, const std::string& strKey, IniTypeEnum& IniType) {
    auto rs =
        lookup([&] { return OpenIniRecord(normalised(strSection), normalised(strKey), false, IniType); });
    return hasRow(rs);
}

void cDBIni::Delete(const std::string& strSection, const std::string& strKey, IniTypeEnum& IniType) {
    auto rs =
        lookup([&] { return OpenIniRecord(normalised(strSection), normalised(strKey), false, IniType); });
    if (!hasRow(rs)) return;
    try {
        rs->Delete();
        save(rs, connect_);
    } catch (const AutomationError&) {
    }
}

void cDBIni::WriteStr(const std::string& strSection, const std::string& strKey, const std::string& strValue,
                      IniTypeEnum& IniType) {
    const std::string section = normalised(strSection);
    const std::string key = normalised(strKey);
    auto rs = lookup([&] { return OpenIniRecord(section, key, false, IniType); });
    if (!rs) return;
    try {
        auto field = [&](const char* name) { return rs->Fields()->Item(Variant(name)); };
        if (!hasRow(rs)) {
            rs->AddNew();
            field("Type")->setValue(Variant(static_cast<int32_t>(IniType)));
            if (!section.empty()) field("Section")->setValue(Variant(section));
            if (!key.empty()) field("Key")->setValue(Variant(key));
        }
        field("Value")->setValue(Variant(strValue));
        field("TOUCH")->setValue(Variant::date(Now()));
        // Global rows too: BEN_DSN then records who wrote last.
        field("BEN_DSN")->setValue(util_->SQLStrNull(benDsn_.toString()));
        save(rs, connect_);
    } catch (const AutomationError&) {
    }
}

void cDBIni::WriteBool(const std::string& strSection, const std::string& strKey, bool blnValue,
                       IniTypeEnum& IniType) {
    WriteStr(strSection, strKey, blnValue ? "1" : "0", IniType);
}

void cDBIni::WriteCtrlValue(const std::string& strSection, ObjectPtr& oControl, IniTypeEnum& IniType) {
    std::string name, value;
    try {
        Dispatch control(oControl);
        name = control.get("name").toString();
        value = control.get("Value").toString();
    } catch (const AutomationError&) {
        return;
    }
    WriteStr(strSection, name, value, IniType);
}

void cDBIni::GetCtrlValue(const std::string& strSection, ObjectPtr& oControl, IniTypeEnum& IniType) {
    std::string name;
    Variant current;
    Dispatch control;
    try {
        control = Dispatch(oControl);
        name = control.get("name").toString();
        current = Variant(control.get("Value").toString());
    } catch (const AutomationError&) {
        return;
    }
    const Variant v = GetIniValue(strSection, name, current, IniType);
    if (v.isEmpty()) return;  // the lookup failed: the control keeps its value
    try {
        control.let("Value", Variant(v.isNull() ? std::string() : v.toString()));
    } catch (const AutomationError&) {
    }
}

void cDBIni::WriteInt(const std::string& strSection, const std::string& strKey, int32_t lngValue,
                      IniTypeEnum& IniType) {
    WriteStr(strSection, strKey, std::to_string(lngValue), IniType);
}

std::string cDBIni::GetStr(std::string& strSection, std::string& strKey, std::string& strDefault,
                           IniTypeEnum& IniType) {
    const Variant v = GetIniValue(strSection, strKey, Variant(strDefault), IniType);
    try {
        return v.isNull() ? std::string() : v.toString();
    } catch (const AutomationError&) {
        return {};
    }
}

bool cDBIni::GetBool(std::string& strSection, std::string& strKey, bool& blnDefault, IniTypeEnum& IniType) {
    const Variant v = GetIniValue(strSection, strKey, Variant(blnDefault), IniType);
    try {
        return v.toBool();
    } catch (const AutomationError&) {
        return false;
    }
}

int32_t cDBIni::GetInt(std::string& strSection, std::string& strKey, int32_t& lngDefault,
                       IniTypeEnum& IniType) {
    const Variant v = GetIniValue(strSection, strKey, Variant(lngDefault), IniType);
    try {
        return v.toLong();
    } catch (const AutomationError&) {
        return 0;
    }
}

cDBIni::Date cDBIni::GetDate(std::string& strSection, std::string& strKey, Date& dateDefault,
                             IniTypeEnum& IniType) {
    const Variant v = GetIniValue(strSection, strKey, Variant(dateDefault), IniType);
    try {
        return Date{v.toDate()};
    } catch (const AutomationError&) {
        return Date{0};
    }
}

}  // namespace kx::connector
