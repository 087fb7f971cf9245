// Addresses through the developer object on a connector session: the name form and its split,
// salutations, phone lists and the phone index, the cached standard letter salutation; and the
// feature and detail members every family shares.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../DeveloperFixture.h"
#include "RowFields.h"
#include "platform/automation/Dispatch.h"

namespace kx::developer::test {
namespace {

using kx::automation::Dispatch;
using kx::automation::Variant;

// Key of an existing address with two phone entries; the phone test and the family test both use
// it.
constexpr const char* kBecker = "{DE000000-0004-4000-8000-000000000001}";

class Addresses : public DeveloperSession {
  protected:
    // A saved address named with AD_SetName (or AD_SetNameAndSalutation when `salutation` is given).
    std::string saveNamed(const std::string& title, const std::string& first, const std::string& family,
                          const char* salutation = nullptr) {
        // AD_New returns a recordset variant, which the name setter fills and AD_Update saves. DSN
        // is read from it after the save.
        Variant rs = dev.call("AD_New");
        if (salutation)
            dev.call("AD_SetNameAndSalutation",
                     {rs, Variant(salutation), Variant(title), Variant(first), Variant(family)});
        else
            dev.call("AD_SetName", {rs, Variant(title), Variant(first), Variant(family)});
        dev.call("AD_Update", {rs});
        return field(rs, "DSN").toString();
    }
    // A stored text column ("" for Null).
    std::string stored(const std::string& key, const std::string& column) const {
        // A Null column gives "", so the tests compare plain strings.
        const Variant v = scalar("SELECT " + column + " FROM AD WHERE DSN='" + key + "'");
        return v.isNull() ? std::string() : v.toString();
    }
    // AD_GetName of a saved address: title, first name, family name.
    std::vector<std::string> nameOf(const std::string& key) {
        // AD_GetName writes title, first name and family name into arguments 1 to 3, which are
        // read back after the call.
        std::vector<Variant> args{dev.call("AD_FindByDSN", {Variant(key)}), Variant(), Variant(), Variant()};
        EXPECT_TRUE(dev.call("AD_GetName", args).toBool());
        return {args[1].toString(), args[2].toString(), args[3].toString()};
    }
};

TEST_F(Addresses, TheNameFormIsStoredByTheSessionAndSplitAgainByTheTitleList) {
    // Each case gives the input parts, the NAME the session stores and the split that AD_GetName
    // returns.
    struct Case {
        const char* title;
        const char* first;
        const char* family;
        const char* name;  // NAME as the session stores it
        std::vector<std::string> split;
    } cases[] = {
        {"Dr.", "Hans Peter", "Meyer", "Dr. Hans Peter Meyer", {"Dr.", "Hans Peter", "Meyer"}},
        {"", "", "Meyer", "Meyer", {"", "", "Meyer"}},
        // A title written without its point is no title of the list.
        {"Dr", "Hans", "Meyer", "Dr Hans Meyer", {"", "Dr Hans", "Meyer"}},
        {"Prof. Dr.", "Eva", "von Berg", "Prof. Dr. Eva von Berg", {"Prof. Dr.", "Eva", "von Berg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = saveNamed(c.title, c.first, c.family);
        EXPECT_EQ(stored(key, "NAME"), c.name);
        // IDX_NAME holds the family name alone, without title or first name.
        EXPECT_EQ(stored(key, "IDX_NAME"), c.family);
        EXPECT_EQ(nameOf(key), c.split);
    }
}

TEST_F(Addresses, SetNameCutsTheWholeFormAndGetNameAnswersAnExhaustedRecordsetWithFalse) {
    Variant rs = dev.call("AD_New");
    // The whole name form is cut, not the family name alone: the stored value is the 98 first-name
    // characters followed by " #".
    dev.call("AD_SetName", {rs, Variant(""), Variant(std::string(98, 'v')), Variant("Meyer")});
    EXPECT_EQ(field(rs, "NAME").toString(), std::string(98, 'v') + " #");

    // An empty recordset gives false and clears the three out arguments that went in as "x".
    Variant none = dev.call("AD_Find", {Variant("1=2")});
    std::vector<Variant> args{none, Variant("x"), Variant("x"), Variant("x")};
    EXPECT_FALSE(dev.call("AD_GetName", args).toBool());
    EXPECT_EQ(args[1].toString() + args[2].toString() + args[3].toString(), "");
    // Variant::nothing as the recordset also gives false.
    std::vector<Variant> nothing{Variant::nothing(), Variant(), Variant(), Variant()};
    EXPECT_FALSE(dev.call("AD_GetName", nothing).toBool());
}

TEST_F(Addresses, SalutationsComeFromTheSettingsRowWithTheNamesFilledIn) {
    // The short form "frau" takes ANREDEKURZ, ANREDE and the letter salutation from the settings
    // entry, with title and family name filled in. NAME still carries no salutation.
    const std::string frau = saveNamed("Prof.", "Eva", "Schulz", "frau");
    EXPECT_EQ(stored(frau, "ANREDEKURZ"), "Frau");
    EXPECT_EQ(stored(frau, "ANREDE"), "Frau");
    EXPECT_EQ(stored(frau, "BRIEFANREDE"), "Sehr geehrte Frau Prof. Schulz");
    EXPECT_EQ(stored(frau, "NAME"), "Prof. Eva Schulz");
    // A short form that no entry has takes the first entry.
    const std::string other = saveNamed("", "Karl", "Becker", "Divers");
    EXPECT_EQ(stored(other, "ANREDEKURZ"), "Herr");
    EXPECT_EQ(stored(other, "BRIEFANREDE"), "Sehr geehrter Herr Becker");
    // With an empty list only the name is written.
    exec("UPDATE STD SET ANREDE = ''");
    const std::string plain = saveNamed("", "Karl", "Becker", "Herr");
    EXPECT_EQ(stored(plain, "ANREDEKURZ"), "");
    EXPECT_EQ(stored(plain, "NAME"), "Karl Becker");
}

TEST_F(Addresses, PhoneListsGoThroughTelefonAndTheSessionsPhoneIndexFindsTheAddress) {
    // The phone list of the existing address has two entries. Phone2 of item 2 is read with a
    // 16-bit index.
    Dispatch list(dev.call("AD_GetPhoneList", {dev.call("AD_FindByDSN", {Variant(kBecker)})}));
    ASSERT_EQ(list.call("Count").toLong(), 2);
    EXPECT_EQ(list.get("Phone2", {Variant(int16_t{2})}).toString(), "5550001");

    Variant rs = dev.call("AD_New");
    // A new record's list is empty. Add takes the area code, the number and a comment.
    Dispatch fresh(dev.call("AD_GetPhoneList", {rs}));
    EXPECT_EQ(fresh.call("Count").toLong(), 0);
    fresh.call("Add", {Variant("0711"), Variant("98 76-5"), Variant("Büro")});
    dev.call("AD_SetPhoneList", {rs, fresh.variant()});
    setField(rs, "EMAIL", Variant("o'neill@example.org"));
    dev.call("AD_Update", {rs});
    const std::string key = field(rs, "DSN").toString();
    // TELEFON stores the entry as its three parts separated by tabs.
    EXPECT_EQ(stored(key, "TELEFON"), "0711\t98 76-5\tBüro");
    // The phone index holds digits only, so a search with spaces finds nothing while the
    // digits-only form finds the address.
    EXPECT_EQ(dev.call("AD_FindDSNByPhoneEMail", {Variant("0711 98 76-5")}).toString(),
              "");  // stored as digits only
    EXPECT_EQ(dev.call("AD_FindDSNByPhoneEMail", {Variant("071198765")}).toString(), key);
    // The same member finds an address by e-mail, and the apostrophe is matched as text.
    EXPECT_EQ(dev.call("AD_FindDSNByPhoneEMail", {Variant("o'neill@example.org")}).toString(), key);
    EXPECT_EQ(dev.call("AD_FindDSNByPhoneEMail", {Variant("0891234560")}).toString(), kBecker);
    EXPECT_EQ(dev.call("AD_FindDSNByPhoneEMail", {Variant("nobody@example.org")}).toString(), "");
}

// The letter salutation is read once per installation: a change of the settings row shows only
// after a binding to another installation.
TEST_F(Addresses, TheStandardLetterSalutationIsCachedForTheInstallationItCameFrom) {
    // The first read fixes the value for this installation. Neither Kexaro_Done nor a new bind to
    // the same installation reads the row again.
    EXPECT_EQ(dev.call("AD_GetStdBriefAnrede").toString(), "Sehr geehrter Herr {NACHNAME}");
    exec("UPDATE STD SET ANREDE = 'Frau' + char(9) + 'Frau' + char(9) + 'Liebe Frau {NACHNAME}'");
    dev.call("Kexaro_Done");
    EXPECT_EQ(dev.call("AD_GetStdBriefAnrede").toString(), "Sehr geehrter Herr {NACHNAME}");
    bind();
    EXPECT_EQ(dev.call("AD_GetStdBriefAnrede").toString(), "Sehr geehrter Herr {NACHNAME}");
    // OBJ_Bild_StdBezKurz is checked the same way: "kurz" here, and "klein" only after the binding
    // through the other folder.
    EXPECT_EQ(dev.call("OBJ_Bild_StdBezKurz").toString(), "kurz");

    // The same database reached through another installation folder counts as another installation.
    const std::filesystem::path other = dir_.parent_path() / (dir_.filename().string() + "-andere");
    std::filesystem::create_directory_symlink(dir_, other);
    exec("UPDATE STD SET MMDateiKurz = 'klein'");
    dev.call("Kexaro_InitConnector", {Variant(other.string()), Variant(kUser), Variant(kPassword)});
    // The checks that follow require init type 2 after Kexaro_InitConnector.
    ASSERT_EQ(dev.get("Kexaro_InitType").toLong(), 2);
    EXPECT_EQ(dev.call("AD_GetStdBriefAnrede").toString(), "Liebe Frau {NACHNAME}");
    EXPECT_EQ(dev.call("OBJ_Bild_StdBezKurz").toString(), "klein");
    // Removes only the symlink and leaves the fixture folder in place.
    std::filesystem::remove(other);
}

// The feature and detail members of every family that has them, on a record of its own.
TEST_F(Addresses, EveryFamilyLinksFeaturesAndKeepsDetailValues) {
    const char* k1 = "{DE000000-000D-4000-8000-000000000001}";
    const char* k2 = "{DE000000-000D-4000-8000-000000000002}";
    const char* k3 = "{DE000000-000D-4000-8000-000000000003}";
    const char* text = "{DE000000-000F-4000-8000-000000000006}";
    const char* option = "{DE000000-000F-4000-8000-000000000003}";
    const char* normal = "{DE000000-0010-4000-8000-000000000002}";
    struct Family {
        const char* prefix;
        // del is the suffix of the detail delete member, which is "Del" for the Details family.
        const char* detail;  // prefix of the detail members; "" when the family has none
        const char* del;
    } families[] = {{"OBJ", "OBJ_Detail_", "Delete"},
                    {"PROJEKTE", "PROJEKTE_Detail_", "Delete"},
                    {"ANF", "ANF_Detail_", "Delete"},
                    {"AKTEN", "AKTEN_Detail_", "Delete"},
                    {"VERTRAEGE", "VERTRAEGE_Detail_", "Delete"},
                    {"AD", "", ""},
                    {"Details", "Details_", "Del"}};
    for (const Family& f : families) {
        SCOPED_TRACE(f.prefix);
        const std::string p = std::string(f.prefix) + "_";
        // The Details family is created with an address key and an empty second argument; every
        // other family is created without arguments.
        const std::string key =
            (std::string(f.prefix) == "Details" ? dev.call(p + "Create", {Variant(kBecker), Variant("")})
                                                : dev.call(p + "Create"))
                .toString();
        const Variant k(key);
        // Every family gives the same single key as its standard feature list.
        EXPECT_EQ(dev.call(p + "Merkmal_StdDsnCommaList").toString(),
                  "{DE000000-000D-4000-8000-000000000004}");
        // Merkmal_Add and Merkmal_Del both take a comma list of feature keys.
        dev.call(p + "Merkmal_Add", {k, Variant(std::string(k1) + "," + k3)});
        EXPECT_TRUE(dev.call(p + "Merkmal_Contains", {k, Variant(k1)}).toBool());
        // Merkmal_Switch replaces k1 with k2 on the record, and its third argument reads back as
        // k2.
        std::vector<Variant> switchArgs{k, Variant(k1), Variant(k2)};
        dev.call(p + "Merkmal_Switch", switchArgs);
        EXPECT_EQ(switchArgs[2].toString(), k2);
        EXPECT_FALSE(dev.call(p + "Merkmal_Contains", {k, Variant(k1)}).toBool());
        EXPECT_TRUE(dev.call(p + "Merkmal_Contains", {k, Variant(k2)}).toBool());
        dev.call(p + "Merkmal_Del", {k, Variant(std::string(k2) + "," + k3)});
        EXPECT_FALSE(dev.call(p + "Merkmal_Contains", {k, Variant(k3)}).toBool());
        // AD has no detail members, so its pass ends after the feature checks.
        if (!*f.detail) continue;
        const std::string d = f.detail;
        dev.call(d + "Set", {k, Variant(text), Variant("Südbalkon")});
        EXPECT_EQ(dev.call(d + "Get", {k, Variant(text)}).toString(), "Südbalkon");
        dev.call(d + "SetOptionDsn", {k, Variant(option), Variant(normal)});
        EXPECT_EQ(dev.call(d + "GetOptionDsn", {k, Variant(option)}).toString(), normal);
        // After the family's delete member runs, Get returns "" for that field.
        dev.call(d + f.del, {k, Variant(text)});
        EXPECT_EQ(dev.call(d + "Get", {k, Variant(text)}).toString(), "");
    }
}

}  // namespace
}  // namespace kx::developer::test
