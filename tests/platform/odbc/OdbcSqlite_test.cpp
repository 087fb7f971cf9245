// The driver for real, through the unixODBC driver manager and the SQLite ODBC driver, on the CRM
// schema and demo data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "OdbcFixture.h"
#include "platform/db/Driver.h"
#include "platform/db/sqlite/SqliteConnection.h"

namespace kx::db::odbc::test {
namespace {

const ColumnInfo& column(const Cursor& c, std::string_view name) {
    const auto& cols = c.columns();
    auto it = std::find_if(cols.begin(), cols.end(), [&](const ColumnInfo& i) { return i.name == name; });
    if (it == cols.end()) throw std::runtime_error("no column " + std::string(name));
    return *it;
}

int64_t count(Connection& c, const std::string& sql) {
    auto cur = c.query(sql);
    EXPECT_TRUE(cur->next());
    return cur->integer(0);
}

class OdbcCrmTest : public OdbcSqliteTest {
  protected:
    void SetUp() override {
        OdbcSqliteTest::SetUp();
        // Loaded once, in one transaction, then copied for each test.
        static const std::string crm = [this] {
            const std::string file = odbcTestFolder() + "/crm-template.db";
            OdbcLogin l = login();
            l.database = file;
            auto c = OdbcConnection::open(l, options());
            c->beginTransaction();
            loadCrmSchema(*c);
            c->commit();
            return file;
        }();
        std::filesystem::copy_file(crm, databaseFile, std::filesystem::copy_options::overwrite_existing);
    }
};

TEST_F(OdbcCrmTest, ReadsRowsWithTheMetadataWriteBackNeeds) {
    // Keys on the same connection while the result is read, and on a second connection as drivers
    // with one active statement per connection need it.
    for (bool separate : {false, true}) {
        OdbcOptions o = options();
        o.separateMetadataConnection = separate;
        auto c = OdbcConnection::open(login(), o);
        EXPECT_EQ(c->dbmsName(), "SQLite");
        auto cur = c->query(
            "SELECT v.DSN, v.Aktiv, v.Notiz, v.ANGELEGT, v.ÄN_BEN_DSN, a.NAME, a.STRAßE FROM VERTRÄGE v "
            "JOIN AD a ON a.DSN = v.AD_Nehmer_DSN");
        ASSERT_EQ(cur->columns().size(), 7u);

        struct Expected {
            const char* name;
            const char* table;
            int adoType;
            int64_t size;
            bool key, nullable, isLong;
        };
        const Expected expected[] = {
            {"DSN", "VERTRÄGE", adotype::kVarChar, 38, true, false, false},
            {"Aktiv", "VERTRÄGE", adotype::kBoolean, 2, false, true, false},
            {"Notiz", "VERTRÄGE", adotype::kLongVarChar, 2147483647, false, true, true},
            {"ANGELEGT", "VERTRÄGE", adotype::kDBTimeStamp, 16, false, true, false},
            {"ÄN_BEN_DSN", "VERTRÄGE", adotype::kVarChar, 38, false, true, false},
            {"NAME", "AD", adotype::kVarChar, 100, false, true, false},
            {"STRAßE", "AD", adotype::kVarChar, 254, false, true, false},
        };
        for (const Expected& e : expected) {
            SCOPED_TRACE(std::string(e.name) + (separate ? " (separate)" : ""));
            const ColumnInfo& i = column(*cur, e.name);
            EXPECT_EQ(i.baseTable, e.table);
            EXPECT_EQ(i.baseColumn, e.name);
            EXPECT_EQ(i.adoType, e.adoType);
            EXPECT_EQ(i.definedSize, e.size);
            EXPECT_EQ(i.isKey, e.key);
            EXPECT_EQ(i.nullable, e.nullable);
            EXPECT_EQ(i.isLong, e.isLong);
        }
        ASSERT_TRUE(cur->next());
        EXPECT_EQ(cur->text(0), "{DE000000-000A-4000-8000-000000000001}");
        EXPECT_EQ(cur->type(1), Value::Type::Integer);
        EXPECT_EQ(cur->integer(1), 1);
        EXPECT_TRUE(cur->isNull(2));
        EXPECT_EQ(cur->text(3), "2024-01-15 09:00:00");
        EXPECT_EQ(cur->text(5), "Frau Eva Schulz");
        EXPECT_EQ(cur->text(6), "Lindenweg 5");
        EXPECT_FALSE(cur->next());
        EXPECT_FALSE(cur->next());
    }
}

TEST_F(OdbcCrmTest, EmptyResultKeepsItsShapeAndNoResultHasNoColumns) {
    auto c = open();
    auto shape = c->query("SELECT DSN, NAME FROM AD WHERE 1 = 0");
    EXPECT_EQ(shape->columns().size(), 2u);
    EXPECT_FALSE(shape->next());
    auto none = c->query("UPDATE AD SET Notiz = Notiz WHERE 1 = 0");
    EXPECT_TRUE(none->columns().empty());
    EXPECT_FALSE(none->next());
}

TEST_F(OdbcCrmTest, BatchWritesReportTheRowsTheyChanged) {
    auto c = open();
    auto insert = c->prepare(
        "INSERT INTO DEV (DSN, KÜRZEL, Bezeichnung, ENTSPRECHEN, ANGELEGT) VALUES (?, ?, ?, ?, ?)");
    const Value rows[][5] = {
        {Value::text("{K1}"), Value::text("GBP"), Value::text("Pfund"), Value(0.86),
         Value::text("2024-02-01 10:00:00")},
        {Value::text("{K2}"), Value::text("DKK"), Value::text("Dänische Krone"), Value(7), Value::null()},
        {Value::text("{K3}"), Value::text("SEK"), Value::null(), Value(11.5), Value::null()},
    };
    for (const auto& row : rows) EXPECT_EQ(insert->execute(row), 1);

    const Value rate[] = {Value(1.0), Value::text("DKK"), Value::text("SEK")};
    EXPECT_EQ(c->execute("UPDATE DEV SET ENTSPRECHEN = ? WHERE KÜRZEL IN (?, ?)", rate), 2);
    const Value gone[] = {Value::text("{K3}")};
    EXPECT_EQ(c->execute("DELETE FROM DEV WHERE DSN = ?", gone), 1);
    EXPECT_EQ(c->execute("DELETE FROM DEV WHERE DSN = ?", gone), 0);

    auto cur = c->query(
        "SELECT Bezeichnung, ENTSPRECHEN, ANGELEGT FROM DEV WHERE DSN IN ('{K1}', '{K2}') ORDER BY DSN");
    ASSERT_TRUE(cur->next());
    EXPECT_EQ(cur->text(0), "Pfund");
    EXPECT_DOUBLE_EQ(cur->real(1), 0.86);
    EXPECT_EQ(cur->text(2), "2024-02-01 10:00:00");
    ASSERT_TRUE(cur->next());
    EXPECT_EQ(cur->text(0), "Dänische Krone");
    EXPECT_DOUBLE_EQ(cur->real(1), 1.0);
    EXPECT_TRUE(cur->isNull(2));
    EXPECT_FALSE(cur->next());
}

TEST_F(OdbcCrmTest, LongValuesTravelInPieces) {
    auto c = open();
    std::string blob(1 << 20, '\0');
    for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    std::string notes;
    while (notes.size() < 600000) notes += "Grundstück Größe ÄÖÜ äöü ß € 😀 ";
    const Value document[] = {Value::text("{B1}"), Value::blob(blob)};
    EXPECT_EQ(c->execute("INSERT INTO BLOB (DSN, Blob) VALUES (?, ?)", document), 1);
    const Value address[] = {Value::text(notes)};
    EXPECT_EQ(
        c->execute("UPDATE AD SET Notiz = ? WHERE DSN = '{DE000000-0004-4000-8000-000000000001}'", address),
        1);

    auto b = c->query("SELECT Blob FROM BLOB WHERE DSN = '{B1}'");
    EXPECT_EQ(b->columns()[0].adoType, adotype::kLongVarBinary);
    ASSERT_TRUE(b->next());
    EXPECT_EQ(b->type(0), Value::Type::Blob);
    EXPECT_TRUE(b->text(0) == blob) << "blob of " << b->text(0).size() << " bytes differs";
    auto t = c->query("SELECT Notiz FROM AD WHERE DSN = '{DE000000-0004-4000-8000-000000000001}'");
    ASSERT_TRUE(t->next());
    EXPECT_TRUE(t->text(0) == notes) << "text of " << t->text(0).size() << " bytes differs";
}

TEST_F(OdbcCrmTest, TransactionsCommitRollBackAndNest) {
    auto c = open();
    auto other = open();
    c->beginTransaction(IsolationLevel::ReadCommitted);
    c->execute("DELETE FROM DEV WHERE KÜRZEL = 'USD'");
    c->beginTransaction();
    c->execute("DELETE FROM DEV WHERE KÜRZEL = 'CHF'");
    EXPECT_EQ(c->transactionDepth(), 2);
    c->rollback();  // the inner deletion only
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM DEV"), 2);
    c->commit();
    EXPECT_EQ(c->transactionDepth(), 0);
    EXPECT_EQ(count(*other, "SELECT COUNT(*) FROM DEV"), 2);

    c->beginTransaction(IsolationLevel::Serializable);
    c->execute("DELETE FROM DEV");
    c->rollback();
    EXPECT_EQ(count(*other, "SELECT COUNT(*) FROM DEV"), 2);
    EXPECT_THROW(c->commit(), DbError);

    // Closing with a transaction open rolls it back.
    c->beginTransaction();
    c->execute("DELETE FROM DEV");
    c->close();
    EXPECT_FALSE(c->isOpen());
    EXPECT_EQ(count(*other, "SELECT COUNT(*) FROM DEV"), 2);
    EXPECT_THROW(c->execute("SELECT 1"), DbError);
}

TEST_F(OdbcCrmTest, KeyColumnsAndUnknownTables) {
    auto c = open();
    EXPECT_EQ(c->primaryKeyColumns("VERTRÄGE"), std::vector<std::string>{"DSN"});
    EXPECT_EQ(c->primaryKeyColumns("[AD]"), std::vector<std::string>{"DSN"});
    c->execute("CREATE TABLE NOKEY (A int)");
    c->execute("CREATE TABLE TWOKEYS (B int, A int, PRIMARY KEY (A, B))");
    EXPECT_TRUE(c->primaryKeyColumns("NOKEY").empty());
    // The SQLite ODBC driver numbers key columns in table order (KEY_SEQ), so only the set is checked.
    std::vector<std::string> two = c->primaryKeyColumns("TWOKEYS");
    std::sort(two.begin(), two.end());
    EXPECT_EQ(two, (std::vector<std::string>{"A", "B"}));
    for (const char* table : {"NO_SUCH_TABLE", "NOKE_"}) {
        try {
            c->primaryKeyColumns(table);
            ADD_FAILURE() << table;
        } catch (const DbError& e) {
            EXPECT_EQ(e.number(), hresult::kUnknownTable) << table;
        }
    }
}

TEST_F(OdbcCrmTest, CommandTimeOutCancelsALongQuery) {
    // The SQLite ODBC driver accepts SQL_ATTR_QUERY_TIMEOUT but does not keep it: the watcher
    // cancels the statement instead.
    auto c = open();
    c->setCommandTimeout(1);
    try {
        c->query(
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT COUNT(*) FROM n WHERE x "
            "< "
            "1000000000000");
        FAIL() << "the query was not cancelled";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), hresult::kTimeout);
    }
    // The connection stays usable, with the time-out still in force for quick commands.
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM DEV"), 3);
    EXPECT_EQ(c->execute("UPDATE DEV SET Bezeichnung = Bezeichnung"), 3);
}

TEST_F(OdbcCrmTest, CommandTimeOutRunsOnWhileRowsAreRead) {
    // The first row comes at once, the second never (StepAPI makes the SQLite ODBC driver hand out
    // rows as they are found).
    OdbcOptions stepping = options();
    stepping.settings.attributes = "StepAPI=1";
    stepping.commandTimeout = 1;
    // The SQLite ODBC driver does not read braced values: a password with ";" would hide StepAPI.
    OdbcLogin plain = login();
    plain.password = "plain";
    auto reader = OdbcConnection::open(plain, stepping);
    auto cur = reader->query(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x FROM n WHERE x = 1 OR x < "
        "0");
    ASSERT_TRUE(cur->next());
    EXPECT_EQ(cur->integer(0), 1);
    try {
        cur->next();
        FAIL() << "the read was not cancelled";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), hresult::kTimeout);
    }
    EXPECT_FALSE(cur->next());
}

TEST_F(OdbcCrmTest, ObserverSeesTheTextUnchanged) {
    auto c = open();
    std::vector<std::string> seen;
    c->setObserver([&](std::string_view sent, std::string_view rewritten) {
        EXPECT_EQ(sent, rewritten);
        seen.emplace_back(sent);
    });
    c->query("SELECT [KÜRZEL] FROM DEV");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "SELECT [KÜRZEL] FROM DEV");
}

}  // namespace
}  // namespace kx::db::odbc::test

namespace kx::db::odbc::test {
namespace {

// Text travels to a driver without wide functions as UTF-8, which the SQLite driver keeps: a
// database whose path holds umlauts opens, and what statements wrote (the schema's names with
// umlauts, values beyond Latin-1 and beyond U+FFFF) reads back unchanged through the embedded
// driver, which opens the file as SQLite itself does.
TEST_F(OdbcCrmTest, TextReachesADriverWithoutWideFunctionsAsUtf8) {
    ASSERT_NE(databaseFile.find("ä"), std::string::npos) << databaseFile;
    {
        auto c = open();
        EXPECT_EQ(c->execute("UPDATE AD SET FIRMA = 'Grünwald & Söhne € 😀' WHERE KENNUNG = 'AD       4'"), 1);
        auto cur = c->query("SELECT FIRMA FROM AD WHERE KENNUNG = 'AD       4'");
        ASSERT_TRUE(cur->next());
        EXPECT_EQ(cur->text(0), "Grünwald & Söhne € 😀");
    }
    sqlite::SqliteOptions plain;
    auto embedded = sqlite::SqliteConnection::open(databaseFile, plain);
    auto cur = embedded->query("SELECT FIRMA FROM AD WHERE KENNUNG = 'AD       4'");
    ASSERT_TRUE(cur->next());
    EXPECT_EQ(cur->text(0), "Grünwald & Söhne € 😀");
    EXPECT_EQ(count(*embedded, "SELECT COUNT(*) FROM VERTRÄGE WHERE ÄN_BEN_DSN IS NOT NULL"), 1);
}

// The system's connection string reaches ODBC when its data source names no local path; the
// driver comes from the setting, the command text reaches the server as written.
TEST_F(OdbcCrmTest, ProviderMappingSendsServersToOdbc) {
    setenv("KX_ODBC_DRIVER", kSqliteDriver, 1);
    auto c = openConnection("provider=sqloledb;data source=kx-test-server;Initial Catalog=" + databaseFile +
                            ";user id=tester;password=pw");
    unsetenv("KX_ODBC_DRIVER");
    auto* odbc = dynamic_cast<OdbcConnection*>(c.get());
    ASSERT_NE(odbc, nullptr);
    EXPECT_EQ(odbc->dbmsName(), "SQLite");
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM DEV"), 3);
    std::string sent;
    c->setObserver([&](std::string_view s, std::string_view) { sent = s; });
    // SQL Server's TOP is no SQLite: no rewrite makes it one.
    EXPECT_THROW(c->query("SELECT TOP 1 DSN FROM AD"), DbError);
    EXPECT_EQ(sent, "SELECT TOP 1 DSN FROM AD");
}

}  // namespace
}  // namespace kx::db::odbc::test
