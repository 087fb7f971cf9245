// cDAL's queries on the demo database: disconnected recordsets, the time-out fallback, the database
// log, errors raised without an entry and the retry of transient failures.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "connector/data/cDAL.h"
#include "connector/util/FixedSettings.h"
#include "platform/ado/AdoConstants.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/DateSerial.h"
#include "platform/db/LockWaits.h"
#include "platform/os/Clock.h"
#include "platform/text/Strings.h"
#include "platform/ui/ScriptedUi.h"
#include "support/Registration.h"
#include "tests/connector/data/DataFixture.h"

namespace kx::connector {
namespace {

using namespace kx::automation;
using kx::ui::UiEvent;
using test::errorOf;

constexpr int32_t kCommandText = static_cast<int32_t>(0x80040E14u);
constexpr int32_t kLoginFailed = static_cast<int32_t>(0x80040E4Du);

// A condition that keeps the engine busy far longer than a second: the subquery joins a table to
// itself ten times. Under "TOP 0" the engine never evaluates it. A tab follows its select word, so
// the fallback's search for "SELECT " finds only the statement's own.
const std::string kSlow =
    " NAME NOT IN (SELECT\ta.NAME FROM AD a, AD b, AD c, AD d, AD e, AD f, AD g, AD h, AD i, AD j "
    "WHERE a.ORT + b.ORT + c.ORT + d.ORT + e.ORT + f.ORT + g.ORT + h.ORT + i.ORT + j.ORT = 'x')";

// Upper-cased: the engine reports names as the table declares them.
std::vector<std::string> fieldNames(const cDAL::RecordsetPtr& rs) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < rs->Fields()->Count(); ++i)
        names.push_back(text::uCase(rs->Fields()->Item(Variant(i))->Name()));
    return names;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2)
        out.push_back(text.substr(start, p - start));
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

class Queries : public test::DataFixture {};

TEST_F(Queries, ReturnDisconnectedRecordsets) {
    auto rs = dal_->GetRecordset(connect_, "SELECT NAME, ORT FROM AD WHERE ORT = 'München' ORDER BY KENNUNG");
    ASSERT_TRUE(rs);
    EXPECT_TRUE(rs->ActiveConnection().isNothing());
    EXPECT_EQ(rs->RecordCount(), 4);
    EXPECT_EQ(rs->LockType(), ado::adLockReadOnly);
    EXPECT_EQ(rs->Fields()->Item(Variant("NAME"))->Value(), Variant("Herr Karl Becker"));

    // Rows opened for change stay changeable without a connection, for a later batch write.
    auto editable = dal_->GetRecordset(connect_, "SELECT * FROM AD", ado::adLockBatchOptimistic);
    EXPECT_TRUE(editable->ActiveConnection().isNothing());
    editable->Fields()->Item(Variant("ORT"))->setValue(Variant("Berlin"));
    editable->Update();
    EXPECT_EQ(dbLog(), "");
}

TEST_F(Queries, SettingsFromSectionOptions) {
    EXPECT_EQ(dal_->SqlTimeOut(), -1);
    EXPECT_EQ(dal_->ConnectionTimeOut(), -1);
    EXPECT_TRUE(dal_->IsDienst());

    struct Case {
        std::string isolation, sqlTimeOut, connectionTimeOut;
        int32_t wantIsolation, wantSql, wantConnection;
    };
    for (const Case& c : std::vector<Case>{{"4096", "45", "0", 4096, 45, 0},
                                           {"0", "2.5", "3.5", 0, 2, 4},
                                           {"", "abc", "12 Sekunden", 0, 0, 12}}) {
        writeOptions(c.isolation, c.sqlTimeOut, c.connectionTimeOut);
        dal_->Init(iniPath_);
        EXPECT_EQ(dal_->isolationLevel(), c.wantIsolation);
        EXPECT_EQ(dal_->SqlTimeOut(), c.wantSql);
        EXPECT_EQ(dal_->ConnectionTimeOut(), c.wantConnection);
    }
    // A missing file gives the defaults again.
    dal_->Init(folder_ + "/sql/missing.ini");
    EXPECT_EQ(dal_->isolationLevel(), 0);
    EXPECT_EQ(dal_->SqlTimeOut(), -1);
    EXPECT_EQ(dal_->ConnectionTimeOut(), -1);

    // Under an isolation level the query runs in a transaction of its own and still returns its rows.
    writeOptions("1048576", "-1", "-1");
    dal_->Init(iniPath_);
    EXPECT_EQ(dal_->GetRecordset(connect_, "SELECT DSN FROM BEN")->RecordCount(), 5);
}

// What a query that runs out of time returns: an empty recordset with the columns of the query
// where "TOP 0" can be put after its first select word, else the empty result of the settings row.
TEST_F(Queries, TimeOutFallsBackToAnEmptyRecordsetOfTheSameShape) {
    os::ManualClock clock(dateSerial(2024, 3, 5) + timeSerial(14, 5, 9));
    os::ScopedClock useClock(clock);
    dal_->setSqlTimeOut(1);

    struct Case {
        std::string sql;
        std::vector<std::string> fields;
    };
    const std::vector<Case> cases = {
        {"select NAME, ORT from AD where" + kSlow, {"NAME", "ORT"}},
        {"select distinct NAME from AD where" + kSlow, {"DSN"}},
        {"SELECT TOP 5 NAME FROM AD WHERE" + kSlow, {"DSN"}},
        {"UPDATE AD SET ORT = ORT WHERE" + kSlow, {"DSN"}},
    };
    for (const Case& c : cases) {
        const cDAL::QueryResult result = dal_->Query(connect_, c.sql);
        EXPECT_TRUE(result.timedOut) << c.sql;
        ASSERT_TRUE(result.recordset) << c.sql;
        EXPECT_EQ(result.recordset->RecordCount(), 0);
        EXPECT_EQ(fieldNames(result.recordset), c.fields) << c.sql;
        const auto entry = lines(dbLog());
        ASSERT_GE(entry.size(), 3u);
        EXPECT_EQ(entry[entry.size() - 2], c.sql);
        EXPECT_EQ(entry.back(), std::string(28, '*'));
    }
    // Three lines per time-out, each ending in CR LF; nothing else was logged.
    const auto entries = lines(dbLog());
    ASSERT_EQ(entries.size(), 3 * cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(entries[3 * i].rfind("05.03.2024 14:05:09 80040E31 ", 0), 0u) << entries[3 * i];
    EXPECT_EQ(dbLog().substr(dbLog().size() - 2), "\r\n");

    // Through the public member the caller just sees the empty recordset.
    auto rs = dal_->GetRecordset(connect_, "select NAME from AD where" + kSlow);
    EXPECT_EQ(fieldNames(rs), std::vector<std::string>{"NAME"});
}

TEST_F(Queries, TimeOutMessageOnlyForInteractiveCallers) {
    kx::ui::ScriptedUi ui(true);
    kx::ui::ScopedUi useUi(ui);
    ui.answerMessageBox(kx::ui::answer::OK);
    dal_->setSqlTimeOut(1);

    dal_->GetRecordset(connect_, "select NAME from AD where" + kSlow);
    EXPECT_TRUE(ui.journal().empty());

    dal_->setIsDienst(false);
    dal_->GetRecordset(connect_, "select NAME from AD where" + kSlow);
    const auto boxes = ui.events(UiEvent::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Timeout abgelaufen.\r\nDatenbankabfrage wurde wegen Zeitüberschreitung abgebrochen.");
    EXPECT_EQ(boxes[0].title, "Kexaro");
    EXPECT_EQ(boxes[0].style, 48);  // OK button, exclamation icon
}

TEST_F(Queries, CommandTextAndLoginErrorsAreRaisedWithoutLogEntry) {
    kx::ui::ScriptedUi ui(true);
    kx::ui::ScopedUi useUi(ui);
    EXPECT_EQ(errorOf([&] { dal_->GetRecordset(connect_, "SELEC NAME FROM AD"); }), kCommandText);
    const std::string noDatabase = "provider=sqloledb;data source=" + folder_ + "/db;Initial Catalog=nichtda";
    EXPECT_EQ(errorOf([&] { dal_->GetRecordset(noDatabase, "SELECT NAME FROM AD"); }), kLoginFailed);
    EXPECT_EQ(dbLog(), "");
    EXPECT_TRUE(ui.journal().empty());
}

TEST_F(Queries, OtherFailuresAreLoggedAndRaisedWithoutWaiting) {
    kx::ui::ScriptedUi ui(true);
    kx::ui::ScopedUi useUi(ui);
    const int32_t number = errorOf([&] { dal_->GetRecordset(connect_, "SELECT * FROM KEINETABELLE"); });
    EXPECT_EQ(number, static_cast<int32_t>(0x80040E37u));
    const auto entry = lines(dbLog());
    ASSERT_EQ(entry.size(), 3u);
    EXPECT_NE(entry[0].find(" 80040E37 "), std::string::npos);
    EXPECT_EQ(entry[1], "SELECT * FROM KEINETABELLE");
    EXPECT_TRUE(ui.journal().empty());
    // The log holds neither the connection string nor its password.
    EXPECT_EQ(dbLog().find("Dem0;pw=x"), std::string::npos);
    EXPECT_EQ(dbLog().find(connect_), std::string::npos);
}

// A UI whose wait dialog lets the test act while the query waits to be tried again.
class WaitingUi : public kx::ui::ScriptedUi {
  public:
    std::function<void()> onWait;
    kx::ui::WaitResult showWait(const kx::ui::WaitDialog& dialog) override {
        if (onWait) onWait();
        return ScriptedUi::showWait(dialog);
    }
};

TEST_F(Queries, TransientFailureIsTriedAgainAfterTheWait) {
    os::ManualClock clock;
    os::ScopedClock useClock(clock);
    WaitingUi ui;
    kx::ui::ScopedUi useUi(ui);
    // A transaction of its own needs the write lock, which another program holds for a while.
    writeOptions("1048576", "1", "-1");
    dal_->Init(iniPath_);
    test::WriteLock lock(connect_);
    ui.onWait = [&] { lock.release(); };

    auto rs = dal_->GetRecordset(connect_, "SELECT DSN FROM BEN");
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->RecordCount(), 5);
    const auto waits = ui.events(UiEvent::Kind::Wait);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_NE(waits[0].text.find("Meldung des Servers:\r\n80004005 "), std::string::npos);
    EXPECT_EQ(clock.slept(), std::chrono::seconds(60));
    EXPECT_EQ(lines(dbLog()).size(), 3u);
}

TEST_F(Queries, PersistentFailureIsRaisedAfterAFewAttempts) {
    os::ManualClock clock;
    os::ScopedClock useClock(clock);
    kx::ui::ScriptedUi ui;
    kx::ui::ScopedUi useUi(ui);
    writeOptions("1048576", "1", "-1");
    dal_->Init(iniPath_);
    test::WriteLock lock(connect_);

    EXPECT_EQ(errorOf([&] { dal_->GetRecordset(connect_, "SELECT DSN FROM BEN"); }),
              static_cast<int32_t>(0x80004005u));
    EXPECT_EQ(ui.events(UiEvent::Kind::Wait).size(), static_cast<size_t>(cDAL::kMaxAttempts - 1));
    EXPECT_EQ(lines(dbLog()).size(), 3u * cDAL::kMaxAttempts);
}

// A program that promised its user one wait for locks (db::LockWaitLimit) gets its failure when
// that wait has run out: the query is not tried again, after a wait dialog or a pause.
TEST_F(Queries, NoAttemptAfterTheProgramsLockWaitRanOut) {
    os::ManualClock clock;
    os::ScopedClock useClock(clock);
    kx::ui::ScriptedUi ui;
    kx::ui::ScopedUi useUi(ui);
    writeOptions("1048576", "1", "-1");
    dal_->Init(iniPath_);
    test::WriteLock lock(connect_);

    const db::LockWaitLimit limit(1);
    EXPECT_EQ(errorOf([&] { dal_->GetRecordset(connect_, "SELECT DSN FROM BEN"); }),
              static_cast<int32_t>(0x80004005u));
    EXPECT_TRUE(ui.events(UiEvent::Kind::Wait).empty());
    EXPECT_EQ(clock.slept(), std::chrono::milliseconds(0));
    EXPECT_EQ(lines(dbLog()).size(), 3u);
}

TEST_F(Queries, ShapedRecordsetsAreDetachedAndReadOnly) {
    auto rs = dal_->GetShapes(connect_,
                              "SHAPE {SELECT DSN, NAME FROM AD ORDER BY DSN} APPEND ({SELECT DSN, AD_DSN FROM AKT} "
                              "RELATE DSN TO AD_DSN) AS Akte, COUNT(Akte) AS n",
                              ado::adLockBatchOptimistic);
    ASSERT_TRUE(rs);
    EXPECT_TRUE(rs->ActiveConnection().isNothing());
    EXPECT_EQ(rs->LockType(), ado::adLockReadOnly);
    ASSERT_GT(rs->RecordCount(), 0);
    int withActivities = 0;
    for (; !rs->EndOfFile(); rs->MoveNext()) {
        const std::string dsn = rs->Fields()->Item(Variant("DSN"))->Value().toString();
        auto akte = objectCast<ado::Recordset>(rs->Fields()->Item(Variant("Akte"))->Value().toObject());
        auto count = dal_->GetRecordset(connect_, "SELECT COUNT(*) FROM AKT WHERE AD_DSN = '" + dsn + "'");
        const Variant expected = count->Fields()->Item(Variant(0))->Value();
        EXPECT_EQ(akte->RecordCount(), expected.toLong()) << dsn;
        EXPECT_EQ(rs->Fields()->Item(Variant("n"))->Value().toLong(), expected.toLong()) << dsn;
        withActivities += akte->RecordCount() > 0;
    }
    EXPECT_GT(withActivities, 0);
}

TEST_F(Queries, BadShapeCommandsReachTheCallerAtOnce) {
    kx::ui::ScriptedUi ui(true);
    kx::ui::ScopedUi useUi(ui);
    EXPECT_EQ(errorOf([&] { dal_->GetShapes(connect_, "SHAPE {SELECT * FROM AD APPEND"); }), kCommandText);
    EXPECT_EQ(errorOf([&] {
                  dal_->GetShapes(connect_, "SHAPE {SELECT * FROM AD} APPEND ({SELECT * FROM AKT} RELATE DSN TO X)");
              }),
              kCommandText);
    EXPECT_EQ(dbLog(), "");
    EXPECT_TRUE(ui.journal().empty());
}

}  // namespace
}  // namespace kx::connector
