// Restricted saves through the session: the gate, the row rights, the stamps, the special walks of
// addresses, detail rows, archive entries and users, and a save that fails as a whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "connector/util/cUtil.h"
#include "platform/ado/AdoConstants.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/base/AutomationError.h"
#include "platform/automation/DateFunctions.h"
#include "SessionFixture.h"
#include "support/ErrorOf.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;
using RecordsetPtr = Ptr<ado::Recordset>;

constexpr int32_t kSaveRefusal = static_cast<int32_t>(0x80040203u);
const std::string kDbPassword = "Dem0;pw=x";

std::string key(int family, int n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "{DE000000-%04X-4000-8000-%012d}", family, n);
    return buf;
}
const int kUser = 2, kAd = 4, kObj = 5, kAkt = 6, kDet = 0xC, kArchiv = 0x17;
const std::string kMueller = key(kUser, 2), kMeier = key(kUser, 4), kAdmin = key(kUser, 1);

using kx::test::Raised;
using kx::test::raisedBy;

std::string text(const Variant& v) {
    return v.isNull() || v.isEmpty() ? std::string() : v.toString();
}

class SaveTest : public SessionTest {
  protected:
    // Moves to the row with that key.
    static void at(const RecordsetPtr& rs, const std::string& dsn) {
        rs->setFilter(Variant(static_cast<int32_t>(ado::adFilterNone)));
        for (rs->MoveFirst(); !rs->EndOfFile(); rs->MoveNext())
            if (text(rs->Fields()->Item(Variant("DSN"))->Value()) == dsn) return;
        ADD_FAILURE() << "no row " << dsn;
    }
    static void set(const RecordsetPtr& rs, const std::string& column, const Variant& v) {
        rs->Fields()->Item(Variant(column))->setValue(v);
    }
    static Variant get(const RecordsetPtr& rs, const std::string& column) {
        return rs->Fields()->Item(Variant(column))->Value();
    }
    std::string stored(const std::string& table, const std::string& column, const std::string& dsn) const {
        return text(scalar("SELECT " + column + " FROM " + table + " WHERE DSN = '" + dsn + "'"));
    }
    int32_t count(const std::string& sql) const { return scalar(sql).toLong(); }
    void save(const RecordsetPtr& rs, const Variant& password = Variant::missing()) {
        app->UpdateRecordSet(rs, password);
    }
};

TEST_F(SaveTest, GateRefusesWholeRecordsets) {
    logon("MUELLER");
    struct Case {
        const char* sql;
        const char* column;
        const char* reason;
    };
    const Case cases[] = {
        {"SELECT DSN, Subject + 'x' AS S FROM AKT", "S", "Die Spalte \"S\" kann keiner Tabelle zugeordnet werden"},
        {"SELECT AKT.DSN, AD.FIRMA FROM AKT INNER JOIN AD ON AKT.AD_DSN = AD.DSN", "FIRMA",
         " Es sind mehrere Tabellen in dieses Recordset eingebunden!"},
        {"SELECT * FROM STD", "Land", "Die Tabelle \"STD\" darf nicht auf diese Weise geändert werden!"},
        {"SELECT * FROM FLDART", "KÜRZEL",
         "Die Tabelle \"FLDART\" darf nur von einem KX-Administrator geändert werden!"},
    };
    for (const Case& c : cases) {
        RecordsetPtr rs = open(c.sql);
        rs->MoveFirst();
        set(rs, c.column, Variant("neu"));
        const Raised r = raisedBy([&] { save(rs); });
        EXPECT_EQ(r.number, kSaveRefusal) << c.sql;
        EXPECT_EQ(r.source, "kxApplication.UpdateRecordset");
        EXPECT_EQ(r.description, std::string("Dieses Recordset wird von abgelehnt. Grund : ") + c.reason);
        EXPECT_EQ(rs->Status(), ado::adRecModified) << "the recordset is not touched";
        EXPECT_EQ(text(rs->Filter()), "0");
    }

    // In password mode STD goes through without stamps; the join is refused in every mode.
    RecordsetPtr std = open("SELECT DSN, Land FROM STD");
    set(std, "Land", Variant("CHE"));
    save(std, Variant(kDbPassword));
    EXPECT_EQ(scalar("SELECT Land FROM STD").toString(), "CHE");
    RecordsetPtr join = open(cases[1].sql);
    set(join, "FIRMA", Variant("x"));
    EXPECT_EQ(raisedBy([&] { save(join, Variant(kDbPassword)); }).number, kSaveRefusal);
    EXPECT_EQ(raisedBy([&] { save(join, Variant("falsch")); }).description,
              "Versuch der Anmeldung als Admin fehlgeschlagen!");

    // An administrator saves FLDART with time stamps only.
    logon("KXADMIN");
    RecordsetPtr fld = open("SELECT DSN, KÜRZEL, ANGELEGT, TOUCH FROM FLDART");
    set(fld, "KÜRZEL", Variant("Wohnfläche neu"));
    const std::string dsn = text(get(fld, "DSN"));
    const double before = Now();
    save(fld);
    EXPECT_EQ(stored("FLDART", "KÜRZEL", dsn), "Wohnfläche neu");
    EXPECT_GE(scalar("SELECT TOUCH FROM FLDART WHERE DSN = '" + dsn + "'").toDate(), before - 1.0 / 86400);
}

TEST_F(SaveTest, NoSaveWithoutAUserOutsidePasswordMode) {
    RecordsetPtr rs = open("SELECT * FROM AKT");
    set(rs, "Subject", Variant("x"));
    EXPECT_EQ(raisedBy([&] { save(rs); }).number, 600);
    EXPECT_NE(raisedBy([&] { app->Logon(dir_.string(), "MUELLER", "falsch"); }).number, 0);
    const Raised r = raisedBy([&] { save(rs); });
    EXPECT_EQ(r.number, kSaveRefusal);
    EXPECT_EQ(r.description, "Dieses Recordset wird von abgelehnt. Grund : Kein Benutzer angemeldet bzw. initialisiert!");
    EXPECT_EQ(rs->Status(), ado::adRecModified);

    // Nothing pending: nothing happens, and the filter is back to none.
    logon("MUELLER");
    RecordsetPtr clean = open("SELECT * FROM AKT");
    save(clean);
    EXPECT_EQ(text(clean->Filter()), "0");
}

TEST_F(SaveTest, ChangedRowsNeedTheStoredRightAndAreStamped) {
    logon("MEIER");  // owns AKT 3, reads AKT 5 only
    RecordsetPtr rs = open("SELECT * FROM AKT WHERE DSN IN ('" + key(kAkt, 3) + "','" + key(kAkt, 5) + "')");
    at(rs, key(kAkt, 5));
    set(rs, "Subject", Variant("von Meier"));
    set(rs, "ACL", Variant::null());  // emptied by the caller: the stored list still decides
    at(rs, key(kAkt, 3));
    set(rs, "Subject", Variant("Besprechung neu"));
    set(rs, "NEU_BEN_DSN", Variant(kMueller));
    set(rs, "ANGELEGT", Variant::date(1.0));
    const double before = Now();
    save(rs);

    EXPECT_EQ(stored("AKT", "Subject", key(kAkt, 5)), "Exposé an Schulz");
    EXPECT_EQ(stored("AKT", "Subject", key(kAkt, 3)), "Besprechung neu");
    EXPECT_EQ(stored("AKT", "NEU_BEN_DSN", key(kAkt, 3)), kMeier);
    EXPECT_EQ(stored("AKT", "ÄN_BEN_DSN", key(kAkt, 3)), kMeier);
    EXPECT_LT(scalar("SELECT ANGELEGT FROM AKT WHERE DSN = '" + key(kAkt, 3) + "'").toDate(), before - 300);
    EXPECT_GE(scalar("SELECT TOUCH FROM AKT WHERE DSN = '" + key(kAkt, 3) + "'").toDate(), before - 1.0 / 86400);
    at(rs, key(kAkt, 5));
    EXPECT_EQ(rs->Status(), ado::adRecUnmodified) << "put back";

    // In password mode the caller's owner and creation time are saved.
    RecordsetPtr pw = open("SELECT * FROM AKT WHERE DSN = '" + key(kAkt, 3) + "'");
    set(pw, "NEU_BEN_DSN", Variant(kMueller));
    save(pw, Variant(kDbPassword));
    EXPECT_EQ(stored("AKT", "NEU_BEN_DSN", key(kAkt, 3)), kMueller);
}

// A saved row keeps its key, whether the new one is free or held by a row the user cannot read;
// a new row on a taken key is refused without the engine's text. Nothing is written.
TEST_F(SaveTest, KeysStayAndRefusalsTellNothingOfHiddenRows) {
    logon("MEIER");  // owns AKT 3; AKT 2 is hidden from him
    const int32_t before = count("SELECT COUNT(*) FROM AKT");
    for (const std::string& newKey : {key(kAkt, 0x99), key(kAkt, 2)}) {
        RecordsetPtr rs = open("SELECT * FROM AKT WHERE DSN = '" + key(kAkt, 3) + "'");
        set(rs, "DSN", Variant(newKey));
        set(rs, "Subject", Variant("umgeschlüsselt"));
        const Raised r = raisedBy([&] { save(rs); });
        EXPECT_EQ(r.number, kSaveRefusal) << newKey;
        EXPECT_NE(r.description.find("DSN"), std::string::npos) << r.description;
        EXPECT_EQ(r.description.find(newKey), std::string::npos) << r.description;
    }
    RecordsetPtr fresh = open("SELECT * FROM AKT WHERE 1=2");
    fresh->AddNew();
    set(fresh, "DSN", Variant(key(kAkt, 2)));
    set(fresh, "Subject", Variant("Dublette"));
    const Raised r = raisedBy([&] { save(fresh); });
    EXPECT_NE(r.number, 0);
    for (const char* told : {"constraint", "AKT.DSN"})
        EXPECT_EQ(r.description.find(told), std::string::npos) << r.description;
    EXPECT_EQ(count("SELECT COUNT(*) FROM AKT"), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AKT WHERE Subject IN ('umgeschlüsselt', 'Dublette')"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AKT WHERE DSN = '" + key(kAkt, 3) + "'"), 1);
}

TEST_F(SaveTest, AliasedColumnsCannotCarryForeignRights) {
    // A column named like the owner column but holding another one: rights and protection go by
    // the column the value really comes from and is written to.
    logon("MEIER");
    RecordsetPtr rs = open("SELECT DSN, Subject, ÄN_BEN_DSN AS NEU_BEN_DSN, NEU_BEN_DSN AS X, TOUCH, ANGELEGT, "
                           "ÄN_BEN_DSN FROM AKT WHERE DSN = '" + key(kAkt, 5) + "'");
    set(rs, "Subject", Variant("gekapert"));
    set(rs, "X", Variant(kMeier));
    save(rs);
    EXPECT_EQ(stored("AKT", "Subject", key(kAkt, 5)), "Exposé an Schulz");
    EXPECT_EQ(stored("AKT", "NEU_BEN_DSN", key(kAkt, 5)), kMueller);
}

TEST_F(SaveTest, NewRowsGetKeysStampsAndConsecutiveCodes) {
    logon("MUELLER");
    RecordsetPtr rs = open("SELECT * FROM AKT WHERE 1=2");
    const Variant keys[] = {Variant::missing(), Variant::null(), Variant("{00000000-0000-0000-0000-000000000000}"),
                            Variant("{DE000000-0006-4000-8000-000000000099}")};
    for (const Variant& k : keys) {
        rs->AddNew();
        if (!k.isMissing()) set(rs, "DSN", k);
        set(rs, "KENNUNG", Variant("AKT#"));
        set(rs, "Subject", Variant("neu"));
        set(rs, "NEU_BEN_DSN", Variant(kMeier));
    }
    save(rs);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AKT WHERE Subject = 'neu'"), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AKT WHERE DSN = '{DE000000-0006-4000-8000-000000000099}'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AKT WHERE Subject = 'neu' AND NEU_BEN_DSN = '" + kMueller +
                    "' AND ÄN_BEN_DSN = '" + kMueller + "' AND TOUCH IS NOT NULL"),
              4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AKT WHERE KENNUNG IN ('AKT      6','AKT      7','AKT      8','AKT      9')"),
              4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AKT WHERE DSN = '{00000000-0000-0000-0000-000000000000}'"), 0);
}

TEST_F(SaveTest, DeletionsHappenWithTheirLogOrArePutBack) {
    logon("MEIER");
    RecordsetPtr rs = open("SELECT * FROM AKT WHERE DSN IN ('" + key(kAkt, 3) + "','" + key(kAkt, 5) + "')");
    at(rs, key(kAkt, 3));
    rs->Delete();
    at(rs, key(kAkt, 5));
    rs->Delete();
    save(rs);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AKT WHERE DSN = '" + key(kAkt, 3) + "'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AKT WHERE DSN = '" + key(kAkt, 5) + "'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DELLOG WHERE DEL_DSN = '" + key(kAkt, 3) + "' AND BEN_DSN = '" +
                    kMeier + "'"),
              1);

    // A table without rights (feature links) is deleted through the same step without a test.
    RecordsetPtr links = open("SELECT * FROM ADMKM");
    links->Delete();
    save(links);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ADMKM"), 1);
}

// After a save, a deleted row that went through has left the recordset and a row put back is
// there again as it is stored: a caller tells the two apart by the recordset alone.
TEST_F(SaveTest, ADeletedRowLeavesTheRecordsetAndOnePutBackStays) {
    logon("MEIER");  // may delete AD 5, may read but not delete AD 2
    const std::string ad5 = key(kAd, 5), ad2 = key(kAd, 2);
    // The table named in small letters: the save's rules go by the table whatever its spelling.
    RecordsetPtr rs = open("SELECT DSN, FIRMA, Ort, STAMP FROM ad WHERE DSN IN ('" + ad2 + "','" + ad5 + "','" +
                           key(kAd, 1) + "')");
    ASSERT_EQ(rs->RecordCount(), 3);
    at(rs, ad2);
    const Variant stamp2 = get(rs, "STAMP");
    rs->Delete();
    at(rs, ad5);
    rs->Delete();
    save(rs);

    EXPECT_EQ(count("SELECT COUNT(*) FROM AD WHERE DSN = '" + ad5 + "'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DELLOG WHERE DEL_DSN = '" + ad5 + "' AND TABELLE = 'AD'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TAPI WHERE AD_DSN = '" + ad5 + "'"), 0);
    EXPECT_EQ(stored("AD", "FIRMA", ad2), "Hausverwaltung Schulz");
    EXPECT_EQ(count("SELECT COUNT(*) FROM DELLOG WHERE DEL_DSN = '" + ad2 + "'"), 0);

    // AD 2 and the untouched AD 1 stand unchanged with their stored values; AD 5 is gone, as
    // after a batch delete.
    EXPECT_EQ(rs->RecordCount(), 2);
    std::vector<std::string> left;
    for (rs->MoveFirst(); !rs->EndOfFile(); rs->MoveNext()) {
        left.push_back(text(get(rs, "DSN")));
        EXPECT_EQ(rs->Status(), ado::adRecUnmodified);
    }
    EXPECT_EQ(left, (std::vector<std::string>{key(kAd, 1), ad2}));
    at(rs, ad2);
    EXPECT_EQ(text(get(rs, "FIRMA")), "Hausverwaltung Schulz");
    EXPECT_TRUE(get(rs, "STAMP") == stamp2);
    rs->setFilter(Variant(static_cast<int32_t>(ado::adFilterPendingRecords)));
    EXPECT_EQ(rs->RecordCount(), 0);
    // Saved again, the recordset writes nothing.
    save(rs);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AD WHERE DSN = '" + ad2 + "'"), 1);
}

TEST_F(SaveTest, ARefusedRowRollsBackTheWholeSave) {
    logon("MUELLER");
    RecordsetPtr rs = open("SELECT * FROM AKT WHERE DSN IN ('" + key(kAkt, 1) + "','" + key(kAkt, 5) + "')");
    at(rs, key(kAkt, 1));
    rs->Delete();
    at(rs, key(kAkt, 5));
    set(rs, "Subject", Variant("geändert"));
    rs->AddNew();
    set(rs, "DSN", Variant(key(kAkt, 2)));  // taken: the database refuses the insert
    set(rs, "KENNUNG", Variant("AKT#"));
    const Raised r = raisedBy([&] { save(rs); });
    EXPECT_NE(r.number, 0);
    EXPECT_EQ(r.source, "kxApplication.UpdateRecordset");
    EXPECT_EQ(r.description.rfind("Fehler beim Updatebatch des Recordsets. Grund: Datensatz " + key(kAkt, 2), 0), 0)
        << r.description;

    // The database is as before: the deletion, its log entry, the change are all undone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM AKT WHERE DSN = '" + key(kAkt, 1) + "'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AKTMKM WHERE LINK_DSN = '" + key(kAkt, 1) + "'"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DELLOG"), 0);
    EXPECT_EQ(stored("AKT", "Subject", key(kAkt, 5)), "Exposé an Schulz");
    // The caller's rows are still pending, the new one with the code template it gave.
    rs->setFilter(Variant(static_cast<int32_t>(ado::adFilterPendingRecords)));
    EXPECT_EQ(rs->RecordCount(), 3);
    at(rs, key(kAkt, 2));
    EXPECT_EQ(text(get(rs, "KENNUNG")), "AKT#");
    EXPECT_EQ(rs->Status() & ado::adRecNew, ado::adRecNew);

    // Mended, the same recordset saves as a whole.
    set(rs, "DSN", Variant(key(kAkt, 77)));
    save(rs);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AKT WHERE DSN = '" + key(kAkt, 1) + "'"), 0);
    EXPECT_EQ(stored("AKT", "KENNUNG", key(kAkt, 77)), "AKT      6");
    EXPECT_EQ(stored("AKT", "Subject", key(kAkt, 5)), "geändert");
}

TEST_F(SaveTest, AddressKeysAndPhoneIndex) {
    logon("MUELLER");
    struct Case {
        const char* firma;
        const char* name;
        const char* idxFirma;  // nullptr: Null
        const char* idxName;
        const char* idxName2;
        const char* firmaAfter;
        const char* nameAfter;
    };
    const Case cases[] = {
        {"Fa. Nord GmbH", "A B C", "Nord GmbH", "B C", nullptr, "Fa. Nord GmbH", "A B C"},
        {"FA. Nord GmbH", "A  B", "Nord GmbH", " B", nullptr, "FA. Nord GmbH", "A  B"},
        {"Firma Nord", "A #B", "Nord", "B", nullptr, "Firma Nord", "A B"},
        {"Immobilien Nord", "A", "Nord", "A", nullptr, "Immobilien Nord", "A"},
        {"Immobilien", "A B\r\nC D", "Immobilien", "B", "D", "Immobilien", "A B\r\nC D"},
        {"Bau #Nord", "#", "Nord", nullptr, nullptr, "Bau Nord", nullptr},
        {"  Plain  ", "X", "Plain", "X", nullptr, "  Plain  ", "X"},
    };
    RecordsetPtr rs = open("SELECT * FROM AD WHERE 1=2");
    std::vector<std::string> keys;
    for (size_t i = 0; i < std::size(cases); ++i) {
        rs->AddNew();
        keys.push_back(key(kAd, 100 + static_cast<int>(i)));
        set(rs, "DSN", Variant(keys.back()));
        set(rs, "FIRMA", Variant(cases[i].firma));
        set(rs, "NAME", Variant(cases[i].name));
        set(rs, "TELEFON", Variant("089\t55" + std::to_string(i) + "\tBüro"));
        set(rs, "SUCHNAME", Variant("vom Aufrufer"));
    }
    save(rs);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string& k = keys[i];
        EXPECT_EQ(stored("AD", "IDX_FIRMA", k), c.idxFirma ? c.idxFirma : "") << c.firma;
        EXPECT_EQ(stored("AD", "IDX_NAME", k), c.idxName ? c.idxName : "") << c.name;
        EXPECT_EQ(stored("AD", "IDX_NAME2", k), c.idxName2 ? c.idxName2 : "") << c.name;
        EXPECT_EQ(stored("AD", "FIRMA", k), c.firmaAfter) << c.firma;
        EXPECT_EQ(stored("AD", "NAME", k), c.nameAfter ? c.nameAfter : "") << c.name;
        EXPECT_EQ(count("SELECT COUNT(*) FROM TAPI WHERE AD_DSN = '" + k + "' AND NUMMER = '08955" +
                        std::to_string(i) + "'"),
                  1);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM AD WHERE IDX_NAME IS NULL AND DSN = '" + keys[5] + "'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AD WHERE SUCHNAME IS NOT NULL"), 0);

    // A changed name with the company unchanged: the company key stays, the name key follows, the
    // phone index is rebuilt.
    RecordsetPtr changed = open("SELECT * FROM AD WHERE DSN = '" + key(kAd, 1) + "'");
    set(changed, "NAME", Variant("Frau Erika Becker"));
    set(changed, "TELEFON", Variant("089\t999"));
    save(changed);
    EXPECT_EQ(stored("AD", "IDX_FIRMA", key(kAd, 1)), "Becker GmbH");
    EXPECT_EQ(stored("AD", "IDX_NAME", key(kAd, 1)), "Erika Becker");
    EXPECT_EQ(count("SELECT COUNT(*) FROM TAPI WHERE AD_DSN = '" + key(kAd, 1) + "' AND NUMMER = '089999'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TAPI WHERE AD_DSN = '" + key(kAd, 1) + "' AND NUMMER = '0891234560'"), 0);
}

TEST_F(SaveTest, DetailRowsTakeTheirRightsFromTheStoredMaster) {
    // MEIER reads OBJ 3 only (U2 X, G{1}R) and owns OBJ 2; OBJDET 2 has its own list for MUELLER.
    const std::string note = "'" + key(0xF, 6) + "'";  // a free-text field type
    exec("INSERT INTO OBJDET (DSN, OBJ_DSN, FLDART_DSN, EINGABE, ACL) VALUES ('" + key(kDet, 50) + "','" +
         key(kObj, 3) + "'," + note + ",'a',NULL), ('" + key(kDet, 51) + "','" + key(kObj, 3) + "'," + note +
         ",'b','U" + kMeier + "X'), ('" + key(kDet, 52) + "','" + key(kObj, 2) + "'," + note + ",'c',NULL)");
    logon("MEIER");
    RecordsetPtr rs = open("SELECT * FROM OBJDET WHERE DSN IN ('" + key(kDet, 50) + "','" + key(kDet, 51) + "','" +
                           key(kDet, 52) + "')");
    for (int n : {50, 51, 52}) {
        at(rs, key(kDet, n));
        set(rs, "EINGABE", Variant("neu"));
    }
    // Moving a row to a master the user may only read is refused, whatever the row's own list.
    at(rs, key(kDet, 52));
    set(rs, "OBJ_DSN", Variant(key(kObj, 3)));
    save(rs);
    EXPECT_EQ(stored("OBJDET", "EINGABE", key(kDet, 50)), "a") << "read-only master, no own list";
    EXPECT_EQ(stored("OBJDET", "EINGABE", key(kDet, 51)), "neu") << "own list grants full access";
    EXPECT_EQ(stored("OBJDET", "EINGABE", key(kDet, 52)), "c") << "moved to a read-only master";

    // New rows need the change right on their master, unless the master is not saved yet under a
    // key this process issued (a copy saves its detail values first): a chosen key of no master is
    // refused like a master the user may not change. Deleted ones go with the batch, unlogged.
    const std::string pending = cUtil().NewGUID();
    RecordsetPtr fresh = open("SELECT * FROM OBJDET WHERE 1=2");
    for (const auto& [master, value] : std::vector<std::pair<std::string, std::string>>{
             {key(kObj, 2), "x2"}, {key(kObj, 3), "x3"}, {key(kObj, 0x77), "x119"}, {pending, "xp"}}) {
        fresh->AddNew();
        set(fresh, "OBJ_DSN", Variant(master));
        set(fresh, "FLDART_DSN", Variant(key(0xF, 6)));
        set(fresh, "EINGABE", Variant(value));
    }
    save(fresh);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OBJDET WHERE EINGABE = 'x2'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OBJDET WHERE EINGABE = 'x3'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OBJDET WHERE EINGABE = 'x119'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OBJDET WHERE EINGABE = 'xp'"), 1);
    // A changed row whose master is gone fails the save and names the master.
    exec("UPDATE OBJDET SET OBJ_DSN = '" + key(kObj, 0x78) + "' WHERE EINGABE = 'x2'");
    RecordsetPtr orphan = open("SELECT * FROM OBJDET WHERE EINGABE = 'x2'");
    set(orphan, "EINGABE", Variant("y"));
    try {
        save(orphan);
        ADD_FAILURE() << "saved a row without its master";
    } catch (const AutomationError& e) {
        EXPECT_NE(e.description().find(key(kObj, 0x78)), std::string::npos) << e.description();
    }
    RecordsetPtr gone = open("SELECT * FROM OBJDET WHERE DSN IN ('" + key(kDet, 50) + "','" + key(kDet, 52) + "')");
    for (int n : {50, 52}) {
        at(gone, key(kDet, n));
        gone->Delete();
    }
    save(gone);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OBJDET WHERE DSN = '" + key(kDet, 50) + "'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OBJDET WHERE DSN = '" + key(kDet, 52) + "'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DELLOG"), 0);
}

// A feature link is added, moved or removed only by a user who may change its record; otherwise
// the save is refused as a whole and nothing is written, the same for a record that is missing.
TEST_F(SaveTest, FeatureLinksNeedTheRightToChangeTheirRecord) {
    // AD 3 is MUELLER's alone; MEIER reads OBJ 3 only and may change OBJ 2.
    const std::string feature = key(0xD, 2);
    exec("INSERT INTO ADMKM (DSN, LINK_DSN, MKM_DSN) VALUES ('" + key(0xE, 50) + "', '" + key(kAd, 3) + "', '" +
         feature + "')");
    logon("MEIER");
    auto link = [&](const std::string& table, const std::string& dsn, const std::string& record) {
        RecordsetPtr rs = open("SELECT * FROM " + table + " WHERE 1=2");
        rs->AddNew();
        set(rs, "DSN", Variant(dsn));
        set(rs, "LINK_DSN", Variant(record));
        set(rs, "MKM_DSN", Variant(feature));
        return rs;
    };
    RecordsetPtr hidden = open("SELECT * FROM ADMKM WHERE DSN = '" + key(0xE, 50) + "'");
    hidden->Delete();
    const Raised removed = raisedBy([&] { save(hidden); });
    EXPECT_EQ(removed.number, kSaveRefusal) << removed.description;
    EXPECT_NE(removed.description.find("Merkmale"), std::string::npos) << removed.description;
    EXPECT_EQ(count("SELECT COUNT(*) FROM ADMKM WHERE DSN = '" + key(0xE, 50) + "'"), 1);

    const Raised readOnly = raisedBy([&] { save(link("OBJMKM", key(0xE, 51), key(kObj, 3))); });
    const Raised missing = raisedBy([&] { save(link("OBJMKM", key(0xE, 52), key(kObj, 0x77))); });
    EXPECT_EQ(readOnly.number, kSaveRefusal);
    EXPECT_EQ(missing.number, kSaveRefusal);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OBJMKM WHERE DSN IN ('" + key(0xE, 51) + "', '" + key(0xE, 52) + "')"), 0);
    // A record this process handed the key to and that is not saved yet (a copy links first).
    const std::string pending = cUtil().NewGUID();
    save(link("OBJMKM", key(0xE, 54), pending));
    EXPECT_EQ(stored("OBJMKM", "LINK_DSN", key(0xE, 54)), pending);

    save(link("OBJMKM", key(0xE, 53), key(kObj, 2)));
    EXPECT_EQ(stored("OBJMKM", "LINK_DSN", key(0xE, 53)), key(kObj, 2));
    // Moving it to a record the user may only read is refused.
    RecordsetPtr moved = open("SELECT * FROM OBJMKM WHERE DSN = '" + key(0xE, 53) + "'");
    set(moved, "LINK_DSN", Variant(key(kObj, 3)));
    EXPECT_EQ(raisedBy([&] { save(moved); }).number, kSaveRefusal);
    EXPECT_EQ(stored("OBJMKM", "LINK_DSN", key(0xE, 53)), key(kObj, 2));

    // A link between records (a property on an exchange) takes the same right on its property.
    auto exchange = [&](const std::string& dsn, const std::string& property) {
        RecordsetPtr rs = open("SELECT * FROM BOERSENOBJ WHERE 1=2");
        rs->AddNew();
        set(rs, "DSN", Variant(dsn));
        set(rs, "OBJ_DSN", Variant(property));
        set(rs, "BOERSEN_DSN", Variant(key(0xE, 60)));
        return rs;
    };
    const Raised onReadOnly = raisedBy([&] { save(exchange(key(0xE, 55), key(kObj, 3))); });
    EXPECT_EQ(onReadOnly.number, kSaveRefusal);
    EXPECT_NE(onReadOnly.description.find("Verknüpfungen"), std::string::npos) << onReadOnly.description;
    save(exchange(key(0xE, 56), key(kObj, 2)));
    EXPECT_EQ(count("SELECT COUNT(*) FROM BOERSENOBJ WHERE DSN IN ('" + key(0xE, 55) + "', '" + key(0xE, 56) + "')"),
              1);

    // Reads show the links of readable records only.
    RecordsetPtr read = app->GetRecordset("SELECT DSN FROM ADMKM", Variant::missing());
    for (; !read->EndOfFile(); read->MoveNext()) EXPECT_NE(text(get(read, "DSN")), key(0xE, 50));
}

TEST_F(SaveTest, ArchiveEntriesFollowTheirActivity) {
    logon("MEIER");  // AKT 1 has no list (everyone), AKT 2 is SCHMIDT's alone
    RecordsetPtr rs = open("SELECT * FROM ARCHIV");
    at(rs, key(kArchiv, 1));
    set(rs, "ÄN_BEN_DSN", Variant("x"));
    at(rs, key(kArchiv, 2));
    set(rs, "ÄN_BEN_DSN", Variant("x"));
    save(rs);
    EXPECT_EQ(stored("ARCHIV", "ÄN_BEN_DSN", key(kArchiv, 1)), kMeier);
    EXPECT_EQ(stored("ARCHIV", "ÄN_BEN_DSN", key(kArchiv, 2)), key(kUser, 3));

    // Deleted with its documents and a log entry; moving an entry to a foreign activity is refused.
    RecordsetPtr again = open("SELECT * FROM ARCHIV");
    at(again, key(kArchiv, 1));
    again->Delete();
    save(again);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ARCHIV"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM BLOB WHERE uidLINK_DSN = '" + key(kArchiv, 1) + "'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DELLOG WHERE TABELLE = 'ARCHIV'"), 1);
    // A new entry of a foreign activity and one of an activity that is not there are put back
    // alike; one of an activity this process is about to save is kept.
    const std::string pending = cUtil().NewGUID();
    RecordsetPtr add = open("SELECT * FROM ARCHIV WHERE 1=2");
    for (const Variant& akt : {Variant(key(kAkt, 2)), Variant(key(kAkt, 0x77)), Variant(pending), Variant::null()}) {
        add->AddNew();
        set(add, "AKT_DSN", akt);
    }
    save(add);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ARCHIV"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ARCHIV WHERE AKT_DSN IS NULL"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ARCHIV WHERE AKT_DSN = '" + pending + "'"), 1);
}

TEST_F(SaveTest, UsersKeepTheirProtectedColumnsAndAreNeverDeleted) {
    logon("KXADMIN");
    RecordsetPtr rs = open("SELECT * FROM BEN WHERE Login_Name IN ('MEIER','SCHMIDT')");
    at(rs, key(kUser, 4));
    set(rs, "EMAIL", Variant("neu@demo.example"));
    set(rs, "AUTOTEXT", Variant("fremd"));
    set(rs, "PAßWORT", Variant("klartext"));
    at(rs, key(kUser, 3));
    rs->Delete();
    save(rs);
    EXPECT_EQ(stored("BEN", "EMAIL", kMeier), "neu@demo.example");
    EXPECT_EQ(stored("BEN", "AUTOTEXT", kMeier), "mfg\tMit freundlichen Grüßen~Meier");
    EXPECT_EQ(stored("BEN", "PAßWORT", kMeier), "%HPK)w");
    EXPECT_EQ(count("SELECT COUNT(*) FROM BEN WHERE DSN = '" + key(kUser, 3) + "'"), 1);

    // In password mode the caller's values are saved, but a user is still not deleted.
    RecordsetPtr pw = open("SELECT * FROM BEN WHERE Login_Name = 'MEIER'");
    set(pw, "AUTOTEXT", Variant("eigen"));
    save(pw, Variant(kDbPassword));
    EXPECT_EQ(stored("BEN", "AUTOTEXT", kMeier), "eigen");

    // Not for everyone: a user who is no administrator cannot save users at all.
    logon("MEIER");
    RecordsetPtr own = open("SELECT * FROM BEN WHERE Login_Name = 'MEIER'");
    set(own, "CHEF", Variant(true));
    EXPECT_EQ(raisedBy([&] { save(own); }).number, kSaveRefusal);
}

}  // namespace
}  // namespace kx::connector::test
