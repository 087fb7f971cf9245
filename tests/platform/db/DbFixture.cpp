#include "DbFixture.h"

#include <cstdlib>

#include "platform/db/DbError.h"
#include "platform/db/sqlite/SqliteDatabase.h"

namespace kx::db::test {

const char* const kTestSchema = R"sql(
CREATE TABLE AD (
  DSN uniqueidentifier NOT NULL PRIMARY KEY COLLATE CI_AS,
  NAME varchar(50) COLLATE CI_AS,
  FIRMA nvarchar(80) COLLATE CI_AS,
  KUERZEL char(4) COLLATE CI_AS,
  NOTIZ text COLLATE CI_AS,
  MEMO ntext COLLATE CI_AS,
  ANZAHL int,
  KLEIN smallint,
  WINZIG tinyint,
  AKTIV bit,
  BETRAG money,
  WERT float,
  ANGELEGT datetime,
  BILD image,
  ROH binary(4),
  TS timestamp
);
CREATE TABLE VERTRÄGE (
  DSN uniqueidentifier NOT NULL PRIMARY KEY COLLATE CI_AS,
  AD_DSN uniqueidentifier COLLATE CI_AS,
  WÄHRUNG varchar(10) COLLATE CI_AS,
  ÄN_BEN_DSN uniqueidentifier COLLATE CI_AS
);
CREATE TABLE AKT (DSN uniqueidentifier NOT NULL PRIMARY KEY COLLATE CI_AS, AD_DSN uniqueidentifier COLLATE CI_AS,
                  AD_B_DSN uniqueidentifier COLLATE CI_AS, BETREFF varchar(100) COLLATE CI_AS);
CREATE TABLE AKTDET (DSN uniqueidentifier NOT NULL PRIMARY KEY COLLATE CI_AS, AKT_DSN uniqueidentifier COLLATE CI_AS,
                     LINK_DSN uniqueidentifier COLLATE CI_AS);
CREATE TABLE DELLOG (DSN uniqueidentifier COLLATE CI_AS, TABELLE varchar(50) COLLATE CI_AS, ZEIT datetime);
CREATE TABLE STD (DSN uniqueidentifier NOT NULL PRIMARY KEY COLLATE CI_AS, WÄHRUNG varchar(10) COLLATE CI_AS);

INSERT INTO AD (DSN, NAME, FIRMA, KUERZEL, ANZAHL, AKTIV, BETRAG, WERT, ANGELEGT) VALUES
  ('{00000000-0000-0000-0000-000000000001}', 'Müller', 'Äpfel GmbH', 'MÜ', 3, 1, 12.5, 0.25, '2008-12-18 14:05:09'),
  ('{00000000-0000-0000-0000-000000000002}', 'meier ', 'Birnen AG', 'ME', 7, 0, NULL, NULL, '2009-01-02 00:00:00'),
  ('{00000000-0000-0000-0000-000000000003}', 'Zander', NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO VERTRÄGE VALUES ('{00000000-0000-0000-0000-0000000000A1}', '{00000000-0000-0000-0000-000000000001}', 'EUR', NULL);
INSERT INTO AKT VALUES
  ('{00000000-0000-0000-0000-0000000000B1}', '{00000000-0000-0000-0000-000000000001}', NULL, 'Anruf'),
  ('{00000000-0000-0000-0000-0000000000B2}', '{00000000-0000-0000-0000-000000000002}', '{00000000-0000-0000-0000-000000000001}', 'Brief'),
  ('{00000000-0000-0000-0000-0000000000B3}', '{00000000-0000-0000-0000-000000000002}', NULL, 'Besuch');
INSERT INTO AKTDET VALUES ('{00000000-0000-0000-0000-0000000000C1}', '{00000000-0000-0000-0000-0000000000B3}', '{00000000-0000-0000-0000-000000000001}');
INSERT INTO STD VALUES ('{00000000-0000-0000-0000-0000000000D1}', 'EUR');

CREATE TABLE KX_PROCEDURES (NAME TEXT PRIMARY KEY COLLATE NOCASE, PARAMS TEXT NOT NULL, BODY TEXT NOT NULL);
INSERT INTO KX_PROCEDURES (NAME, PARAMS, BODY) VALUES
  ('InsertDellog', 'DSN, TABELLE, ZEIT',
   'INSERT INTO DELLOG (DSN, TABELLE, ZEIT) VALUES (@DSN, @TABELLE, @ZEIT)'),
  ('DeleteAKT', 'AKT_DSN',
   'DELETE FROM AKTDET WHERE AKT_DSN = @AKT_DSN; DELETE FROM AKT WHERE DSN = @AKT_DSN'),
  ('ListAD', 'NAME', 'SELECT NAME FROM AD WHERE NAME LIKE @NAME ORDER BY NAME'),
  ('Failing', 'X', 'INSERT INTO DELLOG (TABELLE) VALUES (@X); INSERT INTO NOSUCHTABLE VALUES (1)');
)sql";

void DbFixture::SetUp() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kxdbXXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    sqlite::SqliteDatabase::create((dir_ / "crm.db").string(), {kTestSchema});
    con_ = open();
}

void DbFixture::TearDown() {
    con_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string DbFixture::connectionString(const std::string& catalog) const {
    return "provider=sqloledb;data source=" + dir_.string() + ";Initial Catalog=" + catalog +
           ";user id=sa;password=geheim";
}

std::unique_ptr<Connection> DbFixture::open(const std::string& catalog) const {
    return openConnection(connectionString(catalog));
}

void DbFixture::createCatalog(const std::string& name, const std::string& script) const {
    sqlite::SqliteDatabase::create((dir_ / (name + ".db")).string(), {script});
}

std::vector<std::string> DbFixture::rows(Connection& con, const std::string& sql) {
    std::vector<std::string> out;
    auto cur = con.query(sql);
    const int n = static_cast<int>(cur->columns().size());
    while (cur->next()) {
        std::string line;
        for (int i = 0; i < n; ++i) {
            if (i) line += "|";
            line += toDisplayText(cur->value(i));
        }
        out.push_back(line);
    }
    return out;
}

void DbFixture::expectAnswer(Connection& con, const std::string& sql, const std::vector<std::string>& expected,
                             int32_t error, const char* message) {
    if (error == 0) {
        try {
            EXPECT_EQ(rows(con, sql), expected) << sql;
        } catch (const DbError& e) {
            ADD_FAILURE() << sql << " failed: " << e.description();
        }
        return;
    }
    try {
        rows(con, sql);
        ADD_FAILURE() << sql << " ran without error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), error) << sql << ": " << e.description();
        if (message) {
            EXPECT_EQ(e.description(), message) << sql;
        }
    }
}

void DbFixture::expectAnswers(const std::vector<ServerCase>& cases) const {
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.server);
        auto con = open();
        expectAnswer(*con, c.sql, c.rows, c.error, c.message);
    }
}

}  // namespace kx::db::test
