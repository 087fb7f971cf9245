// Pending changes of many rows: values assigned again and again (short texts kept apart, long ones
// as they came, columns in any order) read back as last assigned, and a cancelled edit goes back
// to the change before it.
#include <gtest/gtest.h>

#include <string>

#include "platform/ado/AdoConstants.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/DateSerial.h"

using namespace kx::ado;
using kx::automation::make;
using kx::automation::Ptr;
using kx::automation::Variant;

namespace {

// A text of the row and round, from one character to 1500 (some held apart, some kept as given).
std::string text(int row, int round) {
    return std::string(static_cast<size_t>((row * 7 + round * 131) % 1500 + 1), static_cast<char>('a' + (row + round) % 26));
}

Ptr<Recordset> rowsOf(int count) {
    auto rs = make<Recordset>();
    rs->Fields()->Append("A", adVarChar, 2000);
    rs->Fields()->Append("B", adInteger);
    rs->Fields()->Append("C", adVarChar, 50);
    rs->Fields()->Append("D", adVarChar, 50);
    rs->Fields()->Append("E", adDBTimeStamp);
    rs->Open();
    for (int i = 0; i < count; ++i) {
        rs->AddNew();
        rs->Fields()->Item("B")->setValue(i);
        rs->Update();
    }
    return rs;
}

}  // namespace

TEST(PendingChanges, RowsReadBackWhatWasAssignedLast) {
    constexpr int kRows = 200, kRounds = 40;
    auto rs = rowsOf(kRows);
    auto a = rs->Fields()->Item("A"), c = rs->Fields()->Item("C"), d = rs->Fields()->Item("D"),
         e = rs->Fields()->Item("E");
    // Every round assigns every row's A anew, megabytes in all; the second round also assigns the
    // later columns, last column first.
    for (int round = 0; round < kRounds; ++round) {
        int i = 0;
        for (rs->MoveFirst(); !rs->EndOfFile(); rs->MoveNext(), ++i) {
            a->setValue(text(i, round));
            if (round == 1) {
                e->setValue(Variant::date(kx::automation::dateSerial(2000 + i % 20, 1, 1)));
                d->setValue("d" + std::to_string(i));
                c->setValue("c" + std::to_string(i));
            }
        }
    }
    int i = 0;
    for (rs->MoveFirst(); !rs->EndOfFile(); rs->MoveNext(), ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a->Value().toString(), text(i, kRounds - 1));
        EXPECT_EQ(rs->Fields()->Item("B")->Value().toLong(), i);
        EXPECT_EQ(c->Value().toString(), "c" + std::to_string(i));
        EXPECT_EQ(d->Value().toString(), "d" + std::to_string(i));
        EXPECT_EQ(e->Value().toDate(), kx::automation::dateSerial(2000 + i % 20, 1, 1));
    }
    EXPECT_EQ(i, kRows);
}

TEST(PendingChanges, CancelledEditGoesBackToTheChangeBeforeIt) {
    auto rs = rowsOf(3);
    auto a = rs->Fields()->Item("A"), c = rs->Fields()->Item("C");
    rs->MoveFirst();
    a->setValue("first");
    c->setValue("kept");
    rs->Update();
    rs->MoveNext();
    a->setValue("other row");
    rs->Update();

    // A second edit of the first row assigns texts until the old ones are long forgotten, then is
    // cancelled.
    rs->MoveFirst();
    for (int round = 0; round < 3000; ++round) a->setValue(text(0, round));
    c->setValue(Variant::null());
    rs->CancelUpdate();
    EXPECT_EQ(a->Value().toString(), "first");
    EXPECT_EQ(c->Value().toString(), "kept");
    rs->MoveNext();
    EXPECT_EQ(a->Value().toString(), "other row");
}
