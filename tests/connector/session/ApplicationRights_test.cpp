// The session's rights-filtered doors to the database and the row-rights members of Application.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "connector/session/Application.h"
#include "connector/session/RowRights.h"
#include "connector/session/SessionState.h"
#include "connector/session/clBenutzer.h"
#include "connector/util/FixedSettings.h"
#include "connector/util/cUtil.h"
#include "platform/base/AutomationError.h"
#include "platform/os/IniFile.h"
#include "support/CrmDatabase.h"
#include "support/ErrorOf.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;

constexpr int32_t kGetRefusal = static_cast<int32_t>(0x80040202u);
const std::string kDbPassword = "Dem0;pw=x";
const std::string kAdminText = "Versuch der Anmeldung als Admin fehlgeschlagen!";
const std::string kNoUserText = "Kein Benutzer angemeldet bzw. initialisiert!";

using kx::test::Raised;
using kx::test::raisedBy;

// An installation folder whose login file gives the connection the database password kDbPassword.
class ApplicationRightsTest : public CrmDatabase {
  protected:
    void SetUp() override {
        CrmDatabase::SetUp();
        endSession();
        std::filesystem::create_directories(dir_ / "sql");
        os::IniFile ini;
        ini.set("LOGIN", "SERVERNAME", dir_.string());
        ini.set("LOGIN", "LOGINNAME", "kexaro");
        ini.set("LOGIN", "PASSWORD", make<cUtil>()->Crypt(kDbPassword, loginFileKey()));
        ini.set("LOGIN", "DATABASENAME", dbPath_.stem().string());
        ini.save((dir_ / "sql" / "sql.ini").string());
        folder = dir_.string();
        app = make<Application>();
    }
    void TearDown() override {
        app = nullptr;
        endSession();
        CrmDatabase::TearDown();
    }

    std::string folder;
    Ptr<Application> app;
};

TEST_F(ApplicationRightsTest, GetRecordsetBeforeLogonAndWithoutUser) {
    const Raised early = raisedBy([&] { app->GetRecordset("SELECT DSN FROM AD", Variant::missing()); });
    EXPECT_EQ(early.number, 600);
    EXPECT_EQ(early.source, "kxApplication.GetRecordset");

    // A failed logon leaves the connection but loads no user. The password is judged first.
    EXPECT_EQ(raisedBy([&] { app->Logon(folder, "MUELLER", "falsch"); }).number, 601);
    for (const Variant& password : {Variant::missing(), Variant(kDbPassword), Variant("falsch")}) {
        const Raised r = raisedBy([&] { app->GetRecordset("SELECT DSN FROM AD", password); });
        EXPECT_EQ(r.number, kGetRefusal);
        EXPECT_EQ(r.source, "kxApplication.GetRecordset");
        EXPECT_EQ(r.description,
                  password.isMissing() || password.toString() == kDbPassword ? kNoUserText : kAdminText);
    }
}

TEST_F(ApplicationRightsTest, GetRecordsetRestrictsUnlessTheDatabasePasswordIsGiven) {
    app->Logon(folder, "MEIER", "meier");  // reads AD 1, 2 and 5 of 7
    EXPECT_EQ(app->GetRecordset("SELECT DSN FROM AD", Variant::missing())->RecordCount(), 3);
    EXPECT_EQ(app->GetRecordset("SELECT DSN FROM AD", Variant(kDbPassword))->RecordCount(), 7);

    // Every wrong password is refused alike, also after many; the right one still works.
    for (const Variant& wrong : {Variant("dem0;pw=x"), Variant::null(), Variant(""), Variant("Dem0;pw=x "),
                                 Variant("Dem0"), Variant("x")}) {
        const Raised r = raisedBy([&] { app->GetRecordset("SELECT DSN FROM AD", wrong); });
        EXPECT_EQ(r.number, kGetRefusal);
        EXPECT_EQ(r.description, kAdminText);
        EXPECT_EQ(r.source, "kxApplication.GetRecordset");
    }
    EXPECT_EQ(app->GetRecordset("SELECT DSN FROM AD", Variant(kDbPassword))->RecordCount(), 7);

    // Failures of the restriction itself keep number and text and take the member's source.
    const Raised refused =
        raisedBy([&] { app->GetRecordset("SELECT DSN FROM AD; DELETE FROM AD", Variant::missing()); });
    EXPECT_EQ(refused.number, kGetRefusal);
    EXPECT_EQ(refused.source, "kxApplication.GetRecordset");

    // Without a password in the connection string a given password changes nothing.
    session().gConnect = connect();
    EXPECT_EQ(app->GetRecordset("SELECT DSN FROM AD", Variant("anything"))->RecordCount(), 3);
}

TEST_F(ApplicationRightsTest, RowRightsMembersJudgeForTheSessionUser) {
    app->Logon(folder, "MEIER", "meier");
    Ptr<ado::Recordset> all = app->GetRecordset("SELECT * FROM AD ORDER BY DSN", Variant(kDbPassword));
    ASSERT_EQ(all->RecordCount(), 7);
    // The numbers of the addresses MEIER may read, change and delete by owner and list.
    std::string readable, changeable, deletable;
    for (; !all->EndOfFile(); all->MoveNext()) {
        const std::string dsn = all->Fields()->Item(Variant("DSN"))->Value().toString();
        int32_t read = 2, change = 4, remove = 8;
        const bool mayRead = IsBerechtigtRs(all, read);
        EXPECT_EQ(app->CurrentUser_is_berechtigt_lesen(all), mayRead) << dsn;
        EXPECT_EQ(app->CurrentUser_is_berechtigt(all, 2), mayRead) << dsn;
        EXPECT_EQ(app->CurrentUser_is_berechtigt_aendern(all), IsBerechtigtRs(all, change)) << dsn;
        EXPECT_EQ(app->CurrentUser_is_berechtigt_loeschen(all), IsBerechtigtRs(all, remove)) << dsn;
        const char number = dsn[dsn.size() - 2];  // "{DE000000-0004-4000-8000-00000000000n}"
        if (app->CurrentUser_is_berechtigt_lesen(all)) readable += number;
        if (app->CurrentUser_is_berechtigt_aendern(all)) changeable += number;
        if (app->CurrentUser_is_berechtigt_loeschen(all)) deletable += number;
    }
    // The save rights of schema/README.md: AD 2 by the group's R only, AD 3 and AD 4 not at all.
    EXPECT_EQ(readable, "12567");
    EXPECT_EQ(changeable, "1567");
    EXPECT_EQ(deletable, "1567");

    // Only a True flag reaches the user object; False leaves it out, which keeps the archive part.
    auto user = session().gBenutzer();
    std::string where, table = "AD";
    const std::string withArchivePart = app->CurrentUser_is_berechtigt_sql_expr("", "AD", false);
    EXPECT_EQ(withArchivePart, user->is_berechtigt_sql_expr(where, table, Variant::missing()));
    EXPECT_EQ(app->CurrentUser_is_berechtigt_sql_expr("", "AD", true),
              user->is_berechtigt_sql_expr(where, table, Variant(true)));
    EXPECT_NE(withArchivePart.find("fArchiv"), std::string::npos);
    EXPECT_EQ(app->CurrentUser_is_berechtigt_sql_expr("", "AD", true).find("fArchiv"), std::string::npos);

    // Owner rule: the owner has every access whatever the list says.
    std::string acl = "G{1}R", info = "x";
    int32_t kind = 8;
    EXPECT_TRUE(app->CurrentUser_is_berechtigt2(user->benDsn(), acl, kind, info));
    std::string acl2 = "G{1}R", info2;
    int32_t kind2 = 8;
    EXPECT_EQ(app->CurrentUser_is_berechtigt2("{00000000-0000-0000-0000-000000000000}", acl2, kind2, info2),
              user->is_berechtigt2("{00000000-0000-0000-0000-000000000000}", acl2, kind2, info2));
}

TEST_F(ApplicationRightsTest, CurrentUserMembersAnswerForTheSessionUser) {
    // Before any logon the user object exists but has no row: the feature key cannot be read.
    EXPECT_FALSE(app->CurrentUser_IsAdministrator());
    EXPECT_NE(raisedBy([&] { app->CurrentUser_DSNBenutzerMerkmal(); }).number, 0);

    app->Logon(folder, "MUELLER", "mueller");
    EXPECT_FALSE(app->CurrentUser_IsAdministrator());
    EXPECT_EQ(app->CurrentUser_DSNBenutzerMerkmal(), "{DE000000-000D-4000-8000-000000000004}");
    // The profile store belongs to a host program; inside the library its values read as "" and
    // a save changes nothing.
    EXPECT_EQ(app->CurrentUser_GetValue("MAIN", "X", "vorgabe"), "");
    EXPECT_EQ(raisedBy([&] { app->CurrentUser_SaveValue("MAIN", "X", "1"); }).number, 0);

    app->Logon(folder, "KXADMIN", "kxadmin");
    EXPECT_TRUE(app->CurrentUser_IsAdministrator());
    EXPECT_EQ(app->CurrentUser_DSNBenutzerMerkmal(), "");
}

}  // namespace
}  // namespace kx::connector::test
