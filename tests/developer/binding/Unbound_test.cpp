// The developer object without a host, over its whole interface and those of oBase and oTools: every
// member that needs the host raises 601 "KXDeveloper wurde nicht initialisiert", before the first
// binding just as after a release; the members that need no host answer as they do bound.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../DeveloperFixture.h"
#include "platform/automation/ClassInfo.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/AutomationError.h"

namespace kx::developer::test {
namespace {

using namespace kx::automation;

class UnboundTest : public DeveloperSession {
  protected:
    // A row to hand to members that take a recordset (an address of the demo data, read bound).
    Variant row() {
        Dispatch base = dev.get("oBase");
        return base.call("KX_GetRecordset", {Variant("SELECT * FROM AD WHERE KENNUNG LIKE '%1'")});
    }
};

// What a call did: "601", "error N" or "= <value as text>".
std::string outcome(const std::function<Variant()>& call) {
    try {
        const Variant v = call();
        if (v.isObject()) return v.isNothing() ? "= Nothing" : "= object";
        if (v.isNull()) return "= Null";
        return "= " + v.toString();
    } catch (const AutomationError& e) {
        if (e.number() == 601)
            return e.description() == "KXDeveloper wurde nicht initialisiert" ? "601"
                                                                              : "601 " + e.description();
        return "error " + std::to_string(e.number());
    }
}

// Calls every member of the object's table with its required arguments. A plain argument is the
// number 1 (it reads as "1", True, 1 or a date); a recordset argument a row of addresses. Which
// argument is which the test finds by trying: the first choice whose arguments all convert (no 424
// or 13) counts.
// A property let is given the value the property holds, so the sweep changes no setting. The three
// binding members are left out: they are what would end the unbound state.
std::map<std::string, std::string> everyMember(const Dispatch& target, const std::function<Variant()>& row) {
    std::map<std::string, std::string> seen;
    for (const Member& m : target->classInfo().members()) {
        if (m.name() == "Kexaro_InitConnector" || m.name() == "Kexaro_InitApplication" ||
            m.name() == "Kexaro_SetApplication")
            continue;
        const bool let = m.kind() == CallKind::Let;
        const int n = let ? m.paramCount() : m.requiredArgs();
        std::string result;
        for (unsigned objects = 0; objects < (1u << n); ++objects) {
            std::vector<Variant> args;
            for (int i = 0; i < n; ++i) args.push_back(objects & (1u << i) ? row() : Variant(int32_t{1}));
            if (let) args = {target.get(m.name())};
            result = outcome([&] { return target.invoke(m.name(), m.kind(), args); });
            if (let || (result != "error 424" && result != "error 13")) break;
        }
        const std::string key = m.name() + (let ? " (let)" : "");
        seen[key] = result;
    }
    return seen;
}

// Members that need no host, with their answer; every other member raises 601.
const std::map<std::string, std::string>& applicationAnswers() {
    static const std::map<std::string, std::string> answers = {
        {"GetVersion", "= 1.0.18"},
        {"Kexaro_Done", "= "},
        {"Kexaro_InitType", "= 0"},
        {"Kexaro_Application", "= Nothing"},
        {"Kexaro_Connector", "= Nothing"},
        {"Kexaro_IsAdmin", "= Falsch"},
        {"Kexaro_DbVersion", "= 0"},
        {"Kexaro_Folder", "= "},
        {"FlagSqlLog", "= Falsch"},
        {"FlagSqlLog (let)", "= "},
        {"LogPath", "= "},
        {"LogPath (let)", "= "},
        {"DoLog", "= "},
        {"oBase", "= object"},
        {"oTools", "= object"},
        {"oUtil", "= Nothing"},
        {"oBlob", "= Nothing"},
        {"oDbIni", "= Nothing"},
        {"oFileSystem", "= object"},
        // Members that work on the recordset they are given: the row of addresses has a NAME, but
        // no field type column, and the sweep has no phone list to give.
        {"AD_SetName", "= "},
        {"AD_SetPhoneList", "error 13"},
        {"FldArt_GetTyp", "error -2146825023"},
        {"FldArt_SetTyp", "error -2146825023"},
    };
    return answers;
}

const std::map<std::string, std::string>& baseAnswers() {
    static const std::map<std::string, std::string> answers = {
        {"SetDBPassword", "= "},
        {"ResetDBPassword", "= "},
        // Text and recordset work of its own: no host involved (the sweep has no field to give).
        {"Sql_CopyFields", "= "},
        {"Sql_CrossTable",
         "= SELECT t1.1, MAX (CASE Kürzel WHEN '1' THEN Eingabe END ) AS '1' FROM Version ,..."},
        {"FieldToFile", "error 13"},
    };
    return answers;
}

const std::map<std::string, std::string>& toolsAnswers() {
    // Lists, formats, dates and the holiday calendar need no host; FormatCurrencyKX without a
    // currency, GetLandRS and every placeholder but HEUTE do. vbDir without a path before any
    // search is an invalid call (5).
    static const std::map<std::string, std::string> answers = {
        {"StrList_DeleteFirst", "= 1"},
        {"FormatNumber", "= 1,00"},
        {"FormatCurrency", "= 1,00 €"},
        {"FormatPercent", "= 100,00%"},
        {"FormatDateTime", "= 31.12.1899"},
        {"MoveDate", "= 1"},
        {"IsArbeitstag", "= Falsch"},
        {"IsFeiertag", "= "},
        {"ReplacePlatzhalter", "= 1"},
        {"vbVal", "= 1"},
        {"vbStr", "=  1"},
        {"vbDir", "error 5"},
        {"vbLike", "= Wahr"},
    };
    return answers;
}

void expectAnswers(const std::map<std::string, std::string>& seen,
                   const std::map<std::string, std::string>& answers, const std::string& what) {
    std::string wrong;
    for (const auto& [name, result] : seen) {
        const auto it = answers.find(name);
        const std::string expected = it == answers.end() ? "601" : it->second;
        // An answer written with "..." at its end is its beginning.
        const bool prefix = expected.size() > 3 && expected.ends_with("...");
        if (prefix ? result.rfind(expected.substr(0, expected.size() - 3), 0) != 0 : result != expected)
            wrong += "  " + name + ": " + result + " (expected " + expected + ")\n";
    }
    EXPECT_TRUE(wrong.empty()) << what << ":\n" << wrong;
}

TEST_F(UnboundTest, NeverBoundAndReleasedAnswerAlike) {
    const auto rowOf = [this] { return row(); };
    Dispatch fresh(createObject("KXDeveloper.Application"));
    Dispatch released(createObject("KXDeveloper.Application"));
    released.call("Kexaro_InitConnector", {Variant(folder()), Variant(kUser), Variant(kPassword)});
    ASSERT_EQ(released.get("Kexaro_InitType").toLong(), 2);
    released.call("Kexaro_Done");

    for (const Dispatch* object : {&fresh, &released}) {
        const std::string what = object == &fresh ? "never bound" : "released";
        expectAnswers(everyMember(*object, rowOf), applicationAnswers(), what);
        expectAnswers(everyMember(Dispatch(object->get("oBase")), rowOf), baseAnswers(), what + ", oBase");
        // One exception: a placeholder of the main program, once a binding was released, is
        // refused as a connector binding refuses it (0x80040065).
        auto tools = toolsAnswers();
        if (object == &released) tools["GetSinglePlatzhalter"] = "error -2147221403";
        expectAnswers(everyMember(Dispatch(object->get("oTools")), rowOf), tools, what + ", oTools");
    }
    // Nothing of it reached the database.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AD WHERE NAME = '1'").toLong(), 0);
}

// Under FlagSqlLog the read and the save write their lines and return normally, bound or not.
TEST_F(UnboundTest, TheLogTakesTheFailureUnderFlagSqlLog) {
    Dispatch fresh(createObject("KXDeveloper.Application"));
    fresh.let("FlagSqlLog", Variant(true));
    Dispatch base = fresh.get("oBase");
    EXPECT_TRUE(base.call("KX_GetRecordset", {Variant("SELECT DSN FROM AD")}).isNothing());
    base.call("KX_UpdateRecordset", {row()});
    const std::string log = developerLog();
    for (const char* line :
         {" - GetRecordset : SELECT DSN FROM AD\r\n",
          " - ERROR GetRecordset : KXDeveloper wurde nicht initialisiert| SQL: SELECT DSN FROM AD\r\n",
          " - UpdateRecordset : \r\n",
          " - ERROR UpdateRecordset : KXDeveloper wurde nicht initialisiert | RS: \r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // A family member reading through them answers as with nothing found.
    EXPECT_EQ(fresh.call("AKT_FindDSN", {Variant("1=1")}).toString(), "");
}

}  // namespace
}  // namespace kx::developer::test
