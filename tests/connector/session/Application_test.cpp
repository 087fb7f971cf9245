#include "connector/session/Application.h"
#include "support/ErrorOf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "LoginFile.h"
#include "connector/data/cDAL.h"
#include "connector/data/cDBIni.h"
#include "connector/session/PasswordScrambler.h"
#include "connector/session/SessionState.h"
#include "connector/session/clBenutzer.h"
#include "connector/util/FixedSettings.h"
#include "connector/util/cProgress.h"
#include "connector/util/cUtil.h"
#include "platform/ado/AdoConstants.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/AutomationError.h"
#include "platform/db/Driver.h"
#include "platform/os/Clock.h"
#include "platform/os/IniFile.h"
#include "platform/ui/ScriptedUi.h"
#include "support/CallInChild.h"
#include "support/CrmDatabase.h"
#include "support/Registration.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;

const std::string kMueller = "{DE000000-0002-4000-8000-000000000002}";

using kx::test::errorOf;

std::string literal(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

std::string loginName(const Ptr<ado::Recordset>& rs) {
    return rs->Fields()->Item(Variant("Login_Name"))->Value().toString();
}

// An installation folder around the demo database: the login file sql/sql.ini names the folder as
// server and the database file as catalogue.
class ApplicationTest : public CrmDatabase {
  protected:
    void SetUp() override {
        CrmDatabase::SetUp();
        endSession();
        writeLoginFile(dir_, dbPath_);
        folder = dir_.string();
    }
    void TearDown() override {
        endSession();
        CrmDatabase::TearDown();
    }

    void setPassword(const std::string& login, const std::string& sqlValue) {
        exec("Update BEN Set PAßWORT = " + sqlValue + " Where Login_Name = " + literal(login));
    }

    std::string folder;
};

TEST_F(ApplicationTest, LogonChecksUserAndPassword) {
    struct Case {
        std::string user, password;
        int32_t error;
    };
    const Case cases[] = {
        {"MUELLER", "mueller", 0},   {"mueller", "MUELLER", 0},  // neither name nor password depend on case
        {"MUELLER", "meier", 601},   {"MUELLER", "", 601},      {"ALT", "alt", 601},  // inactive
        {"NIEMAND", "niemand", 601}, {"O'Brien' --", "x", 601},  // a quote in the name is a literal, not SQL
    };
    for (const auto& c : cases) {
        endSession();
        auto app = make<Application>();
        EXPECT_EQ(errorOf([&] { app->Logon(folder, c.user, c.password); }), c.error)
            << c.user << "/" << c.password;
        EXPECT_EQ(app->IsLoggedIn(), c.error == 0) << c.user;
    }
    EXPECT_EQ(dbLog(), "");
}

// A login file that is a FIFO (or a folder) is refused at once, named as what it is: the logon
// neither waits on the pipe nor goes on as a logon to no database. It runs in a child process with
// a watchdog, so a logon that waits on the pipe fails the test instead of hanging.
TEST_F(ApplicationTest, ALoginFileThatIsNoRegularFileIsRefusedAtOnce) {
    const std::filesystem::path loginFile = dir_ / "sql" / "sql.ini";
    struct Case {
        std::function<void()> plant;
        std::string kind;
    };
    const Case cases[] = {
        {[&] { ASSERT_EQ(::mkfifo(loginFile.c_str(), 0600), 0); }, "a FIFO (named pipe)"},
        {[&] { std::filesystem::create_directory(loginFile); }, "a folder"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(loginFile);
        c.plant();
        const auto outcome = kx::test::errorInChild([&] { make<Application>()->Logon(folder, "MUELLER", "mueller"); });
        ASSERT_TRUE(outcome) << "the logon waited on " << c.kind;
        EXPECT_EQ(*outcome,
                  "error 75: Path/File access error: " + loginFile.string() + " is " + c.kind + ", not a regular file");
    }
}

// A program without a screen whose database stays unreachable learns it within seconds: the
// retries wait 1, 2 and 4 seconds instead of a 60-second dialog each.
TEST_F(ApplicationTest, UnattendedLogonGivesUpWithinSeconds) {
    const std::string loginFile = (dir_ / "sql" / "sql.ini").string();
    os::IniFile ini = os::IniFile::load(loginFile);
    ini.set("OPTIONS", "IsolationLevel", "1048576");  // each query in a transaction of its own...
    ini.set("OPTIONS", "SqlTimeOut", "1");
    ini.save(loginFile);
    auto other = db::openConnection(connect());  // ...which another program keeps from starting
    other->beginTransaction(db::IsolationLevel::Serializable);
    os::ManualClock clock;
    os::ScopedClock useClock(clock);
    kx::ui::ScriptedUi ui;
    ui.setScreen(false);
    kx::ui::ScopedUi useUi(ui);

    auto app = make<Application>();
    EXPECT_EQ(errorOf([&] { app->Logon(folder, "MUELLER", "mueller"); }), static_cast<int32_t>(0x80004005u));
    EXPECT_TRUE(ui.journal().empty());
    EXPECT_EQ(clock.slept(), std::chrono::seconds(1 + 2 + 4));
    other->rollback();
}

TEST_F(ApplicationTest, LogonLoadsUserAndSettings) {
    exec(
        "Update BEN Set AUTOTEXT = 'mfg' + char(9) + 'Mit freundlichen Grüßen' Where Login_Name = "
        "'MUELLER'");
    auto app = make<Application>();
    app->Logon(folder, "MUELLER", "mueller");

    EXPECT_TRUE(app->IsLoggedIn());
    EXPECT_EQ(app->Folder(), folder);
    EXPECT_EQ(loginName(app->CurrentUserRS()), "MUELLER");
    EXPECT_EQ(session().gBenutzer()->benDsn(), kMueller);
    EXPECT_NE(session().gConnect, "");
    EXPECT_EQ(session().gDAL->iniFile(), folder + "\\sql\\sql.ini");
    // The user's row also brings the autotexts.
    std::string autotext;
    EXPECT_TRUE(session().gBenutzer()->GetAutoText("MFG", autotext));
    EXPECT_EQ(autotext, "Mit freundlichen Grüßen");

    auto stdRs = app->STDRS();
    ASSERT_TRUE(stdRs);
    EXPECT_EQ(stdRs->Fields()->Item(Variant("Land"))->Value().toString(), "DEU");
    EXPECT_EQ(session().gSTDRS, stdRs);
    EXPECT_EQ(session().gApplication.get(), app.get());
    EXPECT_EQ(session().gWaehrung, "EUR");
    EXPECT_EQ(session().gStdPrioritaet, 1);  // niedrig 0, normal 1, hoch 0
    ASSERT_TRUE(session().gLandRS);
    EXPECT_EQ(session().gLandRS->RecordCount(), 3);

    // The settings rows are bound to the user on every read.
    EXPECT_EQ(app->DBini()->BenDSN(), kMueller);
    EXPECT_EQ(app->Blob(), session().gBlob);

    // A later logon through the same object reloads the same user object with the new user.
    auto user = session().gBenutzer();
    app->Logon(folder, "SCHMIDT", "schmidt");
    EXPECT_EQ(session().gBenutzer(), user);
    EXPECT_EQ(loginName(app->CurrentUserRS()), "SCHMIDT");
}

TEST_F(ApplicationTest, StoredPasswordsWithoutValueOrDamaged) {
    // No stored password: only the empty password logs on.
    for (const char* stored : {"Null", "''"}) {
        setPassword("MEIER", stored);
        endSession();
        auto app = make<Application>();
        EXPECT_EQ(errorOf([&] { app->Logon(folder, "MEIER", "meier"); }), 601) << stored;
        EXPECT_EQ(errorOf([&] { app->Logon(folder, "MEIER", ""); }), 0) << stored;
    }

    // A stored value that fails the scrambler's check is refused, also for the empty password
    // (the scrambler alone would read it as "no password").
    std::string damaged = scrambleLoginPassword("meier");
    damaged.back() = damaged.back() == 'a' ? 'b' : 'a';
    ASSERT_FALSE(unscramblePassword(damaged, passwordScramblerKey()));
    setPassword("MEIER", literal(damaged));
    endSession();
    auto app = make<Application>();
    EXPECT_EQ(errorOf([&] { app->Logon(folder, "MEIER", ""); }), 601);
    EXPECT_EQ(errorOf([&] { app->Logon(folder, "MEIER", "meier"); }), 601);
    EXPECT_FALSE(app->IsLoggedIn());

    // A name holding a quote is found like any other.
    exec("Update BEN Set Login_Name = 'O''NEIL' Where Login_Name = 'SCHMIDT'");
    EXPECT_EQ(errorOf([&] { app->Logon(folder, "o'neil", "schmidt"); }), 0);
    EXPECT_EQ(loginName(app->CurrentUserRS()), "O'NEIL");
}

TEST_F(ApplicationTest, BeforeLogonAndAfterAFailedOne) {
    auto app = make<Application>();
    EXPECT_FALSE(app->IsLoggedIn());
    EXPECT_EQ(app->Folder(), "");
    EXPECT_TRUE(app->Util());
    EXPECT_TRUE(app->Progress());
    EXPECT_NE(app->Progress(), app->Progress());
    EXPECT_FALSE(app->STDLandRS());
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { app->STDRS(); }, [&] { app->DBini(); }, [&] { app->CurrentUserRS(); },
             [&] { app->Blob(); }, [&] { app->STDLandFromKurz("DEU"); }, [&] { app->GetSQL1("Select 1"); }})
        EXPECT_EQ(errorOf(call), 602);
    try {
        Application::CheckConnection();
        ADD_FAILURE() << "no connection string, yet accepted";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), 600);
        EXPECT_EQ(e.description(), "Not correct initialized");
    }

    EXPECT_EQ(errorOf([&] { app->Logon(folder, "MUELLER", "falsch"); }), 601);
    EXPECT_FALSE(app->IsLoggedIn());
    EXPECT_EQ(app->Folder(), folder);  // not undone
    EXPECT_NE(session().gConnect, "");
    EXPECT_EQ(errorOf([] { Application::CheckConnection(); }), 0);
}

TEST_F(ApplicationTest, ObjectsOfAThreadShareTheSession) {
    auto first = make<Application>();
    first->Logon(folder, "MUELLER", "mueller");
    auto dal = session().gDAL;

    auto second = make<Application>();
    EXPECT_NE(session().gDAL, dal);  // helpers replaced for every object of the thread
    EXPECT_TRUE(second->IsLoggedIn());
    EXPECT_EQ(second->CurrentUserRS(), first->CurrentUserRS());
    EXPECT_FALSE(second->STDRS());
    EXPECT_TRUE(first->STDRS());
    EXPECT_EQ(second->Folder(), "");
    EXPECT_EQ(second->STDLandRS(), first->STDLandRS());

    // Another thread has a session of its own.
    bool otherLoggedIn = true;
    std::thread([&] {
        auto other = make<Application>();
        otherLoggedIn = other->IsLoggedIn();
        endSession();
    }).join();
    EXPECT_FALSE(otherLoggedIn);
    EXPECT_TRUE(first->IsLoggedIn());
}

TEST_F(ApplicationTest, StdPrioritaet) {
    struct Case {
        const char* sqlText;
        int32_t expected;
    };
    const Case cases[] = {
        {"'a' + char(9) + '0' + CHAR(13) + CHAR(10) + 'b' + char(9) + ' 1 ' + CHAR(13) + CHAR(10) + 'c' + char(9) "
         "+ '0'",
         1},
        {"'a' + char(9) + '1'", 0},
        {"'a' + char(9) + '0' + CHAR(13) + CHAR(10) + 'b' + char(9) + '1.5'", -1},
        {"'a' + CHAR(13) + CHAR(10) + 'b' + char(9) + 'x'", -1},
        {"''", -1},
        {"Null", -1},
    };
    for (const auto& c : cases) {
        exec(std::string("Update STD Set PRIORITAET = ") + c.sqlText);
        auto rs = open("Select * From STD");
        EXPECT_EQ(Application::GetStdPrioritaet(rs), c.expected) << c.sqlText;
    }
    auto noColumn = open("Select DSN From STD");
    EXPECT_EQ(Application::GetStdPrioritaet(noColumn), -1);
}

TEST_F(ApplicationTest, Countries) {
    auto app = make<Application>();
    app->Logon(folder, "MUELLER", "mueller");
    auto list = app->STDLandRS();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Fields()->Item(Variant("Land"))->Value().toString(), "Deutschland");

    struct Case {
        const char* kurz;
        const char* land;
    };
    const Case cases[] = {{"che", "Schweiz"}, {"AUT", "Österreich"}, {"DEU", "Deutschland"},
                          {"", ""},           {"X'Y", ""},           {"ZZZ", ""}};
    for (const auto& c : cases) {
        list->MoveLast();
        EXPECT_EQ(app->STDLandFromKurz(c.kurz), c.land) << c.kurz;
        // Whatever the outcome of a search, the list is left unfiltered on its first row; an empty
        // code searches nothing.
        EXPECT_EQ(list->RecordCount(), 3) << c.kurz;
        EXPECT_EQ(list->AbsolutePosition(), *c.kurz ? 1 : 3) << c.kurz;
    }

    EXPECT_EQ(app->STDLand(), "Deutschland");
    exec("Update STD Set Land = 'aut'");
    app->Logon(folder, "MUELLER", "mueller");
    EXPECT_EQ(app->STDLand(), "Österreich");
    for (const char* land : {"Null", "''", "'XYZ'"}) {
        exec(std::string("Update STD Set Land = ") + land);
        app->Logon(folder, "MUELLER", "mueller");
        EXPECT_EQ(app->STDLand(), "Deutschland") << land;
    }
}

TEST_F(ApplicationTest, GetSQL1ReadsUnderTheUsersRights) {
    auto app = make<Application>();
    app->Logon(folder, "MUELLER", "mueller");
    // OBJ 2 is open to Verwaltung alone: the scalar query does not see it.
    EXPECT_EQ(app->GetSQL1("Select Count(*) From OBJ Where DSN = '{DE000000-0005-4000-8000-000000000002}'")
                  .toLong(),
              0);
    EXPECT_EQ(app->GetSQL1("Select Login_Name, DSN From BEN Where Login_Name = 'MEIER'").toString(), "MEIER");
    EXPECT_EQ(app->GetSQL1("Select PAßWORT From BEN Where Login_Name = 'MEIER'").toString(), "");
    EXPECT_NE(errorOf([&] { app->GetSQL1("Select DSN From BEN Where 1 = 0"); }), 0);
    // One SELECT, nothing behind it: the write never runs.
    const int32_t open = app->GetSQL1("Select Count(*) From AD Where ACL Is Null").toLong();
    EXPECT_EQ(errorOf([&] { app->GetSQL1("Select Count(*) From STD Update AD Set ACL = Null"); }),
              static_cast<int32_t>(0x80040202));
    EXPECT_EQ(app->GetSQL1("Select Count(*) From AD Where ACL Is Null").toLong(), open);
}

TEST_F(ApplicationTest, StartToolsApplication) {
    // A stand-in for the tools program that writes its command line into a file.
    const auto program = dir_ / "system" / "Quendor.exe";
    const auto out = dir_ / "args.txt";
    std::filesystem::create_directories(program.parent_path());
    {
        std::ofstream script(program);
        script << "#!/bin/sh\nprintf '%s' \"$*\" > '" << out.string() << ".tmp' && mv '" << out.string()
               << ".tmp' '" << out.string() << "'\n";
    }
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    auto app = make<Application>();
    // Before this object's logon the folder is empty: the program is not found, nothing is raised.
    EXPECT_EQ(errorOf([&] { app->StartToolsApplication("Export", ""); }), 0);
    app->Logon(folder, "MUELLER", "mueller");

    auto runAndRead = [&](const std::string& section, const std::string& parameter) {
        std::filesystem::remove(out);
        app->StartToolsApplication(section, parameter);
        for (int i = 0; i < 1000 && !std::filesystem::exists(out); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(runAndRead("Export", ""), "Export");
    EXPECT_EQ(runAndRead("Export", "Datei A"), "Export,Datei A");
}

// Clients create the class by ProgID and call it by name.
TEST_F(ApplicationTest, ByProgId) {
    kx::test::registerBuildLibrary("libkxconnector.so");
    Dispatch app = createObject("KXConnector.Application");
    EXPECT_FALSE(app.call("IsLoggedIn").toBool());
    app.call("Logon", {Variant(folder), Variant("KXADMIN"), Variant("KXAdmin")});
    EXPECT_TRUE(app.call("IsLoggedIn").toBool());
    EXPECT_EQ(app.call("Folder").toString(), folder);
    Dispatch user = app.get("CurrentUserRS");
    EXPECT_EQ(user.get("Fields").toObject() != nullptr, true);
    EXPECT_EQ(app.call("GetSQL1", {Variant("Select WÄHRUNG From STD")}).toString(), "EUR");
    EXPECT_EQ(app.call("STDLandFromKurz", {Variant("che")}).toString(), "Schweiz");
    Dispatch made = app.get("GetObject", {Variant("KXConnector.cUtil")});
    EXPECT_EQ(made.call("SqlUid", {Variant("a'b")}).toString(), "'a''b'");
    EXPECT_EQ(errorOf([&] { app.get("GetObject", {Variant("KXConnector.NoSuchClass")}); }), 429);

    // The members reached by name from clients.
    EXPECT_EQ(
        Dispatch(app.call("GetRecordset", {Variant("Select DSN From AD"), Variant("Dem0;pw=x")}).toObject())
            .get("RecordCount")
            .toLong(),
        7);
    EXPECT_TRUE(app.call("CurrentUser_is_berechtigt_ändern", {Variant::nothing()}).toBool());

    app = Dispatch();
    endSession();
}

}  // namespace
}  // namespace kx::connector::test
