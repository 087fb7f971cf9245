// Recordsets on a CRM database file: disconnection, batch writes through a join, refused rows,
// time-stamp conflicts, resync and the pending-rows filter.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "AdoFixture.h"
#include "platform/ado/AdoConstants.h"
#include "platform/base/DateSerial.h"
#include "support/Processes.h"

using namespace kx::ado;
using kx::ado::test::AdoFixture;
using kx::ado::test::errorOf;
using kx::automation::make;
using kx::automation::Ptr;
using kx::automation::Variant;

namespace {

const char* kObj1 = "{DE000000-0005-4000-8000-000000000001}";
const char* kObj2 = "{DE000000-0005-4000-8000-000000000002}";
const char* kDet1 = "{DE000000-000C-4000-8000-000000000001}";
const char* kDet2 = "{DE000000-000C-4000-8000-000000000002}";
const char* kDet3 = "{DE000000-000C-4000-8000-000000000003}";

std::string q(const std::string& s) {
    return "'" + s + "'";
}

// Moves to the row whose field `name` holds `value` (in the current view).
void seek(Recordset& rs, const char* name, const std::string& value) {
    for (rs.MoveFirst(); !rs.EndOfFile(); rs.MoveNext())
        if (rs.Fields()->Item(name)->Value().toString() == value) return;
    FAIL() << value << " not found";
}

// A client-side, batch-optimistic recordset of `sql` whose rows are found by their key alone.
Ptr<Recordset> openByKey(const Ptr<Connection>& conn, const std::string& sql) {
    auto rs = make<Recordset>();
    rs->setCursorLocation(adUseClient);
    rs->Open(Variant(sql), Variant(conn), adOpenStatic, adLockBatchOptimistic);
    rs->Properties()->Item("Update Criteria")->setValue(adCriteriaKey);
    return rs;
}

class BatchUpdate : public AdoFixture {};

}  // namespace

TEST_F(BatchUpdate, RowsStayUsableWhenDetachedAndAreWrittenOnANewConnection) {
    auto conn = connect();
    auto rs = make<Recordset>();
    rs->setCursorLocation(adUseClient);
    rs->Open(Variant("SELECT DSN, KENNUNG, Intern, PRIORITÄT FROM OBJ ORDER BY KENNUNG"), Variant(conn),
             adOpenStatic, adLockBatchOptimistic);
    EXPECT_EQ(rs->CursorType(), adOpenStatic);
    rs->setActiveConnection(Variant::nothing());
    conn->Close();
    EXPECT_TRUE(rs->ActiveConnection().isNothing());

    const int32_t count = rs->RecordCount();
    ASSERT_GE(count, 3);
    rs->MoveLast();
    rs->MoveFirst();
    EXPECT_EQ(rs->Fields()->Item("DSN")->Value().toString(), kObj1);
    rs->Fields()->Item("Intern")->setValue("Einfamilienhaus mit Garage");
    rs->Fields()->Item("priorität")->setValue(3);
    rs->Update();
    EXPECT_EQ(rs->Status(), adRecModified);
    EXPECT_EQ(rs->Fields()->Item("Intern")->OriginalValue().toString(), "Einfamilienhaus Gartenstraße");
    EXPECT_EQ(errorOf([&] { rs->UpdateBatch(); }), err::adErrInvalidConnection);

    auto conn2 = connect();
    rs->setActiveConnection(Variant(conn2));
    rs->UpdateBatch();
    EXPECT_EQ(rs->Status(), adRecUnmodified);
    EXPECT_EQ(rs->Fields()->Item("Intern")->OriginalValue().toString(), "Einfamilienhaus mit Garage");
    EXPECT_EQ(scalar("SELECT Intern FROM OBJ WHERE DSN = " + q(kObj1)).toString(),
              "Einfamilienhaus mit Garage");
    EXPECT_EQ(scalar("SELECT PRIORITÄT FROM OBJ WHERE DSN = " + q(kObj1)).toLong(), 3);
    EXPECT_EQ(scalar("SELECT Intern FROM OBJ WHERE DSN = " + q(kObj2)).toString(), "Büroetage Ringstraße");
}

TEST_F(BatchUpdate, JoinedRowsAreWrittenToTheUniqueTableByItsKey) {
    auto rs = openDetached(
        "SELECT OBJDET.DSN, OBJDET.OBJ_DSN, OBJDET.EINGABE, OBJDET.VON_NUM, OBJ.KENNUNG FROM OBJ INNER JOIN "
        "OBJDET "
        "ON OBJ.DSN = OBJDET.OBJ_DSN WHERE OBJ.DSN = " +
        q(kObj1));
    auto fields = rs->Fields();
    struct Meta {
        int index;
        const char* table;
        const char* column;
        int32_t type;
    } meta[] = {{0, "OBJDET", "DSN", adVarChar},
                {2, "OBJDET", "EINGABE", adVarChar},
                {3, "OBJDET", "VON_NUM", adDouble},
                {4, "OBJ", "KENNUNG", adVarChar}};
    for (const auto& m : meta) {
        auto f = fields->Item(Variant(m.index));
        EXPECT_EQ(f->Properties()->Item("BASETABLENAME")->Value().toString(), m.table);
        EXPECT_EQ(f->Properties()->Item("BASECOLUMNNAME")->Value().toString(), m.column);
        EXPECT_EQ(f->Type(), m.type);
    }
    EXPECT_EQ(errorOf([&] { fields->Item("DSN")->Properties()->Item("BASETABLENAME")->setValue("AD"); }),
              err::adErrIllegalOperation);

    rs->Properties()->Item("Unique Table")->setValue("OBJDET");
    seek(*rs, "DSN", kDet1);
    fields->Item("EINGABE")->setValue("160");
    fields->Item("VON_NUM")->setValue(160.0);
    fields->Item("KENNUNG")->setValue("nicht schreiben");  // a column of the joined table
    seek(*rs, "DSN", kDet2);
    rs->Delete();
    rs->AddNew();
    fields->Item("DSN")->setValue("{DE000000-000C-4000-8000-0000000000AA}");
    fields->Item("OBJ_DSN")->setValue(kObj1);
    fields->Item("EINGABE")->setValue("neu");
    rs->Update();

    auto conn = connect();
    rs->setActiveConnection(Variant(conn));
    rs->UpdateBatch();
    rs->setActiveConnection(Variant::nothing());

    EXPECT_EQ(scalar("SELECT EINGABE FROM OBJDET WHERE DSN = " + q(kDet1)).toString(), "160");
    EXPECT_EQ(scalar("SELECT VON_NUM FROM OBJDET WHERE DSN = " + q(kDet1)).toDouble(), 160.0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OBJDET WHERE DSN = " + q(kDet2)).toLong(), 0);
    EXPECT_EQ(
        scalar("SELECT EINGABE FROM OBJDET WHERE DSN = '{DE000000-000C-4000-8000-0000000000AA}'").toString(),
        "neu");
    EXPECT_EQ(scalar("SELECT KENNUNG FROM OBJ WHERE DSN = " + q(kObj1)).toString(), "OBJ      1");
    EXPECT_EQ(scalar("SELECT EINGABE FROM OBJDET WHERE DSN = " + q(kDet3)).toString(), "gehoben");
    rs->setFilter(Variant(static_cast<int32_t>(adFilterPendingRecords)));
    EXPECT_EQ(rs->RecordCount(), 0);
}

TEST_F(BatchUpdate, ARefusedRowStaysPendingWhileTheOthersAreWritten) {
    auto rs = openDetached("SELECT DSN, OBJ_DSN, EINGABE FROM OBJDET WHERE OBJ_DSN = " + q(kObj1) +
                           " ORDER BY DSN");
    auto f = rs->Fields();
    seek(*rs, "DSN", kDet1);
    f->Item("EINGABE")->setValue("geändert");
    seek(*rs, "DSN", kDet3);
    rs->Delete();
    rs->AddNew();
    f->Item("DSN")->setValue(kDet2);  // the key exists: the database refuses this row
    f->Item("EINGABE")->setValue("doppelt");
    rs->Update();

    auto conn = connect();
    rs->setActiveConnection(Variant(conn));
    const int32_t number = errorOf([&] { rs->UpdateBatch(); });
    EXPECT_NE(number, 0);
    EXPECT_EQ(conn->Errors()->Count(), 1);
    EXPECT_EQ(conn->Errors()->Item(Variant(0))->Number(), number);

    EXPECT_EQ(scalar("SELECT EINGABE FROM OBJDET WHERE DSN = " + q(kDet1)).toString(), "geändert");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OBJDET WHERE DSN = " + q(kDet3)).toLong(), 0);
    EXPECT_EQ(scalar("SELECT EINGABE FROM OBJDET WHERE DSN = " + q(kDet2)).toString(), "450000");

    rs->setFilter(Variant(static_cast<int32_t>(adFilterPendingRecords)));
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(f->Item("EINGABE")->Value().toString(), "doppelt");
    EXPECT_EQ(rs->Status() & adRecNew, adRecNew);
    EXPECT_NE(rs->Status() & ~adRecNew, 0);  // the reason of the refusal
    EXPECT_EQ(rs->rowError().first, number);

    // Corrected, the row goes through on the next batch.
    f->Item("DSN")->setValue("{DE000000-000C-4000-8000-0000000000BB}");
    rs->Update();
    rs->UpdateBatch();
    EXPECT_EQ(
        scalar("SELECT EINGABE FROM OBJDET WHERE DSN = '{DE000000-000C-4000-8000-0000000000BB}'").toString(),
        "doppelt");
}

TEST_F(BatchUpdate, TimeStampCriteriaRefuseARowChangedSinceItWasRead) {
    const std::string sql =
        "SELECT DSN, Intern, STAMP FROM OBJ WHERE DSN IN (" + q(kObj1) + ", " + q(kObj2) + ") ORDER BY DSN";
    auto mine = openDetached(sql);
    auto theirs = openDetached(sql);
    EXPECT_EQ(mine->Fields()->Item("STAMP")->Type(), adBinary);
    EXPECT_EQ(mine->Fields()->Item("STAMP")->Attributes() & adFldRowVersion, adFldRowVersion);

    // Someone else changes the first row and saves it.
    theirs->MoveFirst();
    theirs->Fields()->Item("Intern")->setValue("von den anderen");
    theirs->setActiveConnection(Variant(connect()));
    theirs->Properties()->Item("Update Criteria")->setValue(adCriteriaTimeStamp);
    theirs->UpdateBatch();

    // Our change of the same row conflicts; our change of the second row is written.
    mine->MoveFirst();
    mine->Fields()->Item("Intern")->setValue("von mir");
    mine->MoveNext();
    mine->Fields()->Item("Intern")->setValue("zweite Zeile");
    mine->Update();
    auto conn = connect();
    mine->setActiveConnection(Variant(conn));
    mine->Properties()->Item("Update Criteria")->setValue(adCriteriaTimeStamp);
    EXPECT_EQ(errorOf([&] { mine->UpdateBatch(); }), err::DB_E_CONCURRENCYVIOLATION);
    EXPECT_EQ(scalar("SELECT Intern FROM OBJ WHERE DSN = " + q(kObj1)).toString(), "von den anderen");
    EXPECT_EQ(scalar("SELECT Intern FROM OBJ WHERE DSN = " + q(kObj2)).toString(), "zweite Zeile");

    mine->MoveFirst();
    EXPECT_EQ(mine->Status(), adRecModified | adRecConcurrencyViolation);
    mine->setFilter(Variant(static_cast<int32_t>(adFilterConflictingRecords)));
    EXPECT_EQ(mine->RecordCount(), 1);
    mine->setFilter(Variant(static_cast<int32_t>(adFilterNone)));

    // Resync brings the stored values back and ends the conflict.
    mine->Resync(adAffectAll, adResyncAllValues);
    mine->MoveFirst();
    EXPECT_EQ(mine->Fields()->Item("Intern")->Value().toString(), "von den anderen");
    EXPECT_EQ(mine->Status(), adRecUnmodified);
    mine->Fields()->Item("Intern")->setValue("nach dem Abgleich");
    mine->UpdateBatch();
    EXPECT_EQ(scalar("SELECT Intern FROM OBJ WHERE DSN = " + q(kObj1)).toString(), "nach dem Abgleich");

    // With key criteria the later writer wins.
    theirs->MoveFirst();
    theirs->Fields()->Item("Intern")->setValue("zuletzt");
    theirs->Properties()->Item("Update Criteria")->setValue(adCriteriaKey);
    theirs->UpdateBatch();
    EXPECT_EQ(scalar("SELECT Intern FROM OBJ WHERE DSN = " + q(kObj1)).toString(), "zuletzt");
}

TEST_F(BatchUpdate, ResyncOfUnderlyingValuesKeepsPendingChanges) {
    auto rs = openDetached("SELECT DSN, Intern FROM OBJ WHERE DSN = " + q(kObj1));
    rs->Fields()->Item("Intern")->setValue("lokal");
    rs->Update();
    auto conn = connect();
    conn->Execute("UPDATE OBJ SET Intern = 'auf dem Server' WHERE DSN = " + q(kObj1));
    rs->setActiveConnection(Variant(conn));
    rs->Resync(adAffectAll, adResyncUnderlyingValues);
    auto f = rs->Fields()->Item("Intern");
    EXPECT_EQ(f->Value().toString(), "lokal");
    EXPECT_EQ(f->OriginalValue().toString(), "Einfamilienhaus Gartenstraße");
    EXPECT_EQ(f->UnderlyingValue().toString(), "auf dem Server");
    EXPECT_EQ(rs->Status(), adRecModified);

    // A row deleted on the server cannot be resynced: it leaves the recordset.
    conn->Execute("DELETE FROM OBJ WHERE DSN = " + q(kObj1));
    EXPECT_EQ(errorOf([&] { rs->Resync(); }), err::DB_E_CONCURRENCYVIOLATION);
    EXPECT_EQ(rs->RecordCount(), 0);
}

TEST_F(BatchUpdate, PendingFilterShowsChangedDeletedAndNewRowsUntilWritten) {
    auto rs = openDetached("SELECT DSN, OBJ_DSN, EINGABE FROM OBJDET WHERE OBJ_DSN = " + q(kObj1) +
                           " ORDER BY DSN");
    const int32_t all = rs->RecordCount();
    auto f = rs->Fields();
    seek(*rs, "DSN", kDet1);
    f->Item("EINGABE")->setValue("x");
    seek(*rs, "DSN", kDet2);
    rs->Delete();
    EXPECT_EQ(rs->RecordCount(), all - 1);
    rs->AddNew();
    f->Item("DSN")->setValue("{DE000000-000C-4000-8000-0000000000CC}");
    rs->Update();

    rs->setFilter(Variant(static_cast<int32_t>(adFilterPendingRecords)));
    EXPECT_EQ(rs->RecordCount(), 3);
    std::vector<int32_t> statuses;
    for (rs->MoveFirst(); !rs->EndOfFile(); rs->MoveNext()) statuses.push_back(rs->Status());
    EXPECT_EQ(statuses, (std::vector<int32_t>{adRecModified, adRecDeleted, adRecNew}));

    // Putting rows back while walking the pending rows: the walk continues and the rows are no
    // longer pending.
    for (rs->MoveFirst(); !rs->EndOfFile(); rs->MoveNext())
        if (rs->Status() == adRecDeleted || rs->Status() == adRecNew) rs->CancelUpdate();
    rs->setFilter(Variant(static_cast<int32_t>(adFilterPendingRecords)));
    EXPECT_EQ(rs->RecordCount(), 1);
    rs->setFilter(Variant(static_cast<int32_t>(adFilterNone)));
    EXPECT_EQ(rs->RecordCount(), all);

    rs->setActiveConnection(Variant(connect()));
    rs->UpdateBatch();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OBJDET WHERE OBJ_DSN = " + q(kObj1)).toLong(), all);
    EXPECT_EQ(scalar("SELECT EINGABE FROM OBJDET WHERE DSN = " + q(kDet1)).toString(), "x");
}

TEST_F(BatchUpdate, OptimisticLockingWritesEachUpdateAndDeleteAtOnce) {
    auto conn = connect();
    auto rs = make<Recordset>();
    rs->setCursorLocation(adUseClient);
    rs->Open(
        Variant("SELECT DSN, OBJ_DSN, EINGABE FROM OBJDET WHERE OBJ_DSN = " + q(kObj1) + " ORDER BY DSN"),
        Variant(conn), adOpenStatic, adLockOptimistic);
    auto f = rs->Fields();
    seek(*rs, "DSN", kDet1);
    f->Item("EINGABE")->setValue("sofort");
    rs->Update();
    EXPECT_EQ(rs->Status(), adRecUnmodified);
    EXPECT_EQ(scalar("SELECT EINGABE FROM OBJDET WHERE DSN = " + q(kDet1)).toString(), "sofort");

    seek(*rs, "DSN", kDet3);
    rs->Delete();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OBJDET WHERE DSN = " + q(kDet3)).toLong(), 0);

    // A move ends the edit and writes it; a refused row raises and stays pending.
    rs->AddNew();
    f->Item("DSN")->setValue(kDet2);
    EXPECT_NE(errorOf([&] { rs->MoveFirst(); }), 0);
    EXPECT_EQ(scalar("SELECT EINGABE FROM OBJDET WHERE DSN = " + q(kDet2)).toString(), "450000");
    rs->setFilter(Variant(static_cast<int32_t>(adFilterPendingRecords)));
    EXPECT_EQ(rs->RecordCount(), 1);
}

// A recordset that sets no criteria of its own finds a row by its key and the original values of
// the columns it changes: a change someone made to such a column since the read is a conflict, a
// change to another column is not.
TEST_F(BatchUpdate, DefaultCriteriaRefuseAChangedColumnAndKeepOthers) {
    const std::string sql = "SELECT DSN, Intern, Abteilung FROM OBJ WHERE DSN = " + q(kObj1);
    auto mine = openDetached(sql);
    auto theirs = openDetached(sql);
    EXPECT_EQ(mine->Properties()->Item("Update Criteria")->Value().toLong(), adCriteriaUpdCols);

    theirs->Fields()->Item("Abteilung")->setValue(7);
    theirs->setActiveConnection(Variant(connect()));
    theirs->UpdateBatch();

    mine->Fields()->Item("Abteilung")->setValue(8);
    mine->setActiveConnection(Variant(connect()));
    EXPECT_EQ(errorOf([&] { mine->UpdateBatch(); }), err::DB_E_CONCURRENCYVIOLATION);
    EXPECT_EQ(scalar("SELECT Abteilung FROM OBJ WHERE DSN = " + q(kObj1)).toLong(), 7);

    auto other = openDetached(sql);
    auto stale = openDetached(sql);
    other->Fields()->Item("Abteilung")->setValue(9);
    other->setActiveConnection(Variant(connect()));
    other->UpdateBatch();
    stale->Fields()->Item("Intern")->setValue("nur der Text");
    stale->setActiveConnection(Variant(connect()));
    stale->UpdateBatch();
    EXPECT_EQ(scalar("SELECT Abteilung FROM OBJ WHERE DSN = " + q(kObj1)).toLong(), 9);
    EXPECT_EQ(scalar("SELECT Intern FROM OBJ WHERE DSN = " + q(kObj1)).toString(), "nur der Text");
}

// Programs that read a number, add one and write it back at the same time: every write either
// lands or is refused as a conflict, so the number grows by exactly the writes that landed.
TEST_F(BatchUpdate, ConcurrentProcessesLoseNoUpdate) {
    connect()->Execute("UPDATE OBJ SET Abteilung = 0 WHERE DSN = " + q(kObj1));
    const auto duration = kx::test::stressDuration(std::chrono::milliseconds(1500));
    const int processes = kx::test::stressProcesses(4);
    auto tally = [&](int i) { return dir_ / ("tally-" + std::to_string(i)); };
    const auto codes = kx::test::runInProcesses(processes, [&](int i) {
        long landed = 0, conflicts = 0;
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            auto rs = openDetached("SELECT DSN, Abteilung FROM OBJ WHERE DSN = " + q(kObj1));
            rs->Fields()->Item("Abteilung")->setValue(rs->Fields()->Item("Abteilung")->Value().toLong() + 1);
            rs->setActiveConnection(Variant(connect()));
            try {
                rs->UpdateBatch();
                ++landed;
            } catch (const kx::automation::AutomationError& e) {
                if (e.number() != err::DB_E_CONCURRENCYVIOLATION) return 2;
                ++conflicts;
            }
        }
        std::ofstream(tally(i)) << landed << " " << conflicts;
        return 0;
    });
    long landed = 0, conflicts = 0;
    for (int i = 0; i < processes; ++i) {
        EXPECT_EQ(codes[static_cast<size_t>(i)], 0) << "process " << i;
        long l = 0, c = 0;
        std::ifstream(tally(i)) >> l >> c;
        landed += l;
        conflicts += c;
    }
    EXPECT_GT(landed, 0);
    EXPECT_EQ(scalar("SELECT Abteilung FROM OBJ WHERE DSN = " + q(kObj1)).toLong(), landed)
        << conflicts << " conflicts";
}

// Rows of one batch that set other columns than the row before them each get a statement of their
// own shape; rows that set the same ones reuse it. The stored values are each row's own, also when
// several rows stored one date and one of them is changed again.
TEST_F(BatchUpdate, RowsOfChangingShapesAreEachWrittenWithTheirOwnValues) {
    auto conn = connect();
    conn->Execute("CREATE TABLE SHAPES (DSN varchar(38) NOT NULL PRIMARY KEY, A varchar(50), B int, C datetime)");
    for (int i = 0; i < 8; ++i)
        conn->Execute("INSERT INTO SHAPES VALUES ('k" + std::to_string(i) + "', 'a', 0, '2020-01-01 00:00:00')");
    auto rs = openByKey(conn, "SELECT DSN, A, B, C FROM SHAPES ORDER BY DSN");
    auto a = rs->Fields()->Item("A"), b = rs->Fields()->Item("B"), c = rs->Fields()->Item("C");
    const double day = 45838.5;  // 2025-06-30 12:00
    // Per row: which of A, B, C it sets ("" leaves the row unchanged).
    const char* sets[] = {"ABC", "ABC", "A", "ABC", "BC", "", "ABC", "ABC"};
    int i = 0;
    for (rs->MoveFirst(); !rs->EndOfFile(); rs->MoveNext(), ++i) {
        const std::string s = sets[i];
        if (s.find('A') != std::string::npos) a->setValue("a" + std::to_string(i));
        if (s.find('B') != std::string::npos) b->setValue(i * 10);
        if (s.find('C') != std::string::npos) c->setValue(Variant::date(day + (i == 3 ? 1 : 0)));
    }
    rs->UpdateBatch();

    for (i = 0; i < 8; ++i) {
        const std::string s = sets[i], where = " FROM SHAPES WHERE DSN = 'k" + std::to_string(i) + "'";
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(scalar("SELECT A" + where).toString(), s.find('A') != std::string::npos ? "a" + std::to_string(i) : "a");
        EXPECT_EQ(scalar("SELECT B" + where).toLong(), s.find('B') != std::string::npos ? i * 10 : 0);
        EXPECT_DOUBLE_EQ(scalar("SELECT C" + where).toDouble(),
                         s.find('C') == std::string::npos ? kx::automation::dateSerial(2020, 1, 1)
                                                          : day + (i == 3 ? 1 : 0));
    }
    // The recordset holds what it wrote; changing one of the rows that stored the same date leaves
    // the others' date as it is.
    rs->MoveFirst();
    rs->Move(6);
    c->setValue(Variant::date(day + 2));
    rs->UpdateBatch();
    EXPECT_DOUBLE_EQ(scalar("SELECT C FROM SHAPES WHERE DSN = 'k6'").toDouble(), day + 2);
    for (int row : {0, 1, 3, 4, 6, 7}) {
        rs->MoveFirst();
        rs->Move(row);
        EXPECT_DOUBLE_EQ(c->Value().toDouble(), day + (row == 6 ? 2 : row == 3 ? 1 : 0)) << row;
        EXPECT_EQ(rs->Status(), adRecUnmodified) << row;
    }
}

// Rows of one statement that bind the same date one after the other share its binding; a row with
// another date or with Null in between binds its own, and the rows after it theirs again.
TEST_F(BatchUpdate, RowsOfOneShapeWriteEachTheirOwnDateAlsoWhenTheyRepeat) {
    auto conn = connect();
    conn->Execute("CREATE TABLE STAMPS (DSN varchar(38) NOT NULL PRIMARY KEY, N int, C datetime)");
    const double x = 45838.5, y = 45839.25;
    const Variant dates[] = {Variant::date(x), Variant::date(x), Variant::null(), Variant::date(x),
                             Variant::date(y), Variant::date(x), Variant::date(x), Variant::null(),
                             Variant::null(), Variant::date(y)};
    const int rows = static_cast<int>(std::size(dates));
    for (int i = 0; i < rows; ++i)
        conn->Execute("INSERT INTO STAMPS VALUES ('k" + std::to_string(i) + "', 0, '2020-01-01 00:00:00')");
    auto rs = openByKey(conn, "SELECT DSN, N, C FROM STAMPS ORDER BY DSN");
    auto n = rs->Fields()->Item("N"), c = rs->Fields()->Item("C");
    for (int round = 0; round < 2; ++round) {
        int i = 0;
        for (rs->MoveFirst(); !rs->EndOfFile(); rs->MoveNext(), ++i) {
            n->setValue(i + round);
            c->setValue(dates[(i + round) % rows]);
        }
        rs->UpdateBatch();
        for (i = 0; i < rows; ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + " row " + std::to_string(i));
            const Variant& d = dates[(i + round) % rows];
            const Variant stored = scalar("SELECT C FROM STAMPS WHERE DSN = 'k" + std::to_string(i) + "'");
            if (d.isNull())
                EXPECT_TRUE(stored.isNull());
            else
                EXPECT_DOUBLE_EQ(stored.toDouble(), d.toDouble());
        }
    }
}

// Rows edited in turn, a few hundred (more than are made room for at once), some edits cancelled
// on the way (their room used again by the rows after them), in two batches: each row writes its
// own values, a cancelled row none.
TEST_F(BatchUpdate, RowsEditedInTurnWithSomeCancelledWriteEachTheirOwnValues) {
    auto conn = connect();
    conn->Execute("CREATE TABLE TURNS (DSN varchar(38) NOT NULL PRIMARY KEY, A varchar(50), N int)");
    constexpr int kRows = 600;
    auto key = [](int i) {
        char k[16];
        std::snprintf(k, sizeof k, "k%04d", i);
        return std::string(k);
    };
    std::string insert = "INSERT INTO TURNS VALUES ";
    for (int i = 0; i < kRows; ++i) insert += (i ? ", ('" : "('") + key(i) + "', 'a', -1)";
    conn->Execute(insert);
    auto rs = openByKey(conn, "SELECT DSN, A, N FROM TURNS ORDER BY DSN");
    auto a = rs->Fields()->Item("A"), n = rs->Fields()->Item("N");
    // The rows whose edit a round cancels.
    auto cancelledIn = [](int round, int i) { return i % (5 + round) == 3; };
    for (int round = 1; round <= 2; ++round) {
        auto text = [&](int i) { return "a" + std::to_string(i * round); };
        auto cancelled = [&](int i) { return cancelledIn(round, i); };
        int i = 0;
        for (rs->MoveFirst(); !rs->EndOfFile(); rs->MoveNext(), ++i) {
            a->setValue(text(i));
            n->setValue(i * round);
            if (cancelled(i)) rs->CancelUpdate();
        }
        EXPECT_EQ(i, kRows);
        rs->UpdateBatch();

        auto back = conn->Execute("SELECT DSN, A, N FROM TURNS ORDER BY DSN");
        for (i = 0; !back->EndOfFile(); back->MoveNext(), ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + " row " + std::to_string(i));
            // A row cancelled in the second round keeps what the first wrote.
            const int kept = cancelled(i) ? 1 : round;
            const bool never = cancelledIn(1, i) && (round == 1 || cancelled(i));
            EXPECT_EQ(back->Fields()->Item("DSN")->Value().toString(), key(i));
            EXPECT_EQ(back->Fields()->Item("A")->Value().toString(), never ? "a" : "a" + std::to_string(i * kept));
            EXPECT_EQ(back->Fields()->Item("N")->Value().toLong(), never ? -1 : i * kept);
        }
        EXPECT_EQ(i, kRows);
    }
}
