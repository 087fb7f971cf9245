// Recordsets without a connection: built with Fields.Append, then navigated, edited, filtered,
// sorted and read with GetRows.
#include <gtest/gtest.h>

#include "AdoFixture.h"
#include "platform/ado/AdoConstants.h"
#include "platform/ado/Recordset.h"
#include "platform/base/AutomationError.h"
#include "platform/base/DateSerial.h"

using namespace kx::ado;
using kx::ado::test::errorOf;
using kx::automation::AutomationError;
using kx::automation::make;
using kx::automation::Ptr;
using kx::automation::Variant;

namespace {

// NAME varchar(20), AGE int, BORN datetime, ACTIVE bit, NOTE text.
Ptr<Recordset> people(std::initializer_list<std::tuple<const char*, int, int, bool>> rows) {
    auto rs = make<Recordset>();
    rs->Fields()->Append("NAME", adVarChar, 20);
    rs->Fields()->Append("AGE", adInteger);
    rs->Fields()->Append("BORN", adDBTimeStamp);
    rs->Fields()->Append("ACTIVE", adBoolean);
    rs->Fields()->Append("NOTE", adLongVarWChar);
    rs->Open();
    for (auto [name, age, year, active] : rows) {
        rs->AddNew();
        rs->Fields()->Item("NAME")->setValue(name);
        rs->Fields()->Item("AGE")->setValue(age);
        rs->Fields()->Item("BORN")->setValue(Variant::date(kx::automation::dateSerial(year, 1, 1)));
        rs->Fields()->Item("ACTIVE")->setValue(active);
        rs->Update();
    }
    return rs;
}

std::vector<std::string> names(Recordset& rs) {
    std::vector<std::string> out;
    if (rs.RecordCount() == 0) return out;
    for (rs.MoveFirst(); !rs.EndOfFile(); rs.MoveNext())
        out.push_back(rs.Fields()->Item("NAME")->Value().toString());
    return out;
}

}  // namespace

TEST(LocalRecordset, EmptyRecordsetReportsUnknownPositionAndBothEnds) {
    auto rs = people({});
    EXPECT_EQ(rs->State(), adStateOpen);
    EXPECT_TRUE(rs->BOF());
    EXPECT_TRUE(rs->EndOfFile());
    EXPECT_EQ(rs->RecordCount(), 0);
    EXPECT_EQ(rs->AbsolutePosition(), adPosUnknown);
    EXPECT_EQ(errorOf([&] { rs->MoveNext(); }), err::adErrNoCurrentRecord);
    EXPECT_EQ(errorOf([&] { rs->Fields()->Item("NAME")->Value(); }), err::adErrNoCurrentRecord);
}

TEST(LocalRecordset, NavigationPositionsAndBookmarks) {
    auto rs = people({{"Anna", 30, 1994, true}, {"Bernd", 45, 1979, false}, {"Carla", 27, 1997, true}});
    EXPECT_EQ(rs->LockType(), adLockBatchOptimistic);
    EXPECT_EQ(rs->RecordCount(), 3);
    rs->MoveFirst();
    EXPECT_FALSE(rs->BOF());
    EXPECT_EQ(rs->AbsolutePosition(), 1);
    rs->MoveNext();
    Variant mark = rs->Bookmark();
    rs->MoveLast();
    EXPECT_EQ(rs->AbsolutePosition(), 3);
    rs->MoveNext();
    EXPECT_TRUE(rs->EndOfFile());
    EXPECT_EQ(rs->AbsolutePosition(), adPosEOF);
    rs->setBookmark(mark);
    EXPECT_EQ(rs->Fields()->Item("name")->Value().toString(), "Bernd");
    rs->Move(-1);
    EXPECT_EQ(rs->AbsolutePosition(), 1);
    rs->MovePrevious();
    EXPECT_TRUE(rs->BOF());
    rs->setAbsolutePosition(3);
    EXPECT_EQ(rs->Fields()->Item(Variant(0))->Value().toString(), "Carla");
}

TEST(LocalRecordset, NewRowFieldsStartEmptyAndValuesTakeTheFieldType) {
    auto rs = people({});
    rs->AddNew();
    auto f = rs->Fields();
    EXPECT_TRUE(f->Item("AGE")->Value().isEmpty());
    EXPECT_EQ(rs->EditMode(), adEditAdd);
    f->Item("AGE")->setValue("42");
    EXPECT_EQ(f->Item("AGE")->Value(), Variant(int32_t{42}));
    f->Item("ACTIVE")->setValue(1);
    EXPECT_EQ(f->Item("ACTIVE")->Value(), Variant(true));
    f->Item("BORN")->setValue("2024-03-01 12:30:00");
    EXPECT_EQ(f->Item("BORN")->Value().type(), kx::automation::vbDate);
    f->Item("NAME")->setValue(Variant::null());
    EXPECT_TRUE(f->Item("NAME")->Value().isNull());
    struct Bad {
        const char* field;
        Variant value;
    } bad[] = {{"AGE", Variant("zwölf")},
               {"AGE", Variant(3e10)},
               {"NAME", Variant(std::string(21, 'x'))},
               {"BORN", Variant("kein Datum")}};
    for (const auto& b : bad) {
        EXPECT_EQ(errorOf([&] { f->Item(b.field)->setValue(b.value); }), err::DB_E_ERRORSOCCURRED) << b.field;
    }
    EXPECT_EQ(f->Item("AGE")->Value(), Variant(int32_t{42}));  // a refused assignment changes nothing
    f->Item("NAME")->setValue(std::string(20, 'x'));           // exactly the defined size fits
    rs->Update();
    EXPECT_EQ(rs->Status(), adRecNew);
    EXPECT_TRUE(f->Item("AGE")->OriginalValue().isEmpty());
}

TEST(LocalRecordset, CancelUpdateWithdrawsTheCurrentEditOrThePendingChange) {
    auto rs = people({{"Anna", 30, 1994, true}, {"Bernd", 45, 1979, false}});
    auto age = rs->Fields()->Item("AGE");

    // An edit in progress goes back to the values before it.
    rs->MoveFirst();
    age->setValue(31);
    EXPECT_EQ(rs->EditMode(), adEditInProgress);
    rs->CancelUpdate();
    EXPECT_EQ(age->Value().toLong(), 30);
    EXPECT_EQ(rs->EditMode(), adEditNone);

    // AddNew cancelled: the row is gone and the former row is current again.
    rs->AddNew();
    rs->CancelUpdate();
    EXPECT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(rs->Fields()->Item("NAME")->Value().toString(), "Anna");

    // Deleting a row that was never written removes it at once.
    rs->MoveLast();
    EXPECT_EQ(rs->Status(), adRecNew);
    rs->Delete();
    EXPECT_EQ(rs->RecordCount(), 1);
    rs->MoveFirst();
    EXPECT_EQ(rs->Fields()->Item("NAME")->Value().toString(), "Anna");
}

TEST(LocalRecordset, FilterCriteria) {
    auto rs = people({{"Anna", 30, 1994, true},
                      {"Bernd", 45, 1979, false},
                      {"carla", 27, 1997, true},
                      {"O'Neil", 60, 1964, false},
                      {"Dora", 30, 1994, true}});
    rs->MoveFirst();
    rs->Fields()->Item("NOTE")->setValue("Büro");
    rs->Update();
    struct Case {
        const char* criteria;
        std::vector<std::string> expected;
    } cases[] = {
        {"AGE = 30", {"Anna", "Dora"}},
        {"AGE >= 45", {"Bernd", "O'Neil"}},
        {"AGE <> 30 AND ACTIVE = True", {"carla"}},
        {"NAME = 'CARLA'", {"carla"}},
        {"NAME LIKE 'b*'", {"Bernd"}},
        {"NAME LIKE '%a'", {"Anna", "carla", "Dora"}},
        {"NAME = 'O''Neil'", {"O'Neil"}},
        {"(AGE < 28 OR AGE > 50) AND NAME <> 'carla'", {"O'Neil"}},
        {"BORN < #1/1/1980#", {"Bernd", "O'Neil"}},
        {"BORN = #1994-01-01#", {"Anna", "Dora"}},
        {"NOTE = NULL", {"Bernd", "carla", "O'Neil", "Dora"}},
        {"NOTE <> Null", {"Anna"}},
        {"[NOTE] LIKE 'bü*'", {"Anna"}},
        {"AGE = '27'", {"carla"}},
    };
    for (const auto& c : cases) {
        rs->setFilter(c.criteria);
        EXPECT_EQ(names(*rs), c.expected) << c.criteria;
        EXPECT_EQ(rs->RecordCount(), static_cast<int32_t>(c.expected.size())) << c.criteria;
    }
    rs->setFilter(Variant(static_cast<int32_t>(adFilterNone)));
    EXPECT_EQ(rs->RecordCount(), 5);
    for (const char* bad : {"AGE", "AGE = ", "AGE = 'x", "NOPE = 1", "AGE = 1 AND", "(AGE = 1", "AGE ~ 1"}) {
        EXPECT_NE(errorOf([&] { rs->setFilter(bad); }), 0) << bad;
    }
}

TEST(LocalRecordset, FilterCriteriaNestedTooDeeplyAreRefused) {
    auto rs = people({{"Anna", 30, 1994, true}, {"Bernd", 45, 1979, false}});
    auto nested = [](int levels, const std::string& inner) {
        return std::string(static_cast<size_t>(levels), '(') + inner + std::string(static_cast<size_t>(levels), ')');
    };
    rs->setFilter(nested(100, "AGE = 30"));
    EXPECT_EQ(names(*rs), std::vector<std::string>{"Anna"});
    std::string chain = "AGE = 30";
    for (int i = 0; i < 101; ++i) chain = "(" + chain + " OR AGE = 45)";
    for (const std::string& deep : {nested(101, "AGE = 30"), nested(200000, "AGE = 30"), chain}) {
        try {
            rs->setFilter(deep);
            ADD_FAILURE() << deep.size();
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), err::adErrInvalidArgument);
            EXPECT_NE(e.description().find("parentheses nest more than 100 levels deep"), std::string::npos);
        }
    }
}

TEST(LocalRecordset, SortOrdersTheViewAndKeepsTiesInPlace) {
    auto rs = people({{"Anna", 30, 1994, true},
                      {"Bernd", 45, 1979, false},
                      {"carla", 27, 1997, true},
                      {"Dora", 30, 1994, true}});
    rs->setSort("AGE DESC, NAME");
    EXPECT_EQ(names(*rs), (std::vector<std::string>{"Bernd", "Anna", "Dora", "carla"}));
    rs->setSort("[NAME] desc");
    EXPECT_EQ(names(*rs), (std::vector<std::string>{"Dora", "carla", "Bernd", "Anna"}));
    rs->setFilter("AGE = 30");
    EXPECT_EQ(names(*rs), (std::vector<std::string>{"Dora", "Anna"}));
    rs->setSort("");
    EXPECT_EQ(names(*rs), (std::vector<std::string>{"Anna", "Dora"}));
}

TEST(LocalRecordset, GetRowsReturnsFieldByRowAndMovesOn) {
    auto rs = people({{"Anna", 30, 1994, true}, {"Bernd", 45, 1979, false}, {"carla", 27, 1997, true}});
    rs->MoveFirst();
    Variant two = rs->GetRows(2);
    const auto& a = two.arrayRef();
    EXPECT_EQ(a.dims(), 2);
    EXPECT_EQ(a.ubound(1), 4);  // five fields
    EXPECT_EQ(a.ubound(2), 1);  // two rows
    EXPECT_EQ(a.get(0, 1).toString(), "Bernd");
    EXPECT_EQ(a.get(1, 0).toLong(), 30);
    EXPECT_EQ(rs->Fields()->Item("NAME")->Value().toString(), "carla");

    Variant rest = rs->GetRows(adGetRowsRest, Variant::missing(),
                               Variant(kx::automation::Array::of({Variant("AGE"), Variant("NAME")})));
    EXPECT_EQ(rest.arrayRef().ubound(1), 1);
    EXPECT_EQ(rest.arrayRef().ubound(2), 0);
    EXPECT_EQ(rest.arrayRef().get(1, 0).toString(), "carla");
    EXPECT_TRUE(rs->EndOfFile());
    EXPECT_EQ(errorOf([&] { rs->GetRows(); }), err::adErrNoCurrentRecord);
}

TEST(LocalRecordset, AppendIsRefusedOnAnOpenRecordsetAndDuplicatesAreRefused) {
    auto rs = make<Recordset>();
    rs->Fields()->Append("A", adInteger);
    EXPECT_EQ(errorOf([&] { rs->Fields()->Append("a", adVarChar, 10); }), err::adErrObjectInCollection);
    rs->Open();
    EXPECT_EQ(errorOf([&] { rs->Fields()->Append("B", adInteger); }), err::adErrIllegalOperation);
    EXPECT_EQ(errorOf([&] { rs->UpdateBatch(); }), err::adErrInvalidConnection);
    rs->Close();
    EXPECT_EQ(rs->State(), adStateClosed);
    EXPECT_EQ(errorOf([&] { rs->MoveFirst(); }), err::adErrObjectClosed);
}
