// Shaped recordsets through the shaping provider on the CRM database: chapters of two and three
// levels, relations of several columns, children run per parent row, aggregates, COMPUTE BY, NEW
// columns and the errors of bad shape commands.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AdoFixture.h"
#include "platform/ado/AdoConstants.h"
#include "platform/ado/ShapeCommand.h"
#include "platform/base/AutomationError.h"

namespace kx::ado::test {
namespace {

using automation::make;
using automation::Ptr;
using automation::Variant;

constexpr int32_t kCommandText = static_cast<int32_t>(0x80040E14u);

const std::string kParent = "{SELECT DSN, NAME, Ort FROM AD WHERE KENNUNG LIKE 'SHP%' ORDER BY NAME}";
const std::string kChild =
    "{SELECT DSN, Subject, AD_DSN, AKT_DSN, PRIORITÄT, Stichwort1 FROM AKT WHERE KENNUNG LIKE 'SHP%' "
    "ORDER BY Subject}";

class Shapes : public AdoFixture {
  protected:
    void SetUp() override {
        AdoFixture::SetUp();
        auto c = connect();
        c->Execute(
            "INSERT INTO AD (DSN, KENNUNG, NAME, Ort) VALUES ('SA1', 'SHP1', 'Alpha', 'Köln'), "
            "('SA2', 'SHP2', 'Beta', 'Bonn'), ('SA3', 'SHP3', 'Gamma', 'Köln')");
        // SK2 names its address in other case with a trailing blank, as the database compares.
        c->Execute(
            "INSERT INTO AKT (DSN, KENNUNG, Subject, AD_DSN, AKT_DSN, PRIORITÄT, Stichwort1) VALUES "
            "('SK1', 'SHP', 'a1', 'SA1', NULL, 1, 'Köln'), ('SK2', 'SHP', 'a2', 'sa1 ', NULL, 3, 'Bonn'), "
            "('SK3', 'SHP', 'a3', 'SA1', NULL, NULL, 'köln'), ('SK4', 'SHP', 'b1', 'SA2', NULL, 5, 'Bonn'), "
            "('SK5', 'SHP', 'a1-f1', NULL, 'SK1', NULL, NULL), ('SK6', 'SHP', 'a1-f2', NULL, 'SK1', NULL, "
            "NULL), "
            "('SK7', 'SHP', 'b1-f1', NULL, 'SK4', NULL, NULL)");
    }

    std::string shapeConnection() const {
        return "Provider=MSDataShape;Data provider=sqloledb;data source=" + dbPath_.string();
    }

    Ptr<Recordset> shape(const std::string& command, int32_t lockType = adLockReadOnly) {
        conn_ = make<Connection>();
        conn_->Open(shapeConnection());
        auto rs = make<Recordset>();
        rs->setCursorLocation(adUseClient);
        rs->Open(Variant(command), Variant(conn_), adOpenStatic, lockType);
        return rs;
    }

    static Variant value(const Ptr<Recordset>& rs, const std::string& field) {
        return rs->Fields()->Item(Variant(field))->Value();
    }
    static Ptr<Recordset> chapter(const Ptr<Recordset>& rs, const std::string& field) {
        return automation::objectCast<Recordset>(value(rs, field).toObject());
    }
    // The values of one field over the rows a recordset shows, from its current row on.
    static std::vector<std::string> column(const Ptr<Recordset>& rs, const std::string& field) {
        std::vector<std::string> out;
        for (; !rs->EndOfFile(); rs->MoveNext()) {
            Variant v = value(rs, field);
            out.push_back(v.isNull() ? "(null)" : v.toString());
        }
        return out;
    }
    using Rows = std::vector<std::string>;

    Ptr<Connection> conn_;
};

TEST_F(Shapes, ChapterShowsTheChildRowsOfTheCurrentParentAndFollowsIt) {
    auto rs = shape("SHAPE " + kParent + " APPEND (" + kChild + " RELATE DSN TO AD_DSN) AS Akte");
    auto f = rs->Fields()->Item(Variant("Akte"));
    EXPECT_EQ(f->Type(), adChapter);
    EXPECT_TRUE(f->Attributes() & adFldIsChapter);
    EXPECT_EQ(rs->Fields()->Count(), 4);

    // Held once, it follows the parent: forward, backward and by bookmark.
    auto akte = chapter(rs, "Akte");
    EXPECT_EQ(column(akte, "Subject"), (Rows{"a1", "a2", "a3"}));
    rs->MoveNext();
    EXPECT_EQ(column(akte, "Subject"), (Rows{"b1"}));
    rs->MoveNext();
    EXPECT_TRUE(akte->EndOfFile());
    EXPECT_EQ(akte->RecordCount(), 0);
    rs->MovePrevious();
    EXPECT_EQ(akte->RecordCount(), 1);
    rs->MoveFirst();
    EXPECT_EQ(akte->RecordCount(), 3);
    // Read again it is the same recordset, back on its first row; the child's own fields are there.
    akte->MoveLast();
    auto again = chapter(rs, "Akte");
    EXPECT_EQ(value(again, "Subject").toString(), "a1");
    EXPECT_EQ(again->Fields()->Count(), 6);
    // Past the last parent there is nothing to show.
    rs->MoveLast();
    rs->MoveNext();
    EXPECT_EQ(akte->RecordCount(), 0);
    // A holder may close the chapter: the parent still moves, and the chapter is made anew.
    akte->Close();
    rs->MoveFirst();
    rs->MoveNext();
    EXPECT_EQ(column(chapter(rs, "Akte"), "Subject"), (Rows{"b1"}));
}

TEST_F(Shapes, NestedShapesAndRelationsOfSeveralColumns) {
    // Three levels: addresses, their activities, the activities' follow-ups.
    auto rs = shape("shape " + kParent + " append ((shape " + kChild + " AS k append (" + kChild +
                    " relate DSN to AKT_DSN) as FollowUps) relate DSN to AD_DSN) as Akte");
    auto akte = chapter(rs, "Akte");
    auto followUps = chapter(akte, "FollowUps");
    EXPECT_EQ(column(followUps, "Subject"), (Rows{"a1-f1", "a1-f2"}));
    akte->MoveNext();  // a2
    EXPECT_EQ(followUps->RecordCount(), 0);
    rs->MoveNext();  // Beta: b1 and its follow-up
    EXPECT_EQ(value(akte, "Subject").toString(), "b1");
    EXPECT_EQ(column(followUps, "Subject"), (Rows{"b1-f1"}));

    // The middle level run per parent row, with chapters of its own; and groups run per parent row.
    auto param =
        shape("SHAPE " + kParent +
              " APPEND ((SHAPE {SELECT DSN, Subject FROM AKT WHERE AD_DSN = ? ORDER BY Subject} APPEND (" +
              kChild + " RELATE DSN TO AKT_DSN) AS FollowUps) RELATE DSN TO PARAMETER 0) AS Akte, " +
              "((SHAPE {SELECT Subject, Stichwort1 FROM AKT WHERE AD_DSN = ? ORDER BY Subject} AS k " +
              "COMPUTE k, COUNT(k) AS n BY Stichwort1) RELATE DSN TO PARAMETER 0) AS Towns");
    auto middle = chapter(param, "Akte");
    auto towns = chapter(param, "Towns");
    EXPECT_EQ(column(chapter(middle, "FollowUps"), "Subject"), (Rows{"a1-f1", "a1-f2"}));
    EXPECT_EQ(column(towns, "n"), (Rows{"2", "1"}));
    param->MoveNext();
    EXPECT_EQ(value(middle, "Subject").toString(), "b1");
    EXPECT_EQ(column(chapter(middle, "FollowUps"), "Subject"), (Rows{"b1-f1"}));
    towns->MoveFirst();
    EXPECT_EQ(column(towns, "Stichwort1"), (Rows{"Bonn"}));

    // Two columns: the address and its town (compared as the database compares: 'köln' = 'Köln').
    auto two = shape("SHAPE " + kParent + " APPEND (" + kChild +
                     " RELATE DSN TO AD_DSN, [Ort] TO Stichwort1) AS Akte");
    auto c = chapter(two, "Akte");
    std::vector<Rows> got;
    for (; !two->EndOfFile(); two->MoveNext()) got.push_back(column(chapter(two, "Akte"), "Subject"));
    EXPECT_EQ(got, (std::vector<Rows>{{"a1", "a3"}, {"b1"}, {}}));
}

TEST_F(Shapes, ParameterizedChildRunsForTheCurrentRowEvenWhenDetached) {
    auto rs =
        shape("SHAPE " + kParent + " APPEND ({SELECT Subject FROM AKT WHERE AD_DSN = ? ORDER BY Subject} " +
              "RELATE DSN TO PARAMETER 0) AS Akte");
    rs->setActiveConnection(Variant::nothing());
    conn_->Close();
    std::vector<Rows> got;
    auto held = chapter(rs, "Akte");
    for (; !rs->EndOfFile(); rs->MoveNext()) {
        held->MoveFirst();
        got.push_back(column(held, "Subject"));
    }
    EXPECT_EQ(got, (std::vector<Rows>{{"a1", "a2", "a3"}, {"b1"}, {}}));
    held->Close();
    rs->MoveFirst();
    EXPECT_EQ(column(chapter(rs, "Akte"), "Subject"), (Rows{"a1", "a2", "a3"}));
}

TEST_F(Shapes, AggregatesOverChapters) {
    const std::string aggregates =
        ", SUM(Akte.PRIORITÄT) AS s, avg(Akte.PRIORITÄT) AS a, MIN(Akte.PRIORITÄT) AS lo, "
        "MAX(Akte.Subject) AS hi, COUNT(Akte.PRIORITÄT) AS n, COUNT(Akte) AS rows, STDEV(Akte.PRIORITÄT) AS "
        "sd, "
        "ANY(Akte.Subject) AS one";
    for (const std::string& child :
         {kChild + " RELATE DSN TO AD_DSN", std::string("{SELECT Subject, PRIORITÄT FROM AKT WHERE AD_DSN = "
                                                        "? ORDER BY Subject} RELATE DSN TO PARAMETER 0")}) {
        SCOPED_TRACE(child);
        auto rs = shape("SHAPE " + kParent + " APPEND (" + child + ") AS Akte" + aggregates);
        EXPECT_EQ(rs->Fields()->Item(Variant("s"))->Type(), adDouble);
        EXPECT_EQ(rs->Fields()->Item(Variant("rows"))->Type(), adInteger);
        EXPECT_EQ(rs->Fields()->Item(Variant("hi"))->Type(), rs->Fields()->Item(Variant("NAME"))->Type());
        // Alpha: 1, 3 and Null.
        EXPECT_EQ(value(rs, "s").toDouble(), 4);
        EXPECT_EQ(value(rs, "a").toDouble(), 2);
        EXPECT_EQ(value(rs, "lo").toLong(), 1);
        EXPECT_EQ(value(rs, "hi").toString(), "a3");
        EXPECT_EQ(value(rs, "n").toLong(), 2);
        EXPECT_EQ(value(rs, "rows").toLong(), 3);
        EXPECT_NEAR(value(rs, "sd").toDouble(), std::sqrt(2.0), 1e-12);
        EXPECT_EQ(value(rs, "one").toString(), "a1");
        rs->MoveNext();  // Beta: one value, no deviation
        EXPECT_EQ(value(rs, "s").toDouble(), 5);
        EXPECT_TRUE(value(rs, "sd").isNull());
        rs->MoveNext();  // Gamma: no rows
        for (const char* f : {"s", "a", "lo", "hi", "sd", "one"}) EXPECT_TRUE(value(rs, f).isNull()) << f;
        EXPECT_EQ(value(rs, "n").toLong(), 0);
        EXPECT_EQ(value(rs, "rows").toLong(), 0);
    }
}

TEST_F(Shapes, ComputeGroupsTheRowsBySomeOfTheirColumns) {
    auto rs = shape(
        "SHAPE {SELECT Subject, AD_DSN, PRIORITÄT FROM AKT WHERE KENNUNG LIKE 'SHP%' ORDER BY Subject} "
        "AS a COMPUTE a, SUM(a.PRIORITÄT) AS s, NEW adVarChar(10) AS Note BY AD_DSN");
    ASSERT_EQ(rs->Fields()->Count(), 4);
    EXPECT_EQ(rs->Fields()->Item(Variant(0))->Name(), "a");
    EXPECT_EQ(rs->Fields()->Item(Variant(3))->Name(), "AD_DSN");
    // Groups in the order of their first row; Null is a group of its own.
    std::vector<Rows> chapters;
    Rows keys, sums;
    for (; !rs->EndOfFile(); rs->MoveNext()) {
        keys.push_back(value(rs, "AD_DSN").isNull() ? "(null)" : value(rs, "AD_DSN").toString());
        sums.push_back(value(rs, "s").isNull() ? "(null)" : value(rs, "s").toString());
        chapters.push_back(column(chapter(rs, "a"), "Subject"));
    }
    EXPECT_EQ(keys, (Rows{"SA1", "(null)", "SA2"}));
    EXPECT_EQ(sums, (Rows{"4", "(null)", "5"}));
    EXPECT_EQ(chapters, (std::vector<Rows>{{"a1", "a2", "a3"}, {"a1-f1", "a1-f2", "b1-f1"}, {"b1"}}));
    rs->MoveFirst();
    chapter(rs, "a")->Close();
    rs->MoveNext();
    EXPECT_EQ(column(chapter(rs, "a"), "Subject"), (Rows{"a1-f1", "a1-f2", "b1-f1"}));
}

TEST_F(Shapes, NewColumnsAreNullFieldsOfTheGivenType) {
    auto rs = shape("SHAPE " + kParent +
                    " APPEND NEW adVarChar(20) AS Note, NEW adInteger Nr, NEW adNumeric(10, 2) AS Betrag");
    auto note = rs->Fields()->Item(Variant("Note"));
    EXPECT_EQ(note->Type(), adVarChar);
    EXPECT_EQ(note->DefinedSize(), 20);
    EXPECT_EQ(rs->Fields()->Item(Variant("Nr"))->Type(), adInteger);
    EXPECT_EQ(rs->Fields()->Item(Variant("Betrag"))->Precision(), 10);
    EXPECT_TRUE(note->Value().isNull());
    EXPECT_EQ(rs->RecordCount(), 3);
}

TEST_F(Shapes, CommandsInBracesKeepBracesAndQuotesOfTheirLiterals) {
    auto rs = shape(
        "  Shape {SELECT DSN, NAME FROM AD WHERE KENNUNG LIKE 'SHP%' AND NAME <> '}{''' "
        "AND {fn UCASE(NAME)} <> '}' ORDER BY NAME} AS p\n"
        "Append ({SELECT Subject, AD_DSN FROM AKT WHERE Subject <> '{' ORDER BY Subject} "
        "As c RELATE [DSN] TO \"AD_DSN\") Akte");
    EXPECT_EQ(column(chapter(rs, "Akte"), "Subject"), (Rows{"a1", "a2", "a3"}));
}

TEST_F(Shapes, ShapedRecordsetsAreReadOnlyAndPlainCommandsPassThrough) {
    auto rs = shape("SHAPE " + kParent + " APPEND (" + kChild + " RELATE DSN TO AD_DSN) AS Akte",
                    adLockBatchOptimistic);
    EXPECT_EQ(rs->LockType(), adLockReadOnly);
    EXPECT_NE(errorOf([&] { rs->Fields()->Item(Variant("NAME"))->setValue(Variant("x")); }), 0);
    auto akte = chapter(rs, "Akte");
    EXPECT_NE(errorOf([&] { akte->Fields()->Item(Variant("Subject"))->setValue(Variant("x")); }), 0);
    // A chapter holds one parent row's children: reading it for another row is refused, not
    // answered with the current row's.
    EXPECT_EQ(errorOf([&] { rs->GetRows(); }), err::adErrFeatureNotAvailable);

    auto plain = shape("SELECT NAME FROM AD WHERE KENNUNG = 'SHP2'");
    EXPECT_EQ(value(plain, "NAME").toString(), "Beta");
    // Connection.Execute and Requery run shape commands as Open does.
    auto executed =
        conn_->Execute("SHAPE " + kParent + " APPEND (" + kChild + " RELATE DSN TO AD_DSN) AS Akte");
    EXPECT_EQ(chapter(executed, "Akte")->RecordCount(), 3);
    rs->MoveLast();
    rs->Requery();
    EXPECT_EQ(value(rs, "NAME").toString(), "Alpha");
    EXPECT_EQ(chapter(rs, "Akte")->RecordCount(), 3);
    // Closed and opened again on a plain command, it has no chapters left over.
    rs->Close();
    rs->Open(Variant("SELECT Ort, NAME FROM AD WHERE KENNUNG = 'SHP2'"), Variant(conn_));
    EXPECT_EQ(value(rs, "NAME").toString(), "Beta");
    rs->MoveNext();
    EXPECT_TRUE(rs->EndOfFile());
}

TEST_F(Shapes, BadCommandsRaiseClearErrorsAndLeaveTheRecordsetClosed) {
    struct Case {
        std::string command;
        int32_t number;
        std::string says;
    };
    const std::string relate = " RELATE DSN TO AD_DSN) AS Akte";
    const std::vector<Case> cases{
        {"SHAPE {SELECT * FROM AD", kCommandText, "brace that begins here is not closed (at character 7)"},
        {"SHAPE {SELECT '}' FROM AD WHERE NAME = 'x} APPEND", kCommandText, "literal"},
        {"SHAPE " + kParent + " APPEND (" + kChild + " RELATE Nope TO AD_DSN) AS Akte", kCommandText,
         "parent has no column 'Nope'"},
        {"SHAPE " + kParent + " APPEND (" + kChild + " RELATE DSN TO Nope) AS Akte", kCommandText,
         "child has no column 'Nope'"},
        {"SHAPE " + kParent + " APPEND (" + kChild + relate + ", MEDIAN(Akte.PRIORITÄT)", kCommandText,
         "unknown aggregate function 'MEDIAN'"},
        {"SHAPE " + kParent + " APPEND (" + kChild + relate + ", SUM(Other.PRIORITÄT)", kCommandText,
         "no chapter"},
        {"SHAPE " + kParent + " APPEND (" + kChild + relate + ", SUM(Akte.Nope)", kCommandText,
         "no column 'Nope'"},
        {"SHAPE " + kParent + " APPEND (" + kChild + relate + ", CALC(NAME & 'x') AS y", kCommandText,
         "CALC expressions are not supported"},
        {"SHAPE " + kParent + " APPEND ({SELECT * FROM NOTABLE}" + relate, static_cast<int32_t>(0x80040E37u),
         "command at character"},
        {"SHAPE " + kParent + " APPEND NEW adNothing AS x", kCommandText, "unknown type 'adNothing'"},
        // A parameter the child command has no marker for (markers in literals do not count).
        {"SHAPE " + kParent + " APPEND ({SELECT * FROM AKT WHERE AD_DSN = ?} RELATE DSN TO PARAMETER 1) AS Akte",
         kCommandText, "PARAMETER 1 names a parameter the child command does not have"},
        {"SHAPE " + kParent + " APPEND ({SELECT * FROM AKT WHERE Subject = '?'} RELATE DSN TO PARAMETER 0) AS Akte",
         kCommandText, "PARAMETER 0 names a parameter"},
        {"SHAPE " + kParent + " APPEND (" + kChild + " RELATE DSN AD_DSN)", kCommandText, "expected TO"},
        {"SHAPE " + kParent + " COMPUTE x BY NAME", kCommandText, "COMPUTE must name the alias"},
        {"SHAPE " + kParent + " AS p COMPUTE p BY Nope", kCommandText, "no column 'Nope' to group by"},
        {"SHAPE " + kParent + " APPEND (" + kChild + relate + ", NEW adInteger AS Akte", kCommandText,
         "used twice"},
        {"SHAPE " + kParent + " APPEND NEW adInteger AS NAME", kCommandText,
         "already a column of the parent"},
        {"SHAPE " + kParent + " AS p WHATEVER", kCommandText, "expected APPEND or COMPUTE"},
        {"SHAPE " + std::string(40, '('), kCommandText, "expected SHAPE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        conn_ = make<Connection>();
        conn_->Open(shapeConnection());
        auto rs = make<Recordset>();
        try {
            rs->Open(Variant(c.command), Variant(conn_), adOpenStatic, adLockReadOnly);
            ADD_FAILURE() << "opened";
        } catch (const automation::AutomationError& e) {
            EXPECT_EQ(e.number(), c.number) << e.description();
            EXPECT_NE(e.description().find(c.says), std::string::npos) << e.description();
        }
        EXPECT_EQ(rs->State(), adStateClosed);
    }
    // Nesting is bounded, whatever the input.
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "SHAPE {SELECT 1} APPEND ((";
    EXPECT_EQ(errorOf([&] { (void)parseShapeCommand(deep); }), kCommandText);
}

}  // namespace
}  // namespace kx::ado::test
