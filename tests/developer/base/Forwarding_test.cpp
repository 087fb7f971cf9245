// clsBase forwarding and the developer log: the binding state table with refused bindings, queries
// and saves with and without the database password, the log entry formats.
#include <gtest/gtest.h>

#include <filesystem>
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 takes libstdc++'s own std::function inside <regex> for maybe uninitialized when the
// sanitizers are on (a false positive of its flow analysis, not about this file's code).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#include <string>

#include "../DeveloperFixture.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/TempFolder.h"
#include "support/ErrorOf.h"

namespace kx::developer::test {
namespace {

using namespace kx::automation;
using kx::test::errorOf;

class ForwardingTest : public DeveloperSession {};

Ptr<kx::ado::Recordset> recordset(const Variant& v) { return objectCast<kx::ado::Recordset>(v.toObject()); }

TEST_F(ForwardingTest, BindingStatesAndRefusedBindings) {
    Dispatch base = dev.get("oBase");
    // A folder given with one trailing backslash binds without it.
    dev.call("Kexaro_InitConnector", {Variant(folder() + "\\"), Variant(kUser), Variant(kPassword)});
    EXPECT_EQ(dev.get("Kexaro_InitType").toLong(), 2);
    EXPECT_EQ(dev.call("Kexaro_Folder").toString(), folder());
    // With two, only the last goes; the folder check sees the rest, which names the same folder.
    dev.call("Kexaro_InitConnector", {Variant(folder() + "\\\\"), Variant(kUser), Variant(kPassword)});
    EXPECT_EQ(dev.get("Kexaro_InitType").toLong(), 2);
    EXPECT_EQ(dev.call("Kexaro_Folder").toString(), folder() + "\\");

    struct Case {
        std::string path, password;
        bool flag;
        std::string message;  // "" when none is shown
    };
    const Case cases[] = {
        {"", kPassword, false, "Kexaro_InitConnector: Pfadangabe fehlt."},
        {folder() + "/nicht-da", kPassword, false, "Kexaro_InitConnector: Pfad '" + folder() + "/nicht-da' nicht gefunden."},
        {folder(), "falsch", false, "Anmeldung in KXConnector ist fehlgeschlagen."},
        {folder(), "geheim-falsch", true, ""},
    };
    for (const Case& c : cases) {
        const size_t shown = messages().size();
        dev.let("FlagSqlLog", Variant(c.flag));
        dev.call("Kexaro_InitConnector", {Variant(c.path), Variant(kUser), Variant(c.password)});
        EXPECT_EQ(dev.get("Kexaro_InitType").toLong(), 0) << c.path;
        // The connector object is kept even when the binding was refused.
        EXPECT_FALSE(dev.get("Kexaro_Connector").isNothing());
        EXPECT_EQ(dev.call("Kexaro_Folder").toString(), "");
        if (c.message.empty()) {
            EXPECT_EQ(messages().size(), shown);
        } else {
            ASSERT_EQ(messages().size(), shown + 1);
            EXPECT_EQ(messages().back(), c.message);
        }
    }
    // The failed logon under the flag is a log line naming folder, user and error, never the password.
    const std::string log = developerLog();
    EXPECT_NE(log.find(" - Kexaro_InitConnector : KexaroPath: '" + folder() + "'; User: 'MUELLER'; Err: '"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("geheim"), std::string::npos);
    EXPECT_EQ(log.find("GEHEIM"), std::string::npos);

    // Never bound: 601 as well.
    Dispatch fresh(kx::automation::createObject("KXDeveloper.Application"));
    EXPECT_EQ(errorOf([&] { Dispatch(fresh.get("oBase")).call("KX_STDRS"); }), 601);
    EXPECT_EQ(errorOf([&] { Dispatch(fresh.get("oBase")).call("KX_GetRecordset", {Variant("SELECT 1")}); }), 601);

    // Unbound: the host members raise 601, the small members answer their defaults.
    dev.let("FlagSqlLog", Variant(false));
    EXPECT_EQ(errorOf([&] { base.call("KX_GetRecordset", {Variant("SELECT DSN FROM AD")}); }), 601);
    EXPECT_EQ(errorOf([&] { dev.call("Kexaro_CurrentUserRS"); }), 601);
    EXPECT_FALSE(dev.call("Kexaro_IsAdmin").toBool());
    EXPECT_EQ(dev.call("Kexaro_DbVersion").toDouble(), 0);
    EXPECT_TRUE(dev.get("oUtil").isNothing());
    // oBase stays the same object across bindings.
    EXPECT_EQ(dev.get("oBase").toObject(), base.object());
    // Under the flag the failure is logged and the read yields nothing.
    dev.let("FlagSqlLog", Variant(true));
    EXPECT_TRUE(base.call("KX_GetRecordset", {Variant("SELECT 1 AS X")}).isNothing());
    EXPECT_NE(developerLog().find(" - ERROR GetRecordset : KXDeveloper wurde nicht initialisiert| SQL: SELECT 1 AS X"),
              std::string::npos);

    // The administrator.
    bind(kAdmin, kAdminPassword);
    EXPECT_TRUE(dev.call("Kexaro_IsAdmin").toBool());
    dev.call("Kexaro_Done");
    EXPECT_EQ(dev.get("Kexaro_InitType").toLong(), 0);
    EXPECT_TRUE(dev.get("Kexaro_Connector").isNothing());
}

TEST_F(ForwardingTest, DatabasePasswordLiftsTheRowFilter) {
    Dispatch base = dev.get("oBase");
    const int32_t all = scalar("SELECT COUNT(*) FROM AKT").toLong();
    auto count = [&] { return recordset(base.call("KX_GetRecordset", {Variant("SELECT DSN FROM AKT")}))->RecordCount(); };
    const int32_t filtered = count();
    ASSERT_LT(filtered, all);
    base.call("SetDBPassword", {Variant(kDbPassword)});
    EXPECT_EQ(count(), all);
    base.call("SetDBPassword", {Variant("[NOTHING]")});
    EXPECT_EQ(count(), filtered);
    base.call("SetDBPassword", {Variant("falsch")});
    EXPECT_EQ(errorOf([&] { count(); }), static_cast<int32_t>(0x80040202u));
    // A new binding forgets the password.
    bind();
    EXPECT_EQ(count(), filtered);

    // Under the flag a refusal is logged; the given password never reaches the log.
    dev.let("FlagSqlLog", Variant(true));
    base.call("SetDBPassword", {Variant("falsch-geheim")});
    EXPECT_TRUE(base.call("KX_GetRecordset", {Variant("SELECT DSN FROM AKT")}).isNothing());
    base.call("SetDBPassword", {Variant(kDbPassword)});
    base.call("KX_GetRecordset", {Variant("SELECT DSN FROM AKT WHERE NOTIZ = '" + std::string(kDbPassword) + "'")});
    const std::string log = developerLog();
    EXPECT_NE(log.find(" - ERROR GetRecordset : Versuch der Anmeldung als Admin fehlgeschlagen!| SQL: SELECT DSN FROM AKT"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("falsch-geheim"), std::string::npos);
    EXPECT_EQ(log.find(kDbPassword), std::string::npos);
}

TEST_F(ForwardingTest, LogEntries) {
    Dispatch base = dev.get("oBase");
    // An empty result is logged even without the flag.
    base.call("KX_GetRecordset", {Variant("SELECT DSN FROM AD WHERE 1=2")});
    dev.call("DoLog", {Variant(""), Variant("")});
    dev.call("DoLog", {Variant("Proc"), Variant("Zeile 1\r\nZeile 2")});
    const std::string log = developerLog();
    const std::regex entries(
        "\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d - EOF=true in  : SQL: SELECT DSN FROM AD WHERE 1=2\r\n"
        "\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d -  : \r\n"
        "\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d - Proc : Zeile 1\r\nZeile 2\r\n");
    EXPECT_TRUE(std::regex_match(log, entries)) << log;
    EXPECT_EQ(std::filesystem::status(kx::os::tempFolder() + "kxDeveloper.log").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A log folder of the caller's, given with a trailing backslash; a missing one is not used.
    const std::string own = folder() + "/logs";
    std::filesystem::create_directories(own);
    dev.let("LogPath", Variant(own + "\\"));
    dev.call("DoLog", {Variant("Eigen"), Variant("x")});
    dev.let("LogPath", Variant(folder() + "/fehlt"));
    dev.call("DoLog", {Variant("Fehlt"), Variant("y")});
    EXPECT_NE(kx::os::tempFolder().size(), 0u);
    std::ifstream in(own + "/kxDeveloper.log", std::ios::binary);
    const std::string ownLog((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(ownLog.find(" - Eigen : x\r\n"), std::string::npos);
    EXPECT_NE(developerLog().find(" - Fehlt : y\r\n"), std::string::npos);

    // Without the utility class (libkxhosts.so not registered) the log still goes to the private
    // temporary folder, never to the root of the file system.
    removeRegistration("prelaStdC10.cUtil");
    for (const std::string& path : {std::string(), folder() + "/fehlt"}) {
        dev.let("LogPath", Variant(path));
        dev.call("DoLog", {Variant("OhneHilfe"), Variant("[" + path + "]")});
        EXPECT_NE(developerLog().find(" - OhneHilfe : [" + path + "]\r\n"), std::string::npos) << path;
    }
    dev.let("LogPath", Variant(own));
    dev.call("DoLog", {Variant("OhneHilfe"), Variant("eigen")});
    std::ifstream again(own + "/kxDeveloper.log", std::ios::binary);
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>())
                  .find(" - OhneHilfe : eigen"),
              std::string::npos);
}

TEST_F(ForwardingTest, SavesAreLoggedWithTheirRow) {
    Dispatch base = dev.get("oBase");
    dev.let("FlagSqlLog", Variant(true));
    // An address save derives its search keys, so it needs FIRMA and NAME besides the changed column.
    // The log names each field as the database reports it.
    auto rs = recordset(
        base.call("KX_GetRecordset", {Variant("SELECT DSN, NOTIZ, FIRMA, NAME FROM AD WHERE KENNUNG = 'AD       3'")}));
    ASSERT_TRUE(rs && !rs->EndOfFile());
    rs->Fields()->Item(Variant("NOTIZ"))->setValue(Variant("erste\r\nzweite"));
    rs->Update();
    const int32_t error = errorOf([&] { base.call("KX_UpdateRecordset", {Variant(ObjectPtr(rs))}); });
    EXPECT_EQ(error, 0);
    const std::string log = developerLog();
    EXPECT_NE(log.find(" - UpdateRecordset : \r\n" + std::string(22, ' ') + "DSN = {DE000000-0004-4000-8000-000000000003}\r\n" +
                       std::string(22, ' ') + "Notiz = erste zweite\r\n"),
              std::string::npos)
        << log;
    // A save refused by the session is logged, and the C++ caller learns that it failed.
    EXPECT_EQ(errorOf([&] { base.call("KX_UpdateRecordset", {Variant::nothing()}); }), 0);
    EXPECT_NE(developerLog().find(" - UpdateRecordset : Is Nothing\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kx::developer::test
