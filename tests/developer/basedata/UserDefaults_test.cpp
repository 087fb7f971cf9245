// The logged-on user's defaults through a connector session: default features, ACL templates, the
// standard ACL, the activity types for e-mail and scanner, and the user's own feature.
#include <gtest/gtest.h>

#include <string>

#include "../DeveloperFixture.h"
#include "platform/automation/Dispatch.h"
#include "support/ErrorOf.h"

namespace kx::developer::test {
namespace {

using namespace kx::automation;
using kx::test::errorOf;

const std::string kMueller = "{DE000000-0002-4000-8000-000000000002}";
const std::string kOwnFeature = "{DE000000-000D-4000-8000-000000000004}";

class UserDefaultsTest : public DeveloperSession {
  protected:
    // Sets columns of MUELLER's user row and binds anew, since a session reads the row at logon.
    void setUserRow(const std::string& assignments) {
        exec("UPDATE BEN SET " + assignments + " WHERE DSN = '" + kMueller + "'");
        bind();
    }
    std::string call(const char* member, std::initializer_list<Variant> args = {}) {
        return Dispatch(dev.get("oBase")).call(member, args).toString();
    }
};

TEST_F(UserDefaultsTest, DefaultFeatureLists) {
    struct Case {
        std::string assignments, features, templates;
    } cases[] = {
        {"STD_MKM1 = NULL, VOR_MKM1 = NULL", "", ""},
        {"STD_MKM1 = 'k1', STD_MKM2 = NULL, STD_MKM3 = 'k3', STD_MKM4 = '', STD_MKM5 = NULL", "k1,k3", ""},
        {"STD_MKM1 = NULL, STD_MKM3 = NULL, STD_MKM5 = ' ', VOR_MKM2 = 'v2', VOR_MKM5 = 'v5'", " ", "v2,v5"},
    };
    for (const auto& c : cases) {
        setUserRow(c.assignments);
        EXPECT_EQ(call("BEN_MerkmalDsnCommaList"), c.features) << c.assignments;
        EXPECT_EQ(call("BEN_VorlageDsnCommaList"), c.templates) << c.assignments;
    }
}

TEST_F(UserDefaultsTest, AclTemplatesAndActivityTypes) {
    // MUELLER's four templates: Privat, Gruppe, Alle lesen, Standard.
    EXPECT_EQ(call("BEN_StdACL"), "U" + kMueller + "XG{1}R");
    EXPECT_EQ(call("BEN_Rechteschablone", {Variant(int32_t{1})}), "U" + kMueller + "X");
    for (int32_t n : {0, -1, 5}) EXPECT_EQ(call("BEN_Rechteschablone", {Variant(n)}), "") << n;
    EXPECT_EQ(call("BEN_EMailAktArt"), "{10502248-5317-7072-0011-00001B3B30F6}");
    EXPECT_EQ(call("BEN_ScannerAktArt"), "");

    setUserRow("RECHTESCHABLONEN = 'a|1' + CHAR(13) + CHAR(10) + 'b|2' + CHAR(13) + CHAR(10) + 'c|3'");
    EXPECT_EQ(call("BEN_StdACL"), "");
    EXPECT_EQ(call("BEN_Rechteschablone", {Variant(int32_t{3})}), "3");
    setUserRow("RECHTESCHABLONEN = 'a|1' + CHAR(13) + CHAR(10) + 'b|2' + CHAR(13) + CHAR(10) + 'c|3' + CHAR(13) + CHAR(10) + "
               "'Standard|UxX|G{1}R'");
    EXPECT_EQ(call("BEN_StdACL"), "UxX|G{1}R");
    setUserRow("RECHTESCHABLONEN = 'a' + CHAR(13) + CHAR(10) + 'b' + CHAR(13) + CHAR(10) + 'c' + CHAR(13) + CHAR(10) + 'ohne'");
    EXPECT_EQ(call("BEN_StdACL"), "");
    setUserRow("RECHTESCHABLONEN = NULL");
    EXPECT_EQ(call("BEN_StdACL"), "");
}

TEST_F(UserDefaultsTest, OwnFeature) {
    EXPECT_EQ(call("BEN_Mkm"), kOwnFeature);
    // Of two features of the user the older one counts.
    exec("INSERT INTO MKM (DSN, Aktiv, Merkmal, Benutzer, TOUCH) VALUES ('{00000000-0000-4000-8000-0000000000A1}', 1, "
         "'Älter', 'MUELLER', '2020-01-01 00:00:00')");
    EXPECT_EQ(call("BEN_Mkm"), "{00000000-0000-4000-8000-0000000000A1}");
    // A login name with an apostrophe stays inside its literal.
    exec("INSERT INTO BEN (DSN, Login_Name, Aktiv, CHEF) VALUES ('{00000000-0000-4000-8000-0000000000B1}', "
         "'O''BRIEN', 1, 0)");
    exec("INSERT INTO MKM (DSN, Aktiv, Merkmal, Benutzer, TOUCH) VALUES ('{00000000-0000-4000-8000-0000000000A2}', 1, "
         "'Eigenes', 'O''BRIEN', '2020-01-01 00:00:00')");
    bind("O'BRIEN", "");
    EXPECT_EQ(call("BEN_Mkm"), "{00000000-0000-4000-8000-0000000000A2}");
    bind("MEIER", "meier");
    EXPECT_EQ(call("BEN_Mkm"), "");
}

TEST_F(UserDefaultsTest, UnboundRaises601) {
    dev.call("Kexaro_Done");
    for (const char* member : {"BEN_MerkmalDsnCommaList", "BEN_StdACL", "BEN_Mkm"})
        EXPECT_EQ(errorOf([&] { call(member); }), 601) << member;
}

}  // namespace
}  // namespace kx::developer::test
