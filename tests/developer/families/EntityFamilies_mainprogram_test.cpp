// The entity record families through the main program's object: records made, found, changed and
// deleted through its database members, and the list windows asked to show them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../DeveloperFixture.h"
#include "RowFields.h"
#include "platform/automation/Dispatch.h"

namespace kx::developer::test {
namespace {

using kx::automation::Dispatch;
using kx::automation::Variant;

class FamiliesInTheMainProgram : public DeveloperSession {
  protected:
    void SetUp() override {
        DeveloperSession::SetUp();
        program = Dispatch(kx::automation::createObject("Kexaro.Application"));
        program.call("Logon", {Variant(folder()), Variant(kUser), Variant(kPassword)});
        program.call("Publish");
        dev.call("Kexaro_InitApplication");
        ASSERT_EQ(dev.get("Kexaro_InitType").toLong(), 1);
    }
    void TearDown() override {
        program.call("Revoke");
        program = Dispatch();
        DeveloperSession::TearDown();
    }
    std::string calls(const char* pane) const {
        return Dispatch(program.call("Panes", {Variant(pane)})).get("Calls").toString();
    }
    Dispatch program;
};

TEST_F(FamiliesInTheMainProgram, ShowFiltersTheFamilysListWindowAndShowsIt) {
    struct Case {
        const char* prefix;
        const char* pane;
        const char* where;
        const char* asked;  // the condition the window is given
    } cases[] = {
        {"AKT", "F_AKT", "Erledigt=0", "Akt.Dsn IN (SELECT Dsn FROM Akt WHERE Erledigt=0)"},
        {"OBJ", "F_OBJ", "Aktiv=1", "Aktiv=1"},
        {"PROJEKTE", "F_PROJEKTE", "", ""},
        {"ANF", "F_ANF", "EART=1", "EART=1"},
        {"AKTEN", "F_AKTEN", "Rubrum LIKE 'A%'", "Rubrum LIKE 'A%'"},
        {"VERTRAEGE", "F_VERTRÄGE", "Aktiv=1", "Aktiv=1"},
        {"AD", "F_AD", "Ort='München'", "Ort='München'"},
        {"Details", "F_Details", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        const std::string p = std::string(c.prefix) + "_";
        dev.call(p + "Show", {Variant(c.where)});
        dev.call(p + "ShowDSN", {Variant("{K}")});
        EXPECT_EQ(calls(c.pane),
                  std::string("Find 1=2\r\nFind ") + c.asked + "\r\nShow\r\nFindDsn {K}\r\nShow\r\n");
    }
    // An empty condition of the activities is not wrapped either.
    dev.call("AKT_Show", {Variant("")});
    EXPECT_TRUE(calls("F_AKT").ends_with("Show\r\nFind 1=2\r\nFind \r\nShow\r\n")) << calls("F_AKT");

    // In a connector session the list windows are left alone.
    bind();
    dev.call("OBJ_Show", {Variant("x=1")});
    dev.call("OBJ_ShowDSN", {Variant("{K}")});
    EXPECT_EQ(calls("F_OBJ"), "Find 1=2\r\nFind Aktiv=1\r\nShow\r\nFindDsn {K}\r\nShow\r\n");
}

TEST_F(FamiliesInTheMainProgram, RecordsAreMadeFoundChangedAndDeletedThroughTheProgramsDatabase) {
    for (const char* prefix : {"OBJ", "PROJEKTE", "ANF", "AKTEN", "VERTRAEGE", "AD"}) {
        SCOPED_TRACE(prefix);
        const std::string p = std::string(prefix) + "_";
        const std::string key = dev.call(p + "Create").toString();
        ASSERT_EQ(key.size(), 38u);
        Variant row = dev.call(p + "FindByDSN", {Variant(key)});
        const std::string code = field(row, "KENNUNG").toString();
        EXPECT_EQ(code.find('#'), std::string::npos) << code;
        EXPECT_EQ(dev.call(p + "FindDsnByKennung", {Variant(code)}).toString(), key);
        setField(row, "Notiz", Variant("vom Programm"));
        dev.call(p + "Update", {row});
        EXPECT_EQ(field(dev.call(p + "FindByKennung", {Variant(code)}), "Notiz").toString(), "vom Programm");
        EXPECT_TRUE(dev.call(p + "Merkmal_Contains", {Variant(key), dev.call(p + "Merkmal_StdDsnCommaList")})
                        .toBool());
        EXPECT_TRUE(dev.call(p + "DeleteByDsn", {Variant(key)}).toBool());
        EXPECT_TRUE(Dispatch(dev.call(p + "FindByDSN", {Variant(key)})).get("EOF").toBool());
    }
    const std::string sheet =
        dev.call("Details_Create", {Variant(""), Variant(""), Variant("Blatt")}).toString();
    EXPECT_EQ(dev.call("Details_FindDsnByName", {Variant("Blatt")}).toString(), sheet);
}

}  // namespace
}  // namespace kx::developer::test
