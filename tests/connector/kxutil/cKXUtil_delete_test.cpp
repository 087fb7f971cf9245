// Record deletion with its dependants and the delete log, on a database made from schema/.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connector/data/cKXUtil.h"
#include "platform/base/AutomationError.h"
#include "platform/errorkit/ErrorKit.h"
#include "platform/text/Strings.h"
#include "support/CrmDatabase.h"

namespace kx::connector {
namespace {

using namespace kx::automation;

const std::string kUser = "{DE000000-0002-4000-8000-000000000001}";

class RecordDeletion : public test::CrmDatabase {
  protected:
    int count(const std::string& table, const std::string& where) {
        return static_cast<int>(scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where).toLong());
    }
    void insert(const std::string& table, const std::string& columns, const std::string& values) {
        exec("INSERT INTO " + table + " (" + columns + ") VALUES (" + values + ")");
    }
    bool remove(const std::string& table, const std::string& key, bool log = true) {
        return util_->RecordDelete(connect(), key, table, log, kUser);
    }
    int logEntries(const std::string& key) { return count("DELLOG", "DEL_DSN = '" + key + "'"); }

    Ptr<cKXUtil> util_ = make<cKXUtil>();
};

TEST_F(RecordDeletion, AddressTakesFeaturesAndPhoneIndexAndIsLogged) {
    for (const char* ad : {"{A1}", "{A2}"}) {
        const std::string k = std::string("'") + ad + "'";
        insert("AD", "DSN", k);
        insert("ADMKM", "DSN, LINK_DSN", "'M" + std::string(ad) + "', " + k);
        insert("TAPI", "AD_DSN, NUMMER", k + ", '0301234'");
    }
    EXPECT_FALSE(remove("AD", "{A1}"));
    EXPECT_EQ(count("AD", "DSN = '{A1}'"), 0);
    EXPECT_EQ(count("ADMKM", "LINK_DSN = '{A1}'"), 0);
    EXPECT_EQ(count("TAPI", "AD_DSN = '{A1}'"), 0);
    EXPECT_EQ(
        count("AD", "DSN = '{A2}'") + count("ADMKM", "LINK_DSN = '{A2}'") + count("TAPI", "AD_DSN = '{A2}'"),
        3);
    EXPECT_EQ(count("DELLOG", "DEL_DSN = '{A1}' AND TABELLE = 'AD' AND BEN_DSN = '" + kUser +
                                  "' AND DATUM IS NOT NULL AND DSN LIKE '{%}'"),
              1);
}

TEST_F(RecordDeletion, ActivityRunsItsCleanUpBeforeTheRow) {
    insert("AKT", "DSN", "'{K1}'");
    insert("AKTMKM", "DSN, LINK_DSN", "'{M1}', '{K1}'");
    insert("AKTDET", "DSN, AKT_DSN", "'{D1}', '{K1}'");
    insert("ARCHIV", "DSN, AKT_DSN", "'{R1}', '{K1}'");
    insert("BLOB", "DSN, strLinkTable, uidLINK_DSN", "'{B1}', 'AKT', '{K1}'");
    insert("BLOB", "DSN, strLinkTable, uidLINK_DSN", "'{B2}', 'Archiv', '{R1}'");
    EXPECT_FALSE(remove("AKT", "{K1}", false));
    EXPECT_EQ(count("AKT", "DSN = '{K1}'") + count("AKTMKM", "DSN = '{M1}'") +
                  count("AKTDET", "DSN = '{D1}'") + count("ARCHIV", "DSN = '{R1}'") +
                  count("BLOB", "DSN IN ('{B1}', '{B2}')"),
              0);
    EXPECT_EQ(logEntries("{K1}"), 0);
}

TEST_F(RecordDeletion, PropertyObjectAndExchangeLinks) {
    insert("OBJ", "DSN", "'{O1}'");
    insert("OBJMKM", "DSN, LINK_DSN", "'{M1}', '{O1}'");
    insert("OBJDET", "DSN, OBJ_DSN", "'{D1}', '{O1}'");
    insert("BOERSEN", "DSN", "'{X1}'");
    insert("BOERSENOBJ", "DSN, obj_dsn, boersen_dsn", "'{L1}', '{O1}', '{X2}'");
    insert("BOERSENOBJ", "DSN, obj_dsn, boersen_dsn", "'{L2}', '{O2}', '{X1}'");
    insert("BOERSENOBJ", "DSN, obj_dsn, boersen_dsn", "'{L3}', '{O3}', '{X3}'");
    remove("OBJ", "{O1}");
    EXPECT_EQ(
        count("OBJ", "DSN = '{O1}'") + count("OBJMKM", "DSN = '{M1}'") + count("OBJDET", "DSN = '{D1}'"), 0);
    EXPECT_EQ(count("BOERSENOBJ", "DSN = '{L1}'"), 0);
    remove("BOERSEN", "{X1}");
    EXPECT_EQ(count("BOERSENOBJ", "DSN = '{L2}'"), 0);
    EXPECT_EQ(count("BOERSENOBJ", "DSN = '{L3}'"), 1);
}

TEST_F(RecordDeletion, FieldTypesMasksAndPlainTables) {
    insert("FLDART", "DSN", "'{F1}'");
    insert("FLDARTOP", "DSN, FLDART_DSN", "'{P1}', '{F1}'");
    insert("EMSK", "DSN", "'{E1}'");
    insert("EMSKDET", "DSN, EMSK_DSN", "'{Q1}', '{E1}'");
    remove("FLDART", "{F1}");
    remove("EMSK", "{E1}");
    EXPECT_EQ(count("FLDARTOP", "DSN = '{P1}'") + count("EMSKDET", "DSN = '{Q1}'"), 0);
    const int users = count("BEN", "1=1");
    remove("BEN", kUser);
    EXPECT_EQ(count("BEN", "1=1"), users - 1);
    EXPECT_EQ(logEntries(kUser), 1);
}

// The database takes a table's name in any letter case, and so does every rule of the cascade:
// a record named in small or mixed letters loses all its dependants, and the log records the
// table as the schema names it. IDA and STD stay unlogged in any spelling.
TEST_F(RecordDeletion, RulesFollowTheTableNameInAnyLetterCase) {
    // "@" in the statements stands for a number of its own for each spelling.
    struct Family {
        std::vector<std::string> spellings;  // as a caller may name the table
        std::string logged;                  // the table the delete log records ("" for no entry)
        std::vector<std::string> dependants;  // statements that make the dependants of record {R@}
        std::string left;                     // the count of what is left of them afterwards
    };
    const std::vector<Family> families = {
        {{"akt", "Akt"},
         "AKT",
         {"INSERT INTO AKTMKM (DSN, LINK_DSN) VALUES ('{M@}', '{R@}')",
          "INSERT INTO AKTDET (DSN, AKT_DSN) VALUES ('{D@}', '{R@}')",
          "INSERT INTO ARCHIV (DSN, AKT_DSN) VALUES ('{E@}', '{R@}')",
          "INSERT INTO BLOB (DSN, strLinkTable, uidLINK_DSN) VALUES ('{B@}', 'AKT', '{R@}')",
          "INSERT INTO BLOB (DSN, strLinkTable, uidLINK_DSN) VALUES ('{C@}', 'Archiv', '{E@}')"},
         "(SELECT COUNT(*) FROM AKTMKM WHERE DSN = '{M@}') + (SELECT COUNT(*) FROM AKTDET WHERE DSN = '{D@}') + "
         "(SELECT COUNT(*) FROM ARCHIV WHERE DSN = '{E@}') + (SELECT COUNT(*) FROM BLOB WHERE DSN IN ('{B@}', '{C@}'))"},
        {{"ad", "Ad"},
         "AD",
         {"INSERT INTO ADMKM (DSN, LINK_DSN) VALUES ('{M@}', '{R@}')",
          "INSERT INTO TAPI (AD_DSN, NUMMER) VALUES ('{R@}', '0301234@')",
          "INSERT INTO TAPI (AD_DSN, NUMMER) VALUES ('{R@}', 'info@example.org')"},
         // The phone look-up of the number finds nothing any more.
         "(SELECT COUNT(*) FROM ADMKM WHERE DSN = '{M@}') + (SELECT COUNT(*) FROM TAPI WHERE NUMMER = '0301234@') + "
         "(SELECT COUNT(*) FROM TAPI WHERE AD_DSN = '{R@}')"},
        {{"obj", "oBj"},
         "OBJ",
         {"INSERT INTO OBJMKM (DSN, LINK_DSN) VALUES ('{M@}', '{R@}')",
          "INSERT INTO OBJDET (DSN, OBJ_DSN) VALUES ('{D@}', '{R@}')",
          "INSERT INTO BOERSENOBJ (DSN, obj_dsn, boersen_dsn) VALUES ('{L@}', '{R@}', '{X@}')"},
         "(SELECT COUNT(*) FROM OBJMKM WHERE DSN = '{M@}') + (SELECT COUNT(*) FROM OBJDET WHERE DSN = '{D@}') + "
         "(SELECT COUNT(*) FROM BOERSENOBJ WHERE DSN = '{L@}')"},
        {{"archiv", "Archiv"},
         "ARCHIV",
         {"INSERT INTO BLOB (DSN, strLinkTable, uidLINK_DSN) VALUES ('{B@}', 'Archiv', '{R@}')"},
         "(SELECT COUNT(*) FROM BLOB WHERE DSN = '{B@}')"},
        {{"Verträge", "verträge"},
         "VERTRÄGE",
         {"INSERT INTO VERTRÄGEMKM (DSN, LINK_DSN) VALUES ('{M@}', '{R@}')",
          "INSERT INTO VERTRÄGEDET (DSN, VERTRÄGE_DSN) VALUES ('{D@}', '{R@}')"},
         "(SELECT COUNT(*) FROM VERTRÄGEMKM WHERE DSN = '{M@}') + (SELECT COUNT(*) FROM VERTRÄGEDET WHERE DSN = '{D@}')"},
        {{"boersen"},
         "BOERSEN",
         {"INSERT INTO BOERSENOBJ (DSN, obj_dsn, boersen_dsn) VALUES ('{L@}', '{O@}', '{R@}')"},
         "(SELECT COUNT(*) FROM BOERSENOBJ WHERE DSN = '{L@}')"},
        {{"FldArt"},
         "FLDART",
         {"INSERT INTO FLDARTOP (DSN, FLDART_DSN) VALUES ('{P@}', '{R@}')"},
         "(SELECT COUNT(*) FROM FLDARTOP WHERE DSN = '{P@}')"},
        {{"emsk"},
         "EMSK",
         {"INSERT INTO EMSKDET (DSN, EMSK_DSN) VALUES ('{Q@}', '{R@}')"},
         "(SELECT COUNT(*) FROM EMSKDET WHERE DSN = '{Q@}')"},
        {{"IDA", "ida", "Ida"},
         "",
         {"INSERT INTO IDAMKM (DSN, LINK_DSN) VALUES ('{M@}', '{R@}')"},
         "(SELECT COUNT(*) FROM IDAMKM WHERE DSN = '{M@}')"},
        {{"STD", "std", "Std"}, "", {}, "0"},
    };
    int n = 0;
    for (const Family& f : families)
        for (const std::string& table : f.spellings) {
            SCOPED_TRACE(table);
            const std::string number = std::to_string(++n);
            auto numbered = [&](const std::string& sql) { return text::replace(sql, "@", number); };
            const std::string key = numbered("{R@}");
            insert(text::uCase(table), "DSN", "'" + key + "'");
            for (const std::string& sql : f.dependants) exec(numbered(sql));
            EXPECT_FALSE(remove(table, key));
            EXPECT_EQ(count(text::uCase(table), "DSN = '" + key + "'"), 0);
            EXPECT_EQ(scalar("SELECT " + numbered(f.left)).toLong(), 0);
            EXPECT_EQ(logEntries(key), f.logged.empty() ? 0 : 1);
            if (!f.logged.empty()) {
                EXPECT_EQ(count("DELLOG", "DEL_DSN = '" + key + "' AND TABELLE = '" + f.logged + "'"), 1);
            }
        }
}

// The archive entry's documents go first, on their own: a failing row delete afterwards leaves
// them deleted and the log entry written, and is raised.
TEST_F(RecordDeletion, ArchiveDocumentsGoFirstAndFailuresAreRaised) {
    insert("BLOB", "DSN, strLinkTable, uidLINK_DSN", "'{B1}', 'Archiv', '{R1}'");
    insert("BLOB", "DSN, strLinkTable, uidLINK_DSN", "'{B2}', 'AKT', '{R1}'");
    exec("DROP TABLE ARCHIV");
    EXPECT_THROW(remove("ARCHIV", "{R1}"), AutomationError);
    EXPECT_EQ(count("BLOB", "DSN = '{B1}'"), 0);
    EXPECT_EQ(count("BLOB", "DSN = '{B2}'"), 1);
    EXPECT_EQ(logEntries("{R1}"), 1);

    const std::string bad = "provider=sqloledb;data source=" + (dir_ / "none" / "x.db").string();
    EXPECT_THROW(util_->RecordDelete(bad, "{A1}", "AD", true, kUser), AutomationError);
}

TEST_F(RecordDeletion, TableNameAndKeyCannotWidenTheDelete) {
    insert("AD", "DSN", "'{A1}'");
    const int before = count("AD", "1=1");
    for (const std::string table : {"AD Where 1=1 --", "AD;", "", "[AD]", "AD/**/"}) {
        SCOPED_TRACE(table);
        try {
            remove(table, "{A1}");
            ADD_FAILURE() << "accepted";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), 5);
        }
    }
    EXPECT_EQ(logEntries("{A1}"), 0);
    remove("AD", "x' OR '1'='1");
    EXPECT_EQ(count("AD", "1=1"), before);
    // Umlauts belong to table names.
    insert("VERTRÄGE", "DSN", "'{V1}'");
    remove("VERTRÄGE", "{V1}");
    EXPECT_EQ(count("VERTRÄGE", "DSN = '{V1}'"), 0);
}

TEST(RecordRules, FeatureAndDetailTablesAndCleanUpLines) {
    auto util = make<cKXUtil>();
    struct Case {
        const char* table;
        bool features, details;
    };
    const std::vector<Case> cases = {
        {"AD", true, false},      {"ida", true, false},     {"Obj", true, true},   {"AKT", true, true},
        {"verträge", true, true}, {"PROJEKTE", true, true}, {"AKTEN", true, true}, {"DETAILS", true, true},
        {"ANF", true, true},      {"BEN", false, false},    {"", false, false},    {"ADMKM", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(util->IsMerkmal(c.table), c.features) << c.table;
        EXPECT_EQ(util->HasDetails(Variant(c.table)), c.details) << c.table;
    }
    EXPECT_FALSE(util->HasDetails(Variant::null()));
    {
        errorkit::ScriptedPolicy kit;
        errorkit::ScopedPolicy scope(kit);
        EXPECT_FALSE(util->HasDetails(Variant(util)));
        ASSERT_EQ(kit.reports().size(), 1u);
        EXPECT_EQ(kit.reports()[0].label, "Function HasDetails");
        EXPECT_EQ(kit.reports()[0].source, "cMorvel");
    }

    std::string sql = "x\r\n";
    util->DelLinks(sql, "ADMKM", "LINK_DSN", "{A'1}");
    util->DelLinks(sql, "TAPI", "AD_DSN", "");
    EXPECT_EQ(sql,
              "x\r\nDELETE FROM ADMKM Where LINK_DSN = '{A''1}'\r\nDELETE FROM TAPI Where AD_DSN = Null\r\n");
}

}  // namespace
}  // namespace kx::connector
