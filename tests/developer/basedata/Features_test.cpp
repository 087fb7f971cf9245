// Feature links of records through a connector session: asked, switched, added, removed and copied.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../DeveloperFixture.h"
#include "platform/automation/Dispatch.h"
#include "support/ErrorOf.h"

namespace kx::developer::test {
namespace {

using namespace kx::automation;
using kx::test::errorOf;

// Builds a braced key from a four-digit family and the row number as twelve hex digits:
// key("000D", 2) gives "{DE000000-000D-4000-8000-000000000002}", and row 0x40 ends in
// "000000000040".
std::string key(const char* family, int row) {
    char text[40];
    std::snprintf(text, sizeof text, "{DE000000-%s-4000-8000-%012X}", family, row);
    return text;
}
const std::string kAd1 = key("0004", 1);
const std::string kAd4 = key("0004", 4);
const std::string kMkm1 = key("000D", 1), kMkm2 = key("000D", 2), kMkm3 = key("000D", 3), kMkm4 = key("000D", 4);

class FeaturesTest : public DeveloperSession {
  protected:
    // oBase is fetched anew on each use, so after bind or a new dev object the calls go to the
    // current session.
    Dispatch base() { return Dispatch(dev.get("oBase")); }
    bool call(const char* member, std::initializer_list<Variant> args) { return base().call(member, args).toBool(); }
    // The record's features, sorted (the server decides their order).
    std::vector<std::string> features(const std::string& table, const std::string& record) {
        std::string list = base().call("Mkm_Get", {Variant(table), Variant(record)}).toString();
        std::vector<std::string> out;
        for (size_t at; !list.empty();) {
            at = list.find(',');
            out.push_back(list.substr(0, at));
            list = at == std::string::npos ? "" : list.substr(at + 1);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Counts the link rows straight in the table, past the session's rights, so duplicates count
    // each.
    int64_t links(const std::string& table, const std::string& record) {
        return scalar("SELECT COUNT(*) FROM " + table + " WHERE LINK_DSN = '" + record + "'").toLong();
    }
};

// Mkm_Switch takes the old and the new feature. An empty old adds the new one, and says False if
// it is already linked. Both given replaces one with the other; an empty new removes; both empty
// does nothing and says False.
TEST_F(FeaturesTest, SwitchAddsReplacesAndRemovesOneLink) {
    using V = std::vector<std::string>;
    EXPECT_EQ(features("AD", kAd1), (V{kMkm1, kMkm3}));
    EXPECT_TRUE(call("Mkm_Exists", {Variant("AD"), Variant(kAd1), Variant(kMkm3)}));
    EXPECT_FALSE(call("Mkm_Exists", {Variant("AD"), Variant(kAd1), Variant(kMkm2)}));
    EXPECT_FALSE(call("Mkm_Exists", {Variant("AD"), Variant(""), Variant(kMkm3)}));
    EXPECT_FALSE(call("Mkm_Exists", {Variant("AD"), Variant(kAd1), Variant("")}));

    EXPECT_TRUE(call("Mkm_Switch", {Variant("AD"), Variant(kAd1), Variant(""), Variant(kMkm2)}));
    EXPECT_FALSE(call("Mkm_Switch", {Variant("AD"), Variant(kAd1), Variant(""), Variant(kMkm2)}));
    EXPECT_EQ(features("AD", kAd1), (V{kMkm1, kMkm2, kMkm3}));
    EXPECT_TRUE(call("Mkm_Switch", {Variant("ad"), Variant(kAd1), Variant(kMkm2), Variant(kMkm4)}));
    EXPECT_FALSE(call("Mkm_Switch", {Variant("AD"), Variant(kAd1), Variant(kMkm2), Variant(kMkm4)}));
    EXPECT_EQ(features("AD", kAd1), (V{kMkm1, kMkm3, kMkm4}));
    EXPECT_TRUE(call("Mkm_Switch", {Variant("AD"), Variant(kAd1), Variant(kMkm4), Variant("")}));
    EXPECT_EQ(features("AD", kAd1), (V{kMkm1, kMkm3}));
    EXPECT_FALSE(call("Mkm_Switch", {Variant("AD"), Variant(kAd1), Variant(""), Variant("")}));
    EXPECT_EQ(links("ADMKM", kAd1), 2);

    // Of two identical links one goes.
    exec("INSERT INTO ADMKM (DSN, LINK_DSN, MKM_DSN) VALUES ('{00000000-0000-4000-8000-0000000000C1}', '" + kAd1 +
         "', '" + kMkm3 + "')");
    EXPECT_TRUE(call("Mkm_Switch", {Variant("AD"), Variant(kAd1), Variant(kMkm3), Variant("")}));
    // Only one of the two identical rows is removed, so feature 3 is still listed.
    EXPECT_EQ(features("AD", kAd1), (V{kMkm1, kMkm3}));
}

TEST_F(FeaturesTest, ListsAddRemoveAndCopy) {
    using V = std::vector<std::string>;
    // The same key twice is added once; an empty item adds nothing; a blank after the comma stays.
    EXPECT_TRUE(call("Mkm_Add", {Variant("AD"), Variant(kAd4), Variant(kMkm2 + ",," + kMkm2 + "," + kMkm4)}));
    EXPECT_EQ(features("AD", kAd4), (V{kMkm2, kMkm4}));
    EXPECT_FALSE(call("Mkm_Add", {Variant("AD"), Variant(kAd4), Variant(kMkm2)}));
    EXPECT_TRUE(call("Mkm_Add", {Variant("AD"), Variant(kAd4), Variant("x, y")}));
    // "x, y" stores "x" and " y", with the blank kept in the key.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ADMKM WHERE MKM_DSN = ' y'").toLong(), 1);
    // Removal takes the same spelling, " y" included, and kMkm4 with it.
    EXPECT_TRUE(call("Mkm_Del", {Variant("AD"), Variant(kAd4), Variant("x, y," + kMkm4)}));
    EXPECT_EQ(features("AD", kAd4), (V{kMkm2}));
    EXPECT_FALSE(call("Mkm_Del", {Variant("AD"), Variant(kAd4), Variant(kMkm4)}));

    // Copying gives the destination what it lacks.
    base().call("Mkm_Copy", {Variant("AD"), Variant(kAd1), Variant(kAd4)});
    // The copy adds features 1 and 3, which address 4 lacked; feature 2 stays once.
    EXPECT_EQ(features("AD", kAd4), (V{kMkm1, kMkm2, kMkm3}));
    EXPECT_EQ(features("AD", key("0004", 2)), V{});
    // A key holding quotes and an always-true comparison still lists nothing.
    EXPECT_EQ(base().call("Mkm_Get", {Variant("AD"), Variant("x' OR 'a'='a")}).toString(), "");
}

TEST_F(FeaturesTest, TablesWithUmlautsInEverySpelling) {
    const std::string contract = key("000A", 1);
    EXPECT_TRUE(call("Mkm_Add", {Variant("Verträge"), Variant(contract), Variant(kMkm1)}));
    EXPECT_TRUE(call("Mkm_Add", {Variant("VERTRÄGE"), Variant(contract), Variant(kMkm2)}));
    EXPECT_TRUE(call("Mkm_Exists", {Variant("verträge"), Variant(contract), Variant(kMkm2)}));
    EXPECT_EQ(features("Verträge", contract), (std::vector<std::string>{kMkm1, kMkm2}));
    // Every spelling of the table name writes to the same link table, which holds both rows.
    EXPECT_EQ(links("VERTRÄGEMKM", contract), 2);
}

// The links of a record the user may not read are not there for them, and a record they may not
// change keeps its links: MEIER neither sees nor removes MUELLER's feature of AD 3, adds none to it,
// and adds one to the property OBJ 2 that MEIER may change.
TEST_F(FeaturesTest, LinksGoWithTheRightsOfTheirRecord) {
    const std::string ad3 = key("0004", 3), obj2 = key("0005", 2);
    // A link of MUELLER's on address 3, written straight to the table before MEIER binds.
    exec("INSERT INTO ADMKM (DSN, LINK_DSN, MKM_DSN) VALUES ('" + key("000E", 0x40) + "', '" + ad3 + "', '" + kMkm2 +
         "')");
    dev = Dispatch(createObject("KXDeveloper.Application"));
    bind("MEIER", "meier");
    EXPECT_FALSE(call("Mkm_Exists", {Variant("AD"), Variant(ad3), Variant(kMkm2)}));
    EXPECT_EQ(features("AD", ad3), std::vector<std::string>{});
    EXPECT_FALSE(call("Mkm_Del", {Variant("AD"), Variant(ad3), Variant(kMkm2)}));
    bool added = false;
    // Mkm_Add on a record MEIER may not change raises, and adds nothing.
    const int32_t refused = errorOf([&] { added = call("Mkm_Add", {Variant("AD"), Variant(ad3), Variant(kMkm4)}); });
    EXPECT_FALSE(added);
    EXPECT_NE(refused, 0);
    // Only the link inserted above remains on address 3.
    EXPECT_EQ(links("ADMKM", ad3), 1);
    EXPECT_TRUE(call("Mkm_Add", {Variant("OBJ"), Variant(obj2), Variant(kMkm4)}));
    EXPECT_EQ(links("OBJMKM", obj2), 1);
}

TEST_F(FeaturesTest, UnboundRaises601) {
    // After Kexaro_Done the session is unbound, and reads and writes alike raise 601.
    dev.call("Kexaro_Done");
    EXPECT_EQ(errorOf([&] { call("Mkm_Exists", {Variant("AD"), Variant(kAd1), Variant(kMkm1)}); }), 601);
    EXPECT_EQ(errorOf([&] { call("Mkm_Add", {Variant("AD"), Variant(kAd1), Variant(kMkm2)}); }), 601);
}

}  // namespace
}  // namespace kx::developer::test
