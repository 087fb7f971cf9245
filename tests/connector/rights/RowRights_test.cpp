#include "connector/session/RowRights.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RightsFixture.h"
#include "platform/automation/Dispatch.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;

class RowRightsTest : public RightsFixture {
  protected:
    std::string expr(std::string where, std::string db, Variant fenSql = Variant::missing()) {
        return user->is_berechtigt_sql_expr(where, db, fenSql);
    }
    // The keys of the addresses that pass the user's filter, in key order.
    std::vector<int> readableAddresses() {
        auto rs = open("SELECT DSN FROM AD WHERE " + expr("", "AD") + " ORDER BY DSN");
        std::vector<int> rows;
        for (; !rs->EndOfFile(); rs->MoveNext()) {
            const std::string dsn = rs->Fields()->Item(Variant(0))->Value().toString();
            rows.push_back(std::stoi(dsn.substr(25, 12), nullptr, 16));
        }
        return rows;
    }
    Ptr<ado::Recordset> row(const std::string& table, const std::string& columns, const std::string& dsn) {
        return open("SELECT " + columns + " FROM " + table + " WHERE DSN = '" + dsn + "'");
    }
};

TEST_F(RowRightsTest, FilterExpressionByTableAndArguments) {
    logOn(kMueller);
    const std::string g = "G" + kVertrieb;
    const std::string u = "U" + kMueller;
    auto acl = [&](const std::string& p) {
        const std::string cs = "%' COLLATE Latin1_General_CS_AS ";
        return "(" + p + "ACL IS Null OR " + p + "ACL LIKE '%" + g + cs + "OR " + p + "ACL LIKE '%G{1}R" + cs +
               "OR " + p + "ACL LIKE '%" + u + cs + ")";
    };
    struct Case {
        std::string where, db;
        Variant fenSql;
        std::string expected;
    } cases[] = {
        {"", "AD", Variant::missing(), "(AD.fArchiv = 0 AND" + acl("AD.") + ")"},
        {"", "ad", Variant::missing(), "(ad.fArchiv = 0 AND" + acl("ad.") + ")"},
        {"x = 1", "OBJ", Variant::missing(), " AND (OBJ.fArchiv = 0 AND" + acl("OBJ.") + ")"},
        {"", "ARCHIV", Variant::missing(), "(" + acl("AKT.") + ")"},
        {"", "archiv", Variant::missing(), "(archiv.fArchiv = 0 AND" + acl("archiv.") + ")"},
        // Present counts, whatever the value.
        {"", "FENSQL", Variant(false), "(" + acl("FENSQL.") + ")"},
        {"", "Verträge", Variant::missing(), "(Verträge.fArchiv = 0 AND" + acl("Verträge.") + ")"},
        {"", "BEN", Variant::missing(), ""},
        {"", "OBJDET", Variant::missing(), ""},
    };
    for (auto& c : cases) EXPECT_EQ(expr(c.where, c.db, c.fenSql), c.expected) << c.db;
}

TEST_F(RowRightsTest, FilterSwitchesOfTheSession) {
    logOn(kMueller);
    session().gShowArchived = true;
    EXPECT_EQ(expr("", "AD").substr(0, 20), "(AD.fArchiv < 2 AND(");
    session().gRightsOff = true;
    EXPECT_EQ(expr("", "AD"), "(AD.fArchiv < 2 AND(1=1))");
}

TEST_F(RowRightsTest, FilterNeedsALoadedUserForFilteredTables) {
    EXPECT_EQ(errorOf([&] { expr("", "AD"); }), 9);
    EXPECT_EQ(expr("", "BEN"), "");
}

TEST_F(RowRightsTest, FilterKeepsWhatTheAccessListsLetTheUserRead) {
    // The owner is not part of the filter: MEIER owns AD 6 but is on neither of its tokens.
    logOn(kMueller);
    EXPECT_EQ(readableAddresses(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    logOn(kMeier);
    EXPECT_EQ(readableAddresses(), (std::vector<int>{1, 2, 5}));
    logOn(kSchmidt);
    EXPECT_EQ(readableAddresses(), (std::vector<int>{1, 2, 4, 5, 6}));
}

TEST_F(RowRightsTest, AccessDecisionByNameWritesBackTheExplanation) {
    const std::string acl = "U" + kSchmidt + "RG" + kVertrieb + "X";
    struct Case {
        const std::string& user;
        int32_t kind;
        bool expected;
    } cases[] = {
        {kMueller, 4, true}, {kMueller, 8, true},   // full access through the group
        {kSchmidt, 2, true}, {kSchmidt, 4, false},  // the own token decides alone
        {kMeier, 2, false},  {kMeier, 4, false},
    };
    for (const auto& c : cases) {
        logOn(c.user);
        std::vector<Variant> args = {Variant(kKxAdmin), Variant(acl), Variant(c.kind),
                                     Variant(std::string())};
        EXPECT_EQ(Dispatch(ObjectPtr(user)).call("is_berechtigt2", args).toBool(), c.expected)
            << c.user << " " << c.kind;
        EXPECT_EQ(args[3].toString(), "");
    }
    logOn(kSchmidt);
    std::vector<Variant> args = {Variant(kKxAdmin), Variant(acl), Variant(int32_t{4}),
                                 Variant(std::string("?"))};
    Dispatch(ObjectPtr(user)).call("is_berechtigt2", args);
    EXPECT_NE(args[3].toString(), "?");
    EXPECT_NE(args[3].toString(), "");
    // Without the optional explanation.
    std::vector<Variant> three = {Variant(kKxAdmin), Variant(acl), Variant(int32_t{2})};
    EXPECT_TRUE(Dispatch(ObjectPtr(user)).call("is_berechtigt2", three).toBool());
}

TEST_F(RowRightsTest, CurrentRowOfARecordset) {
    logOn(kSchmidt);
    auto ad6 = row("AD", "*", demoKey("0004", 6));
    int32_t read = 2, change = 4, remove = 8;
    EXPECT_TRUE(IsBerechtigtRs(ad6, read));
    EXPECT_TRUE(IsBerechtigtLesen(ad6));
    EXPECT_FALSE(IsBerechtigtAendern(ad6));
    EXPECT_FALSE(IsBerechtigtRs(ad6, change));
    EXPECT_FALSE(IsBerechtigtLoeschen(ad6));
    EXPECT_FALSE(IsBerechtigtRs(ad6, remove));
    auto ad3 = row("AD", "*", demoKey("0004", 3));
    EXPECT_FALSE(IsBerechtigtLesen(ad3));

    // Rows that carry no owner and access list, of a table other than ARCHIV.
    auto withoutAcl = row("AD", "DSN, NAME", demoKey("0004", 3));
    auto noRow = open("SELECT * FROM AD WHERE 1 = 0");
    Ptr<ado::Recordset> none;
    for (auto* rs : {&withoutAcl, &noRow, &none}) EXPECT_TRUE(IsBerechtigtLesen(*rs));
    EXPECT_TRUE(HasRecordDsn(withoutAcl));
    EXPECT_FALSE(HasRecordDsn(noRow));
    EXPECT_FALSE(HasRecordDsn(none));
}

TEST_F(RowRightsTest, ArchiveEntryFollowsItsActivity) {
    // ARCHIV 2 belongs to AKT 2, which only SCHMIDT may read.
    auto entry = [&] { return row("ARCHIV", "*", demoKey("0017", 2)); };
    logOn(kMueller);
    auto rs = entry();
    EXPECT_FALSE(IsBerechtigtLesen(rs));
    logOn(kSchmidt);
    rs = entry();
    EXPECT_TRUE(IsBerechtigtLesen(rs));

    logOn(kMueller);
    auto withoutKey = row("ARCHIV", "AKT_DSN", demoKey("0017", 2));
    EXPECT_FALSE(IsBerechtigtLesen(withoutKey));
    exec("UPDATE ARCHIV SET AKT_DSN = NULL WHERE DSN = '" + demoKey("0017", 1) + "'");
    auto unlinked = row("ARCHIV", "*", demoKey("0017", 1));
    EXPECT_FALSE(IsBerechtigtLesen(unlinked));
    // An entry whose activity is gone.
    exec("DELETE FROM AKT WHERE DSN = '" + demoKey("0006", 2) + "'");
    rs = entry();
    EXPECT_TRUE(IsBerechtigtLesen(rs));
}

TEST_F(RowRightsTest, ACheckThatCannotBeMadeRefuses) {
    logOn(kMueller);
    session().gDomainUtil = nullptr;
    auto ad1 = row("AD", "*", demoKey("0004", 1));
    EXPECT_FALSE(IsBerechtigtLesen(ad1));
    std::string owner, acl, info;
    int32_t kind = 2;
    EXPECT_NE(errorOf([&] { user->is_berechtigt2(owner, acl, kind, info); }), 0);
}

}  // namespace
}  // namespace kx::connector::test
