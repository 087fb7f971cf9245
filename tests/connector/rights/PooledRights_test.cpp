// Row rights on connections the driver keeps for the next query: each user's query answers with
// that user's rows, whoever used the connection before, and a change of rights holds from the next
// query on.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "RightsFixture.h"
#include "connector/session/cSQLRestriktion.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/db/sqlite/SqliteConnection.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;
using kx::db::sqlite::SqliteConnection;

class PooledRightsTest : public RightsFixture {
  protected:
    void SetUp() override {
        RightsFixture::SetUp();
        SqliteConnection::closeIdleConnections();
    }
    void TearDown() override {
        SqliteConnection::closeIdleConnections();
        RightsFixture::TearDown();
    }

    // The rows of a query under the rights of user, each as its columns' texts joined by "|".
    std::multiset<std::string> read(const std::string& dsn, const std::string& sql) {
        logOn(dsn);
        auto r = make<cSQLRestriktion>();
        ObjectPtr u(user);
        return rowsOf(r->SetRestriction(connect(), sql, u, false));
    }
    std::multiset<std::string> addresses(const std::string& dsn) {
        std::multiset<std::string> out;
        for (const std::string& key : read(dsn, "SELECT DSN FROM AD")) out.insert(key.substr(key.size() - 2, 1));
        return out;
    }
    void execute(const std::string& sql) {
        auto con = make<ado::Connection>();
        con->Open(connect());
        con->Execute(sql);
        con->Close();
    }
};

TEST_F(PooledRightsTest, EachUserReadsOwnRowsOnConnectionsOfOthersAndRightChangesHoldAtOnce) {
    using Keys = std::multiset<std::string>;
    const auto users = [&] {
        EXPECT_EQ(addresses(kMeier), (Keys{"1", "2", "5"}));
        EXPECT_EQ(addresses(kKxAdmin), (Keys{"1", "2"}));
        EXPECT_EQ(addresses(kMeier), (Keys{"1", "2", "5"}));
        EXPECT_EQ(addresses(kMueller), (Keys{"1", "2", "3", "4", "5", "6"}));
        EXPECT_EQ(addresses(kMeier), (Keys{"1", "2", "5"}));
    };
    users();
    const size_t idle = SqliteConnection::idleConnections();
    ASSERT_GE(idle, 1u);  // the queries' connections went back to the pool
    users();
    EXPECT_EQ(SqliteConnection::idleConnections(), idle);  // and served the same queries again

    // A change of an access list holds for the next query, on the connection already set up.
    execute("UPDATE AD SET ACL = 'U" + kMueller + "XU" + kMeier + "R' WHERE DSN = '" + demoKey("0004", 3) + "'");
    EXPECT_EQ(addresses(kMeier), (Keys{"1", "2", "3", "5"}));
    execute("UPDATE AD SET ACL = 'U" + kMueller + "X' WHERE DSN = '" + demoKey("0004", 3) + "'");
    EXPECT_EQ(addresses(kMeier), (Keys{"1", "2", "5"}));

    // Masked detail values: MUELLER reads the value behind OBJDET 2's list, MEIER sees its mask, in
    // either order.
    const std::string details = "SELECT OBJ.KENNUNG, OBJDET.VON_NUM, OBJDET.ACL FROM OBJ INNER JOIN OBJDET ON "
                                "OBJ.DSN = OBJDET.OBJ_DSN";
    const auto meier = read(kMeier, details);
    const auto mueller = read(kMueller, details);
    EXPECT_NE(meier, mueller);
    EXPECT_EQ(read(kMeier, details), meier);
    EXPECT_EQ(read(kMueller, details), mueller);

    // A read without row rights on the same database sees every row: it never gets a connection
    // that carries another user's guarded tables.
    auto all = session().gDAL->GetRecordset(connect(), "SELECT DSN FROM AD", ado::adLockReadOnly, true);
    EXPECT_EQ(all->RecordCount(), 7);
    EXPECT_EQ(addresses(kMeier), (Keys{"1", "2", "5"}));
}

}  // namespace
}  // namespace kx::connector::test
