// The developer object bound to the main program's object (state 1): the stand-in publishes itself
// in the running-object table, logged on to the same installation, and its database members run on
// a connector session.
#include <gtest/gtest.h>

#include <string>

#include "../DeveloperFixture.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/RunningObjectTable.h"
#include "support/ErrorOf.h"

namespace kx::developer::test {
namespace {

using namespace kx::automation;
using kx::test::errorOf;

class MainProgramTest : public DeveloperSession {
  protected:
    void SetUp() override {
        DeveloperSession::SetUp();
        program = Dispatch(createObject("Kexaro.Application"));
        program.call("Logon", {Variant(folder()), Variant(kUser), Variant(kPassword)});
        program.call("Publish");
    }
    void TearDown() override {
        program.call("Revoke");
        program = Dispatch();
        DeveloperSession::TearDown();
    }
    Dispatch program;
};

Ptr<kx::ado::Recordset> recordset(const Variant& v) { return objectCast<kx::ado::Recordset>(v.toObject()); }

TEST_F(MainProgramTest, BindsToTheRunningProgram) {
    dev.call("Kexaro_InitApplication");
    ASSERT_EQ(dev.get("Kexaro_InitType").toLong(), 1);
    EXPECT_EQ(dev.get("Kexaro_Application").toObject(), program.object());
    EXPECT_EQ(dev.call("Kexaro_Folder").toString(), folder());
    EXPECT_FALSE(dev.get("oUtil").isNothing());
    auto user = recordset(dev.call("Kexaro_CurrentUserRS"));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->Fields()->Item(Variant("Login_Name"))->Value().toString(), "MUELLER");
    EXPECT_DOUBLE_EQ(dev.call("Kexaro_DbVersion").toDouble(), 100);

    Dispatch base = dev.get("oBase");
    auto rs = recordset(base.call("KX_GetRecordset", {Variant("SELECT DSN FROM AD")}));
    ASSERT_TRUE(rs);
    EXPECT_GT(rs->RecordCount(), 0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(MainProgramTest, PanesRecordWhatTheyAreAsked) {
    dev.call("Kexaro_InitApplication");
    Dispatch base = dev.get("oBase");
    base.call("Pane_Find", {Variant("F_AKT"), Variant("1=2")});
    base.call("Pane_FindDSN", {Variant("F_AKT"), Variant("{K}")});
    base.call("Pane_Show", {Variant("F_VERTRÄGE")});
    // A window the program does not have: nothing happens.
    base.call("Pane_FindDSN", {Variant("F_NONE"), Variant("{K}")});
    EXPECT_EQ(Dispatch(program.call("Panes", {Variant("F_AKT")})).get("Calls").toString(),
              "Find 1=2\r\nFindDsn {K}\r\nShow\r\n");
    EXPECT_EQ(Dispatch(program.call("Panes", {Variant("f_verträge")})).get("Calls").toString(), "Show\r\n");

    // In a connector session the panes do nothing.
    bind();
    base.call("Pane_Show", {Variant("F_AKT")});
    EXPECT_EQ(Dispatch(program.call("Panes", {Variant("F_AKT")})).get("Calls").toString(),
              "Find 1=2\r\nFindDsn {K}\r\nShow\r\n");
}

TEST_F(MainProgramTest, RefusedBindingsKeepThePreviousHost) {
    // Not published: the earlier connector binding stays.
    program.call("Revoke");
    dev.call("Kexaro_InitApplication");
    EXPECT_EQ(dev.get("Kexaro_InitType").toLong(), 2);
    // Published but logged off.
    program.call("Logoff");
    program.call("Publish");
    dev.call("Kexaro_InitApplication");
    EXPECT_EQ(dev.get("Kexaro_InitType").toLong(), 2);
    // No object, and an object without IsLoggedIn.
    dev.call("Kexaro_SetApplication", {Variant::nothing()});
    dev.call("Kexaro_SetApplication", {Variant(createObject("prelaStdC10.cUtil"))});
    EXPECT_EQ(dev.get("Kexaro_InitType").toLong(), 2);
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "Kexaro.Application-Objekt konnte nicht erstellt werden.",
                              "Sie müssen in Kexaro angemeldet sein.",
                              "Kexaro.Application-Objekt ist nicht vorhanden.",
                              "Kexaro_SetApplication wurde mit einem ungültigen Kexaro-Objekt aufgerufen.",
                          }));
}

}  // namespace
}  // namespace kx::developer::test
