// Command texts translated once and kept per database: a kept translation is used only while what
// it was made from still holds for the connection that asks.
#include <string>
#include <vector>

#include "DbFixture.h"
#include "platform/db/DbError.h"
#include "platform/db/sqlite/RewriteCache.h"

namespace kx::db::test {
namespace {

using Rows = std::vector<std::string>;
using KeptTranslations = DbFixture;

// A literal compared with a column is read by the column's type: a table made anew with another
// type gets the text translated anew, on the connection that changed it and on any other.
TEST_F(KeptTranslations, TableMadeAnewWithAnotherTypeIsTranslatedAnew) {
    const std::string query = "SELECT COUNT(*) FROM T WHERE D = '01.06.2025'";
    con_->execute("CREATE TABLE T (D datetime)");
    con_->execute("INSERT INTO T VALUES ('2025-06-01 00:00:00')");
    EXPECT_EQ(rows(*con_, query), Rows{"1"});
    EXPECT_EQ(rows(*con_, query), Rows{"1"});

    con_->execute("DROP TABLE T");
    con_->execute("CREATE TABLE T (D varchar(20))");
    con_->execute("INSERT INTO T VALUES ('01.06.2025')");
    auto other = open();
    EXPECT_EQ(rows(*other, query), Rows{"1"});
    EXPECT_EQ(rows(*con_, query), Rows{"1"});
}

// Another database of the folder (db..table) is attached under a name of the connection's own,
// numbered in the order the connection met them: such texts are translated on each connection.
TEST_F(KeptTranslations, OtherDatabasesAreNamedByEachConnection) {
    createCatalog("second", "CREATE TABLE T (V int); INSERT INTO T VALUES (2);");
    createCatalog("third", "CREATE TABLE T (V int); INSERT INTO T VALUES (3);");
    const std::string query = "SELECT V FROM third..T";
    EXPECT_EQ(rows(*con_, query), Rows{"3"});
    auto other = open();
    EXPECT_EQ(rows(*other, "SELECT V FROM second..T"), Rows{"2"});
    EXPECT_EQ(rows(*other, query), Rows{"3"});
    EXPECT_EQ(rows(*con_, query), Rows{"3"});
}

// A text the dialect refuses is refused again on every call, with the same error.
TEST_F(KeptTranslations, RefusedTextsAreRefusedEachTime) {
    for (const char* text : {"SELECT KX_ADD(1, 2)", "SELECT * FROM AD WHERE"})
        for (int call = 0; call < 2; ++call) {
            SCOPED_TRACE(std::string(text) + ", call " + std::to_string(call + 1));
            EXPECT_THROW(rows(*con_, text), DbError);
        }
}

TEST_F(KeptTranslations, KeepsABoundedNumber) {
    const size_t texts = sqlite::RewriteCache::kMaxEntries + 20;
    for (size_t i = 0; i < texts; ++i)
        ASSERT_EQ(rows(*con_, "SELECT " + std::to_string(i)), Rows{std::to_string(i)});
    EXPECT_LE(sqlite::RewriteCache::size(), sqlite::RewriteCache::kMaxEntries);
    EXPECT_EQ(rows(*con_, "SELECT 0"), Rows{"0"});
}

}  // namespace
}  // namespace kx::db::test
