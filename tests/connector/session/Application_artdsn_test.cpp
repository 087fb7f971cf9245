#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "connector/session/Application.h"
#include "connector/session/SessionState.h"
#include "connector/util/FixedSettings.h"
#include "connector/util/cUtil.h"
#include "platform/base/AutomationError.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/IniFile.h"
#include "SessionFixture.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;

const std::string kABrief = "{10000100-0000-0232-0011-00001B3B30F6}";
const std::string kEBrief = "{10000295-3759-1932-0011-00001B3B30F6}";
const std::string kAFax = "{10000100-0000-0252-0011-00001B3B30F6}";
const std::string kKrank = "{10009965-2715-5642-0011-00001B3B30F6}";
const std::string kTelefonat = "{10000100-0000-0212-0011-00001B3B30F6}";

// An installation folder around the demo database, with the product INI file kexaro.INI.
class ArtDsnTest : public SessionTest {
  protected:
    void configure(const std::string& key, const std::string& name) {
        productIni.set("Aktivitätenarten", key, name);
        productIni.save((dir_ / "kexaro.INI").string());
    }
    std::vector<std::string> allStandardTypes() {
        std::vector<std::string> out;
        for (std::string_view member : Application::kArtDsnMembers)
            out.push_back(Dispatch(ObjectPtr(app)).call(member).toString());
        return out;
    }

    os::IniFile productIni;
};

TEST_F(ArtDsnTest, StandardTypesByNameAndByKeyAgree) {
    logon();
    const std::vector<std::string> byName = allStandardTypes();
    // With every name unlike any pattern, each type is found by its standard key alone.
    exec("Update AKTIVITÄTENARTEN Set Name = '#' + DSN");
    const std::vector<std::string> byKey = allStandardTypes();
    EXPECT_EQ(byName, byKey);
    for (size_t i = 0; i < byKey.size(); ++i) EXPECT_NE(byKey[i], "") << Application::kArtDsnMembers[i];
    // Only the incoming call shares its key (with the plain call).
    EXPECT_EQ(std::set<std::string>(byKey.begin(), byKey.end()).size(), byKey.size() - 1);
    EXPECT_EQ(app->GetArtDsnFixed(30), kTelefonat);  // GetArtDsn_TelefonatEin
}

TEST_F(ArtDsnTest, StagesInOrder) {
    exec(
        "Insert Into AKTIVITÄTENARTEN (DSN, Name) Values ('{DE000000-00AA-4000-8000-000000000001}', 'A "
        "Briefe')");
    exec(
        "Insert Into AKTIVITÄTENARTEN (DSN, Name) Values ('{DE000000-00AA-4000-8000-000000000002}', "
        "'O''Neil')");
    exec("Insert Into AKTIVITÄTENARTEN (DSN, Name) Values ('{DE000000-00AA-4000-8000-000000000003}', Null)");
    logon();

    struct Case {
        std::string artBez, list1, keys, list2;
        bool found;
        std::string dsn, name;
    };
    const Case cases[] = {
        {"A_Brief", "A %Brief%", "", "", true, kABrief, "A Brief"},  // first by name
        {"", "%nix%|%Fax%", "", "%Brief%", true, kAFax, "A Fax"},    // item by item
        {"", "%nix%||%Krank%", "", "", true, kKrank, "Krank"},
        {"", "%nix%", kKrank, "%Brief%", true, kKrank, "Krank"},  // a key whose name no pattern matches
        {"", "%nix%", "{nix}", "%Fax%", true, kAFax, "A Fax"},
        {"", "O'Neil%", "", "", true, "{DE000000-00AA-4000-8000-000000000002}",
         "O'Neil"},  // quote is a character
        // A row without a name gives its key, yet the search goes on and fails.
        {"", "", "{DE000000-00AA-4000-8000-000000000003}", "", false,
         "{DE000000-00AA-4000-8000-000000000003}", ""},
        {"", "%nix%|", "", "%auch nix%", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string dsn, name;
        EXPECT_EQ(app->GetArtDsnAndName(c.artBez, c.list1, c.keys, c.list2, dsn, name), c.found) << c.list1;
        EXPECT_EQ(dsn, c.dsn) << c.list1;
        EXPECT_EQ(name, c.name) << c.list1;
        EXPECT_EQ(app->GetArtDsn(c.artBez, c.list1, c.keys, c.list2), c.found ? c.dsn : "") << c.list1;
    }

    // The configured name comes first, even where a pattern would find another type; a name with a
    // quote is matched as it stands.
    configure("A_Brief", "E Brief");
    configure("Krank", "O'Neil");
    EXPECT_EQ(app->GetArtDsnFixed(0), kEBrief);
    EXPECT_EQ(Dispatch(ObjectPtr(app)).call("GetArtDsn_Krank").toString(),
              "{DE000000-00AA-4000-8000-000000000002}");
    // A configured name that does not exist leaves the other stages.
    configure("A_Fax", "Gibt es nicht");
    EXPECT_EQ(Dispatch(ObjectPtr(app)).call("GetArtDsn_A_Fax").toString(), kAFax);
}

TEST_F(ArtDsnTest, WithoutLogon) {
    // Nothing to look for: no query runs.
    EXPECT_EQ(app->GetArtDsn("", "", "", ""), "");
    int32_t error = 0;
    try {
        app->GetArtDsnFixed(0);
    } catch (const AutomationError& e) {
        error = e.number();
    }
    EXPECT_NE(error, 0);
}

}  // namespace
}  // namespace kx::connector::test
