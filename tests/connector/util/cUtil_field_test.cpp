// FillField_byDefSize on the fields of a real recordset, one column of each kind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "connector/util/cUtil.h"
#include "platform/ado/AdoConstants.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/DateSerial.h"
#include "platform/db/sqlite/SqliteDatabase.h"
#include "platform/os/Clock.h"
#include "tests/connector/util/UtilFixture.h"

namespace kx::connector {
namespace {

using namespace kx::automation;
using namespace kx::ado;

class FillFieldTest : public UtilTest {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("kx-fillfield-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        db_ = (dir_ / "fill.db").string();
        kx::db::sqlite::SqliteDatabase::create(
            db_,
            {"CREATE TABLE FILL (ID int PRIMARY KEY, NAME varchar(10), WNAME nvarchar(10), CODE char(4), "
             "NOTE text, BETRAG float, ANTEIL real, STUFE tinyint, ANZAHL int, AKTIV bit, PREIS money, "
             "DATUM datetime)",
             "INSERT INTO FILL VALUES (1, 'alt', 'alt', 'AB', 'alt', 1.5, 2.5, 7, 3, 1, 9.99, "
             "'2000-01-01 08:00:00')"});
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A fresh, disconnected copy of the one row.
    Ptr<Recordset> row() const {
        auto conn = make<Connection>();
        conn->Open("provider=sqloledb;data source=" + db_);
        auto rs = make<Recordset>();
        rs->setCursorLocation(adUseClient);
        rs->Open(Variant("SELECT * FROM FILL"), Variant(conn), adOpenStatic, adLockBatchOptimistic);
        rs->setActiveConnection(Variant::nothing());
        conn->Close();
        return rs;
    }

    // The field's value after filling it with `text` on a fresh row.
    Variant filled(const std::string& column, const std::string& text) const {
        auto rs = row();
        ObjectPtr field = rs->Fields()->Item(Variant(column));
        util->FillField_byDefSize(field, text);
        return rs->Fields()->Item(Variant(column))->Value();
    }
    Variant original(const std::string& column) const {
        return row()->Fields()->Item(Variant(column))->Value();
    }

    std::filesystem::path dir_;
    std::string db_;
};

TEST_F(FillFieldTest, TextColumnsAreCutToTheirDefinedSizeInCharacters) {
    EXPECT_EQ(filled("NAME", "abcdefghijklmnopqrstuvwxy"), Variant("abcdefghij"));
    EXPECT_EQ(filled("NAME", "Müllerstraße 12"), Variant("Müllerstra"));
    EXPECT_EQ(filled("WNAME", "äöüäöüäöüäöü"), Variant("äöüäöüäöüä"));
    EXPECT_EQ(filled("CODE", "ABCDEFG").toString().substr(0, 4), "ABCD");
    EXPECT_EQ(filled("NAME", ""), Variant(""));
    const std::string longText(5000, 'x');
    EXPECT_EQ(filled("NOTE", longText), Variant(longText));  // a long text column takes it whole
}

TEST_F(FillFieldTest, FloatingColumnsTakeTheLeadingNumberWithAPoint) {
    EXPECT_DOUBLE_EQ(filled("BETRAG", "12.5 kg").toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(filled("BETRAG", "1,5").toDouble(), 1);  // "." is the decimal point here
    EXPECT_DOUBLE_EQ(filled("BETRAG", "abc").toDouble(), 0);
    EXPECT_DOUBLE_EQ(filled("ANTEIL", "3.25").toDouble(), 3.25);
    EXPECT_EQ(filled("STUFE", "-5").toLong(), 5);
}

TEST_F(FillFieldTest, TimestampColumnsTakeNowNullOrTheText) {
    os::ManualClock clock(at(2008, 12, 18, 14, 5, 9).serial);
    os::ScopedClock use(clock);
    EXPECT_DOUBLE_EQ(filled("DATUM", "").toDate(), at(2008, 12, 18, 14, 5, 9).serial);
    EXPECT_TRUE(filled("DATUM", "01.01.4501").isNull());
    EXPECT_NEAR(filled("DATUM", "24.12.2009 18:30").toDate(), at(2009, 12, 24, 18, 30).serial, 1e-6);
}

TEST_F(FillFieldTest, OtherColumnsConvertTheTextAsTheProviderDoes) {
    EXPECT_EQ(filled("ANZAHL", "42").toLong(), 42);
    EXPECT_FALSE(filled("AKTIV", "0").toBool());
    EXPECT_EQ(filled("PREIS", "12,34").toCurrency(), Currency{123400});
}

TEST_F(FillFieldTest, AFailedConversionLeavesTheOldValue) {
    struct Case {
        const char* column;
        const char* text;
    } cases[] = {
        {"STUFE", "300"},  // out of range after taking the absolute value
        {"ANZAHL", "12abc"}, {"ANZAHL", "99999999999"}, {"AKTIV", "vielleicht"},
        {"PREIS", "teuer"},  {"DATUM", "kein Datum"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filled(c.column, c.text), original(c.column)) << c.column << " " << c.text;

    // Nor does a missing field or one that cannot be written raise: the field keeps its value.
    ObjectPtr nothing;
    util->FillField_byDefSize(nothing, "x");
    EXPECT_FALSE(nothing);
    auto conn = make<Connection>();
    conn->Open("provider=sqloledb;data source=" + db_);
    auto readOnly = make<Recordset>();
    readOnly->setCursorLocation(adUseClient);
    readOnly->Open(Variant("SELECT * FROM FILL"), Variant(conn), adOpenStatic, adLockReadOnly);
    ObjectPtr name = readOnly->Fields()->Item(Variant("NAME"));
    util->FillField_byDefSize(name, "neu");
    EXPECT_EQ(readOnly->Fields()->Item(Variant("NAME"))->Value(), Variant("alt"));
    readOnly->Close();
    conn->Close();
}

TEST_F(FillFieldTest, FieldPassedLateBound) {
    auto rs = row();
    std::vector<Variant> args{Variant(ObjectPtr(rs->Fields()->Item(Variant("NAME")))), "0123456789abc"};
    Dispatch(ObjectPtr(util)).call("FillField_byDefSize", args);
    EXPECT_EQ(rs->Fields()->Item(Variant("NAME"))->Value(), Variant("0123456789"));
    EXPECT_TRUE(args[0].isObject());
}

}  // namespace
}  // namespace kx::connector
