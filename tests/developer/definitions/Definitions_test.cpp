// The definition families (features, input masks, field types, options, activity types) through a
// connector session: created, found by name and key, named, deleted and saved by an administrator;
// read by every user, saved by others only with the database password.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "../DeveloperFixture.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Dispatch.h"
#include "support/ErrorOf.h"

namespace kx::developer::test {
namespace {

using namespace kx::automation;
using kx::test::errorOf;

const std::string kFittings = "{DE000000-000F-4000-8000-000000000003}";  // an option-type field type
constexpr int32_t kSaveRefused = static_cast<int32_t>(0x80040203u);

// Casts the object held in a returned variant to a Recordset. Every caller dereferences the result
// at once, so each wrapped member is expected to return a recordset.
Ptr<kx::ado::Recordset> recordset(const Variant& v) { return objectCast<kx::ado::Recordset>(v.toObject()); }

// One family: its prefix, its table, how to create a row named `name`, and the arguments of its
// name lookups in front of the name.
struct Family {
    // The prefix is put in front of each member name, as in "MKM_" + "FindByName". The table is
    // the one that rows() counts in, so each check reads that family's own rows.
    std::string prefix, table;
    // Creates a row with only the name, plus the field type for options, and returns the new key
    // as a variant.
    std::function<Variant(Dispatch&, const std::string& name)> create;
    // These leading arguments go in front of the name in FindByName and FindDsnByName. Only
    // options have one: the field type whose options are searched, since an option name is looked
    // up within one field type.
    std::vector<Variant> lookupHead;
};

// The list is built again on each call. The options family is the only one whose create and
// lookups also pass kFittings, so every option made here belongs to that field type.
std::vector<Family> families() {
    // plain(member) returns a creator that passes only the name. It keeps the pointer, so `member`
    // must outlive the lambda, which holds for the string literals used below.
    auto plain = [](const char* member) {
        return [member](Dispatch& dev, const std::string& name) { return dev.call(member, {Variant(name)}); };
    };
    return {
        {"MKM_", "MKM", plain("MKM_Create"), {}},
        {"EMSK_", "EMSK", plain("EMSK_Create"), {}},
        {"FldArt_", "FLDART", plain("FldArt_Create"), {}},
        {"FldArtOp_", "FLDARTOP",
         [](Dispatch& dev, const std::string& name) {
             // An option needs its field type as the second argument. Without one the session
             // raises 601, as FieldTypesAndOptions checks.
             return dev.call("FldArtOp_Create", {Variant(name), Variant(kFittings)});
         },
         {Variant(kFittings)}},
        {"AKTART_", "Aktivitätenarten", plain("AKTART_Create"), {}},
    };
}

// The helpers work over the fixture's `dev` dispatch. call adds the family prefix, byName puts
// lookupHead in front of the name, and rows counts matching rows through scalar.
class DefinitionsTest : public DeveloperSession {
  protected:
    // The arguments are taken by value, so a braced list can be passed and then viewed as a span
    // for the length of the call.
    Variant call(const Family& f, const std::string& member, std::vector<Variant> args = {}) {
        return dev.call(f.prefix + member, std::span<Variant>(args));
    }
    // For options, byName(f, "FindDsnByName", "x") becomes FldArtOp_FindDsnByName(kFittings, "x").
    // For every other family it is just ("x").
    Variant byName(const Family& f, const std::string& member, const std::string& name) {
        std::vector<Variant> args = f.lookupHead;
        args.emplace_back(name);
        return call(f, member, args);
    }
    int64_t rows(const std::string& table, const std::string& where) {
        // Both table and where are pasted into the SQL text as they are, so callers quote their
        // key literals themselves.
        return scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where).toLong();
    }
};

// Runs the same members on each family in turn, and SCOPED_TRACE labels any failure with the
// prefix.
TEST_F(DefinitionsTest, AdministratorCreatesFindsNamesAndDeletes) {
    bind(kAdmin, kAdminPassword);
    for (const Family& f : families()) {
        SCOPED_TRACE(f.prefix);
        // The name holds an apostrophe, so every lookup below must match it as plain text.
        const std::string key = f.create(dev, "O'Neil").toString();
        ASSERT_FALSE(key.empty());
        const std::string second = f.create(dev, "O'Neil").toString();  // a second row of that name
        // With two rows of the same name, FindDsnByName returns the key that is smaller by string
        // comparison, which std::min picks from the two keys.
        EXPECT_EQ(byName(f, "FindDsnByName", "O'Neil").toString(), std::min(key, second));
        EXPECT_EQ(recordset(byName(f, "FindByName", "O'Neil"))->RecordCount(), 2);
        // The whole quoted condition is compared as one name. No row has that name, so the answer
        // is empty.
        EXPECT_EQ(byName(f, "FindDsnByName", "O'Neil' OR 'a'='a").toString(), "");
        // FindDSN takes a raw WHERE condition and returns a matching key. The condition "1=2"
        // matches nothing and gives "".
        EXPECT_EQ(call(f, "FindDSN", {Variant("DSN = '" + key + "'")}).toString(), key);
        EXPECT_EQ(call(f, "FindDSN", {Variant("1=2")}).toString(), "");
        EXPECT_EQ(recordset(call(f, "FindByDSN", {Variant(key)}))->RecordCount(), 1);
        EXPECT_EQ(call(f, "NameByDSN", {Variant(key)}).toString(), "O'Neil");
        EXPECT_EQ(call(f, "NameByDSN", {Variant("")}).toString(), "");
        // NameByDSNList maps a comma list of keys to names, position by position. The unknown key
        // gives an empty entry and the trailing empty item adds none, so four items come back as
        // "O'Neil,,O'Neil".
        EXPECT_EQ(call(f, "NameByDSNList", {Variant(key + ",{nix}," + key + ",")}).toString(), "O'Neil,,O'Neil");
        EXPECT_EQ(call(f, "NameByDSNList", {Variant("")}).toString(), "");
        // The space after the comma belongs to the second item, so " key" is not found and its
        // entry is empty.
        EXPECT_EQ(call(f, "NameByDSNList", {Variant(key + ", " + key)}).toString(), "O'Neil,");

        // New writes nothing until Update.
        auto fresh = recordset(call(f, "New"));
        // Two New calls must hand out different keys, and neither row is stored until Update is
        // called.
        auto other = recordset(call(f, "New"));
        const std::string freshKey = fresh->Fields()->Item(Variant("DSN"))->Value().toString();
        EXPECT_NE(freshKey, other->Fields()->Item(Variant("DSN"))->Value().toString());
        EXPECT_EQ(rows(f.table, "DSN = '" + freshKey + "'"), 0);
        // An option must have its field type column set before Update.
        if (f.prefix == "FldArtOp_") fresh->Fields()->Item(Variant("FldArt_Dsn"))->setValue(Variant(kFittings));
        std::vector<Variant> args{Variant(ObjectPtr(fresh))};
        dev.call(f.prefix + "Update", args);
        EXPECT_EQ(rows(f.table, "DSN = '" + freshKey + "'"), 1);

        // DeleteByDsn returns true only when it removed a row. Deleting the same key a second
        // time, or passing an empty key, returns false.
        EXPECT_TRUE(call(f, "DeleteByDsn", {Variant(key)}).toBool());
        EXPECT_FALSE(call(f, "DeleteByDsn", {Variant(key)}).toBool());
        EXPECT_FALSE(call(f, "DeleteByDsn", {Variant("")}).toBool());
        // Delete takes a recordset and removes the row it stands on. For an empty recordset it
        // returns false, as checked below.
        auto found = recordset(call(f, "FindByDSN", {Variant(freshKey)}));
        std::vector<Variant> del{Variant(ObjectPtr(found))};
        EXPECT_TRUE(dev.call(f.prefix + "Delete", del).toBool());
        EXPECT_EQ(rows(f.table, "DSN = '" + freshKey + "'"), 0);
        auto none = recordset(call(f, "Find", {Variant("1=2")}));
        std::vector<Variant> delNone{Variant(ObjectPtr(none))};
        EXPECT_FALSE(dev.call(f.prefix + "Delete", delNone).toBool());
    }
}

// No bind to the administrator here, so the fixture's own session is used throughout.
TEST_F(DefinitionsTest, OthersReadButSaveOnlyWithTheDatabasePassword) {
    for (const Family& f : families()) {
        SCOPED_TRACE(f.prefix);
        const int64_t before = rows(f.table, "1=1");
        // Creating is refused with kSaveRefused, and the row count stays the same, so nothing was
        // written before the refusal.
        EXPECT_EQ(errorOf([&] { f.create(dev, "Verboten"); }), kSaveRefused);
        EXPECT_EQ(rows(f.table, "1=1"), before);
        // Reading still works: Find with an empty condition, sorted by DSN, is not at end of file.
        EXPECT_FALSE(recordset(call(f, "Find", {Variant(""), Variant("DSN")}))->EndOfFile());
        // Setting the database password on oBase lets the save through. It is reset at the end of
        // each pass, so the next family starts out refused again.
        Dispatch(dev.get("oBase")).call("SetDBPassword", {Variant(kDbPassword)});
        EXPECT_FALSE(f.create(dev, "Erlaubt").toString().empty());
        Dispatch(dev.get("oBase")).call("ResetDBPassword");
    }
}

// MKM_Create without arguments must give these column values, all checked in one counting query.
TEST_F(DefinitionsTest, FeatureColumnsAndTableFlags) {
    bind(kAdmin, kAdminPassword);
    const std::string key = dev.call("MKM_Create").toString();
    EXPECT_EQ(rows("MKM", "DSN = '" + key + "' AND Aktiv = 1 AND BackColor = 16777215 AND FontColor = 0 AND AD = 0 "
                          "AND VERTRÄGE = 0 AND IDA = 0"),
              1);
    // The arguments are a 25-character name, an 11-character sort text, a note, a comma list of
    // flag columns and a 300-character group.
    const std::string named =
        dev.call("MKM_Create", {Variant(std::string(25, 'M')), Variant("01234567890"), Variant("Notiz"),
                                Variant(" AD , Verträge,"), Variant(std::string(300, 'g'))})
            .toString();
    // The name is cut to 20 characters, so a lookup with 20 'M's finds the new row.
    EXPECT_EQ(dev.call("MKM_FindDsnByName", {Variant(std::string(20, 'M'))}).toString(), named);
    // The sort text is cut to 10 characters and the group to 254. The flag list " AD , Verträge,"
    // sets AD and VERTRÄGE: spaces around names are trimmed and the trailing empty item is
    // skipped, while OBJ stays 0.
    EXPECT_EQ(rows("MKM", "DSN = '" + named + "' AND Sortierung = '0123456789' AND LEN(Gruppe) = 254 AND AD = 1 "
                          "AND VERTRÄGE = 1 AND OBJ = 0"),
              1);
    // A flag that names no column fails before anything is saved.
    const int64_t before = rows("MKM", "1=1");
    // An unknown column name, or an empty item between two names, raises an error. The count check
    // below shows no row was added by either call.
    EXPECT_NE(errorOf([&] { dev.call("MKM_Create", {Variant("x"), Variant(""), Variant(""), Variant("AD,Nirgends")}); }),
              0);
    EXPECT_NE(errorOf([&] { dev.call("MKM_Create", {Variant("x"), Variant(""), Variant(""), Variant("AD,,OBJ")}); }), 0);
    EXPECT_EQ(rows("MKM", "1=1"), before);
}

TEST_F(DefinitionsTest, ActivityTypeColumns) {
    bind(kAdmin, kAdminPassword);
    // The defaults are active, priority 1, every number and colour 0, the five flags 0 and no
    // default mask.
    const std::string plain = dev.call("AKTART_Create").toString();
    EXPECT_EQ(rows("AKTIVITÄTENARTEN", "DSN = '" + plain + "' AND Aktiv = 1 AND PRIORITÄT = 1 AND Vorlage = 0 AND "
                                       "Minuten = 0 AND Kosten = 0 AND Km = 0 AND BackColor = 0 AND FontColor = 0 "
                                       "AND Ohne_Uhrzeit + Kalender + Quickakt + Erledigt + Adlos = 0 AND "
                                       "default_emsk_dsn IS NULL"),
              1);
    // The arguments by position are name, short text, note, list, template, minutes, cost, km,
    // back colour, font colour, five flags and the default mask key.
    const std::string full =
        dev.call("AKTART_Create",
                 {Variant(std::string(60, 'A')), Variant("Kurz12"), Variant("Notiz"), Variant("Liste"),
                  Variant(int32_t{1}), Variant(90.0), Variant(12.5), Variant(7.0), Variant(int32_t{255}),
                  Variant(int32_t{65280}), Variant(true), Variant(true), Variant(false), Variant(true), Variant(true),
                  Variant("{MASKE}")})
            .toString();
    // The 60-character name is stored cut to 50 and the short text to 5. The five booleans land in
    // Ohne_Uhrzeit, Kalender, Quickakt, Erledigt and Adlos in argument order.
    EXPECT_EQ(rows("Aktivitätenarten", "DSN = '" + full + "' AND LEN(Name) = 50 AND Kurz = 'Kurz1' AND Vorlage = 1 "
                                       "AND Minuten = 90 AND Kosten = 12.5 AND Km = 7 AND BackColor = 255 AND "
                                       "FontColor = 65280 AND Ohne_Uhrzeit = 1 AND Kalender = 1 AND Quickakt = 0 AND "
                                       "Erledigt = 1 AND Adlos = 1 AND default_emsk_dsn = '{MASKE}'"),
              1);
    // NameByDSN returns the stored, cut name, not the one that was passed.
    EXPECT_EQ(dev.call("AKTART_NameByDSN", {Variant(full)}).toString(), std::string(50, 'A'));
}

TEST_F(DefinitionsTest, FieldTypesAndOptions) {
    bind(kAdmin, kAdminPassword);
    const std::string plain = dev.call("FldArt_Create").toString();
    // The defaults are TYP 3 with the AD, OBJ and DETAILS flags all 0.
    EXPECT_EQ(rows("FLDART", "DSN = '" + plain + "' AND Aktiv = 1 AND TYP = 3 AND AD + OBJ + DETAILS = 0"), 1);
    // 31 characters: 20 'K', four umlaut and ß letters, an X, then "Zuviel". Only the first 25 are
    // kept, and each umlaut counts as one character.
    const std::string kuerzel = std::string(20, 'K') + "äöüßX" + "Zuviel";
    const std::string key = dev.call("FldArt_Create", {Variant(kuerzel), Variant(int32_t{0}), Variant("s"),
                                                       Variant(std::string(45, 'p')), Variant(""), Variant(""),
                                                       Variant("Details")})
                                .toString();
    // A lookup with the uncut text finds nothing, because only the stored 25 characters match.
    EXPECT_EQ(dev.call("FldArt_FindDsnByName", {Variant(kuerzel)}).toString(), "");
    EXPECT_EQ(dev.call("FldArt_FindDsnByName", {Variant(std::string(20, 'K') + "äöüßX")}).toString(), key);
    // The 45-character plausibility argument is stored cut to 40.
    EXPECT_EQ(rows("FLDART", "DSN = '" + key + "' AND LEN(PLAUSIBILITÄT) = 40 AND DETAILS = 1"), 1);

    // The type changes on the recordset and reaches the database with Update.
    auto rs = recordset(dev.call("FldArt_FindByDSN", {Variant(key)}));
    // FldArt_SetTyp changes only the recordset. GetTyp reads 5 from it while the table still holds
    // 0 until FldArt_Update writes it.
    std::vector<Variant> args{Variant(ObjectPtr(rs)), Variant(int32_t{5})};
    dev.call("FldArt_SetTyp", args);
    EXPECT_EQ(dev.call("FldArt_GetTyp", {Variant(ObjectPtr(rs))}).toLong(), 5);
    EXPECT_EQ(scalar("SELECT TYP FROM FLDART WHERE DSN = '" + key + "'").toLong(), 0);
    std::vector<Variant> update{Variant(ObjectPtr(rs))};
    dev.call("FldArt_Update", update);
    EXPECT_EQ(scalar("SELECT TYP FROM FLDART WHERE DSN = '" + key + "'").toLong(), 5);

    // Options belong to one field type.
    EXPECT_EQ(errorOf([&] { dev.call("FldArtOp_Create", {Variant("ohne"), Variant("")}); }), 601);
    EXPECT_EQ(rows("FLDARTOP", "Bezeichnung = 'ohne'"), 0);
    // The 40-character value is cut to 30 and the 8-character short text to 7. Both options are
    // created as default, and both keep the flag.
    const std::string a = dev.call("FldArtOp_Create", {Variant("b-Wert"), Variant(key), Variant(std::string(40, 'w')),
                                                       Variant("Kurz1234"), Variant(true)})
                              .toString();
    dev.call("FldArtOp_Create", {Variant("a-Wert"), Variant(key), Variant(""), Variant(""), Variant(true)});
    EXPECT_EQ(rows("FLDARTOP", "FLDART_DSN = '" + key + "' AND Defaultwert = 1"), 2);
    EXPECT_EQ(rows("FLDARTOP", "DSN = '" + a + "' AND LEN(Wert) = 30 AND Kurz = 'Kurz123'"), 1);
    auto options = recordset(dev.call("FldArtOp_FindByFldArt", {Variant(key)}));
    ASSERT_EQ(options->RecordCount(), 2);
    // "a-Wert" comes first although it was created second, so the result is not in creation order.
    EXPECT_EQ(options->Fields()->Item(Variant("Bezeichnung"))->Value().toString(), "a-Wert");
    EXPECT_TRUE(recordset(dev.call("FldArtOp_FindByFldArt", {Variant(plain)}))->EndOfFile());
    // Name lookup is limited to one field type: the same name under kFittings finds nothing.
    EXPECT_EQ(dev.call("FldArtOp_FindDsnByName", {Variant(key), Variant("b-Wert")}).toString(), a);
    EXPECT_EQ(dev.call("FldArtOp_FindDsnByName", {Variant(kFittings), Variant("b-Wert")}).toString(), "");
}

TEST_F(DefinitionsTest, MaskFields) {
    bind(kAdmin, kAdminPassword);
    // Creates a mask with EArt 2 and "OBJ" as its flag list.
    const std::string mask = dev.call("EMSK_Create", {Variant("Maske"), Variant(int32_t{2}), Variant(""),
                                                      Variant("OBJ")})
                                 .toString();
    EXPECT_EQ(rows("EMSK", "DSN = '" + mask + "' AND EArt = 2 AND OBJ = 1 AND Aktiv = 1"), 1);
    const std::string space = "{DE000000-000F-4000-8000-000000000001}";
    // Calls a member that reads one field of the mask, passing (mask, field type).
    auto get = [&](const char* member, const std::string& fldArt) {
        return dev.call(member, {Variant(mask), Variant(fldArt)});
    };
    EXPECT_EQ(dev.call("EMSK_GetFldArtDsnList", {Variant(mask)}).toString(), "");
    // AddFldArt returns false for an empty mask key or an empty field type key.
    EXPECT_FALSE(dev.call("EMSK_AddFldArt", {Variant(""), Variant(space)}).toBool());
    EXPECT_FALSE(dev.call("EMSK_AddFldArt", {Variant(mask), Variant("")}).toBool());
    EXPECT_TRUE(dev.call("EMSK_AddFldArt", {Variant(mask), Variant(space)}).toBool());
    // A field added with two arguments is not mandatory, has back colour 0 and an empty default
    // ACL.
    EXPECT_FALSE(get("EMSK_GetMandatory", space).toBool());
    EXPECT_EQ(get("EMSK_GetBackcolor", space).toLong(), 0);
    EXPECT_EQ(get("EMSK_GetDefaultACL", space).toString(), "");
    // The extra arguments are mandatory, back colour, default ACL and option filter.
    EXPECT_TRUE(dev.call("EMSK_AddFldArt", {Variant(mask), Variant(kFittings), Variant(true), Variant(int32_t{255}),
                                            Variant("G{1}R"), Variant("12")})
                    .toBool());
    const std::string price = "{DE000000-000F-4000-8000-000000000002}";
    // The 300-character filter is stored cut to 250, as the count check below confirms.
    EXPECT_TRUE(dev.call("EMSK_AddFldArt", {Variant(mask), Variant(price), Variant(false), Variant(int32_t{0}),
                                            Variant(""), Variant(std::string(300, 'x'))})
                    .toBool());
    // Adding a field type the mask already has returns false and keeps the earlier settings, which
    // are read back next.
    EXPECT_FALSE(dev.call("EMSK_AddFldArt", {Variant(mask), Variant(kFittings), Variant(false)}).toBool());
    EXPECT_TRUE(get("EMSK_GetMandatory", kFittings).toBool());
    EXPECT_EQ(get("EMSK_GetBackcolor", kFittings).toLong(), 255);
    EXPECT_EQ(get("EMSK_GetDefaultACL", kFittings).toString(), "G{1}R");
    EXPECT_EQ(get("EMSK_GetFldArtOpFilter", kFittings).toLong(), 12);
    // Only a filter that is a number reads back.
    EXPECT_EQ(rows("EMSKDET", "FLDART_DSN = '" + price + "' AND LEN(FLDARTOP_FILTER) = 250"), 1);
    // Reading a filter that is not a number raises 13.
    EXPECT_EQ(errorOf([&] { get("EMSK_GetFldArtOpFilter", price); }), 13);
    // The DSN list starts with the field type of the detail row with the smallest key. Three
    // 38-character keys joined by two commas give a length of 116.
    const std::string first = scalar("SELECT MIN(DSN) FROM EMSKDET WHERE EMSK_DSN = '" + mask + "'").toString();
    const std::string list = dev.call("EMSK_GetFldArtDsnList", {Variant(mask)}).toString();
    EXPECT_EQ(list.substr(0, 38), scalar("SELECT FLDART_DSN FROM EMSKDET WHERE DSN = '" + first + "'").toString());
    EXPECT_EQ(list.size(), 38u * 3 + 2);

    // A field a mask lacks: Null, empty readers, and no mandatory flag to judge.
    const std::string remark = "{DE000000-000F-4000-8000-000000000006}";
    // For a field type the mask lacks, GetField returns Null, while the typed readers give 0 or ""
    // and GetMandatory raises 13.
    EXPECT_TRUE(dev.call("EMSK_GetField", {Variant(mask), Variant(remark), Variant("BACKCOLOR")}).isNull());
    EXPECT_EQ(get("EMSK_GetBackcolor", remark).toLong(), 0);
    EXPECT_EQ(get("EMSK_GetFldArtOpFilter", remark).toLong(), 0);
    EXPECT_EQ(get("EMSK_GetDefaultACL", remark).toString(), "");
    EXPECT_EQ(errorOf([&] { get("EMSK_GetMandatory", remark); }), 13);
    // So does a field row whose flag is Null.
    exec("UPDATE EMSKDET SET PFLICHTFELD = NULL WHERE EMSK_DSN = '" + mask + "' AND FLDART_DSN = '" + price + "'");
    // Setting the flag to Null directly makes GetMandatory fail with 13 in the same way.
    EXPECT_EQ(errorOf([&] { get("EMSK_GetMandatory", price); }), 13);
    // The column name stays a column name.
    EXPECT_NE(errorOf([&] {
                  // A column argument carrying a bracket and extra statement text raises an error,
                  // and the mask row is still there afterwards.
                  dev.call("EMSK_GetField", {Variant(mask), Variant(space), Variant("DSN] FROM EMSKDET; DELETE FROM EMSK --")});
              }),
              0);
    EXPECT_EQ(rows("EMSK", "DSN = '" + mask + "'"), 1);

    EXPECT_TRUE(get("EMSK_ContainsFldArt", space).toBool());
    // DelFldArt returns true once, then false for the same field, and false for an empty mask key.
    EXPECT_TRUE(get("EMSK_DelFldArt", space).toBool());
    EXPECT_FALSE(get("EMSK_ContainsFldArt", space).toBool());
    EXPECT_FALSE(get("EMSK_DelFldArt", space).toBool());
    EXPECT_FALSE(dev.call("EMSK_DelFldArt", {Variant(""), Variant(kFittings)}).toBool());

    // Deleting a mask takes its fields along (the session's delete).
    EXPECT_TRUE(dev.call("EMSK_DeleteByDsn", {Variant(mask)}).toBool());
    // Deleting the mask has also removed all of its EMSKDET rows.
    EXPECT_EQ(rows("EMSKDET", "EMSK_DSN = '" + mask + "'"), 0);
}

// STD_GetField reads one column of the settings row on the fixture's own session.
TEST_F(DefinitionsTest, SettingsRow) {
    EXPECT_EQ(dev.call("STD_GetField", {Variant("Kennung_OBJ")}).toString(), "OBJ#");
    EXPECT_EQ(dev.call("STD_GetField", {Variant("Kennung_Verträge")}).toString(), "VTR#");
    EXPECT_EQ(dev.call("STD_GetField", {Variant("TITEL")}).toString(), "Dr.\r\nProf.\r\nDipl.-Ing.");
    // Each of these argument texts raises 5, while an unknown but well-formed column name raises
    // some other error.
    for (const char* bad : {"", "ANREDE FROM Std; DELETE FROM STD --", "Titel,Land", "[Titel]", "1", "Land "})
        EXPECT_EQ(errorOf([&] { dev.call("STD_GetField", {Variant(bad)}); }), 5) << bad;
    EXPECT_NE(errorOf([&] { dev.call("STD_GetField", {Variant("KeineSpalte")}); }), 0);
    // The salutation list is built from ANREDE. It holds three entries, and FindByShort("firma")
    // answers 3.
    Dispatch list(dev.call("STD_GetSalutationList"));
    EXPECT_EQ(list.call("Count").toInteger(), 3);
    EXPECT_EQ(list.call("FindByShort", {Variant("firma")}).toInteger(), 3);
    EXPECT_EQ(recordset(dev.call("STD_Find"))->RecordCount(), 1);

    // A Null ANREDE reads as "" and gives an empty list. Once the row is deleted, GetField returns
    // "" instead of failing.
    exec("UPDATE STD SET ANREDE = NULL, TITEL = ''");
    EXPECT_EQ(dev.call("STD_GetField", {Variant("ANREDE")}).toString(), "");
    EXPECT_EQ(Dispatch(dev.call("STD_GetSalutationList")).call("Count").toInteger(), 0);
    exec("DELETE FROM STD");
    EXPECT_EQ(dev.call("STD_GetField", {Variant("Land")}).toString(), "");
}

}  // namespace
}  // namespace kx::developer::test
