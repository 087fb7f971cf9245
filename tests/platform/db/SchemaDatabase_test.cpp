// The CRM database made from schema/ by the embedded driver: the scripts run, row versions are
// stamped, and the procedures answer calls written as plain text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DbFixture.h"
#include "platform/db/sqlite/SqliteDatabase.h"

namespace kx::db::test {
namespace {

class SchemaDatabase : public DbFixture {
  protected:
    void SetUp() override {
        DbFixture::SetUp();
        ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(KX_SCHEMA_DIR) / "tables.sql"))
            << "no schema scripts in " << KX_SCHEMA_DIR;
        sqlite::SqliteDatabase::createFromSchemaDir((dir_ / "kexaro.db").string(), KX_SCHEMA_DIR);
        crm_ = open("kexaro");
    }
    std::string one(const std::string& sql) {
        auto r = rows(*crm_, sql);
        return r.empty() ? "(none)" : r.front();
    }
    std::unique_ptr<Connection> crm_;
};

constexpr const char* kAkt1 = "'{DE000000-0006-4000-8000-000000000001}'";

TEST_F(SchemaDatabase, ProceduresAsPlainText) {
    crm_->execute("InsertDellog '{A}','{B}', {ts '2008-12-18 14:05:09'} ,'AD','{C}'");
    EXPECT_EQ(one("SELECT DEL_DSN, DATUM, TABELLE, BEN_DSN FROM DELLOG WHERE DSN = '{a}'"),
              "'{B}'|'2008-12-18 14:05:09'|'AD'|'{C}'");

    const std::string akt1 = kAkt1;
    ASSERT_NE(one("SELECT COUNT(*) FROM BLOB WHERE uidLINK_DSN = " + akt1), "0");
    crm_->execute("Delete From AKTMKM Where LINK_DSN = " + akt1 + "\r\nExec DeleteAKT " + akt1 +
                  "\r\nDelete From AKT Where DSN=" + akt1);
    EXPECT_EQ(one("SELECT COUNT(*) FROM BLOB WHERE uidLINK_DSN = " + akt1), "0");
    EXPECT_EQ(one("SELECT COUNT(*) FROM ARCHIV WHERE AKT_DSN = " + akt1), "0");
    EXPECT_EQ(one("SELECT COUNT(*) FROM AKT WHERE DSN = " + akt1), "0");

    auto cur = crm_->query("if object_id('x_NeedBlob','p') is not null execute x_NeedBlob '{K}'");
    EXPECT_FALSE(cur->next());
}

TEST_F(SchemaDatabase, RowVersionsOfDemoRows) {
    auto cur = crm_->query("SELECT STAMP FROM AKT");
    ASSERT_TRUE(cur->columns()[0].isRowVersion);
    int n = 0;
    while (cur->next()) {
        EXPECT_EQ(cur->type(0), Value::Type::Blob);
        EXPECT_EQ(cur->text(0).size(), 8u);
        ++n;
    }
    EXPECT_GT(n, 0);
    EXPECT_EQ(one("SELECT COUNT(*) FROM AKT WHERE STAMP > @@dbts"), "0");
}

TEST_F(SchemaDatabase, UmlautNamesInAnyCase) {
    EXPECT_EQ(one("SELECT COUNT(*) FROM Verträge"), one("SELECT COUNT(*) FROM VERTRÄGE"));
    EXPECT_EQ(one("SELECT Währung FROM Std"), "'EUR'");
    EXPECT_NE(one("SELECT COUNT(*) FROM Aktivitätenarten"), "0");
}

}  // namespace
}  // namespace kx::db::test
