// The query members built on GetRecordset, the statement runners and cDAL by ProgID.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "connector/data/cDAL.h"
#include "platform/ado/AdoConstants.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/DateSerial.h"
#include "support/Registration.h"
#include "tests/connector/data/DataFixture.h"

namespace kx::connector {
namespace {

using namespace kx::automation;
using test::errorOf;

const std::string kBecker = "{DE000000-0004-4000-8000-000000000001}";
const std::string kSchulz = "{DE000000-0004-4000-8000-000000000002}";

class Members : public test::DataFixture {};

TEST_F(Members, RowsByKey) {
    std::string table = "AD";
    std::string key = kBecker;
    EXPECT_EQ(dal_->GetRecordDSN(Variant(connect_), table, key)->RecordCount(), 1);
    std::string quoteKey = "{x' OR '1'='1}";
    EXPECT_EQ(dal_->GetRecordDSN(Variant(connect_), table, quoteKey)->RecordCount(), 0);

    bool found = true;
    EXPECT_FALSE(dal_->OpenTableDSN(connect_, "AD", "", found));
    EXPECT_FALSE(found);
    found = true;
    EXPECT_FALSE(dal_->OpenTableDSN(connect_, "AD", quoteKey, found));
    EXPECT_FALSE(found);
    auto rs = dal_->OpenTableDSN(connect_, "AD", kSchulz, found, ado::adLockBatchOptimistic);
    ASSERT_TRUE(rs);
    EXPECT_TRUE(found);
    EXPECT_EQ(rs->Fields()->Item(Variant("NAME"))->Value(), Variant("Frau Eva Schulz"));
    EXPECT_TRUE(rs->ActiveConnection().isNothing());
}

TEST_F(Members, WholeAndEmptyTables) {
    EXPECT_EQ(dal_->OpenWholeTable(connect_, "BEN")->RecordCount(), 5);
    auto empty = dal_->OpenEmptyTable(connect_, "AD", ado::adLockBatchOptimistic);
    EXPECT_EQ(empty->RecordCount(), 0);
    EXPECT_GT(empty->Fields()->Count(), 10);
}

// Values become literals the server reads in every regional setting: quoted text with doubled
// quotes, dates as ODBC time stamps, numbers with a decimal point.
TEST_F(Members, OpenTableWertWritesInvariantLiterals) {
    ASSERT_TRUE(
        dal_->ExecQuery(connect_, "UPDATE AD SET ORT = 'O''Hara', FAX = NULL WHERE DSN = '" + kBecker + "'"));
    ASSERT_TRUE(dal_->ExecQuery(connect_, "UPDATE AKTIVITÄTENARTEN SET Kosten = 12.5 WHERE Name = 'A Fax'"));
    struct Case {
        std::string table, field;
        Variant value;
        int32_t rows;
    };
    const std::vector<Case> cases = {
        {"AD", "ORT", Variant("O'Hara"), 1},
        {"AD", "ANGELEGT", Variant(Date{dateSerial(2024, 1, 15) + timeSerial(9, 0, 0)}), -1},
        {"AKTIVITÄTENARTEN", "Kosten", Variant(12.5), 1},
        {"AD", "fArchiv", Variant(true), 1},
        {"AD", "ORT", Variant("Nirgendwo"), 0},
    };
    for (const Case& c : cases) {
        bool found = false;
        auto rs = dal_->OpenTableWert(connect_, c.table, c.field, c.value, found);
        ASSERT_TRUE(rs) << c.field;
        if (c.rows >= 0) {
            EXPECT_EQ(rs->RecordCount(), c.rows) << c.field;
        } else {
            EXPECT_GT(rs->RecordCount(), 0) << c.field;
        }
        EXPECT_EQ(found, c.rows != 0) << c.field;
    }
    // A failing query ends quietly.
    bool found = true;
    EXPECT_FALSE(dal_->OpenTableWert(connect_, "KEINETABELLE", "X", Variant(1), found));
    EXPECT_FALSE(found);
}

TEST_F(Members, ExecuteScalarNeverRaises) {
    Variant fallback("keiner");
    EXPECT_EQ(dal_->ExecuteScalar(connect_, "SELECT NAME FROM AD WHERE DSN = '" + kSchulz + "'",
                                  ado::adLockReadOnly, fallback),
              Variant("Frau Eva Schulz"));
    EXPECT_EQ(dal_->ExecuteScalar(connect_, "SELECT NAME FROM AD WHERE 1=2", ado::adLockReadOnly, fallback),
              fallback);
    EXPECT_EQ(dal_->ExecuteScalar(connect_, "SELEC kaputt", ado::adLockReadOnly, fallback), fallback);

    // The caller sees the default, and ExecuteScalar writes no log entry of its own: a command text
    // the database refuses is logged nowhere, and neither is a database that cannot be opened.
    const std::string empty = folder_ + "/leer.db";
    std::ofstream(empty).close();
    EXPECT_EQ(dal_->ExecuteScalar("provider=sqloledb;data source=" + empty, "SELECT COUNT(*) FROM AD",
                                  ado::adLockReadOnly, fallback),
              fallback);
    const std::string log = dbLog();
    EXPECT_EQ(log.find("SELEC kaputt"), std::string::npos) << log;
    EXPECT_EQ(log.find("ExecuteScalar"), std::string::npos) << log;
}

TEST_F(Members, RunSPDSNPassesTheKeysAsLiterals) {
    const Variant keys(Array::of({Variant("{A}"), Variant("{B'C}")}));
    dal_->RunSPDSN(connect_, "InsertDellog", keys);
    Variant none;
    EXPECT_EQ(dal_->ExecuteScalar(connect_, "SELECT DEL_DSN FROM DELLOG WHERE DSN = '{A}'",
                                  ado::adLockReadOnly, none),
              Variant("{B'C}"));
    // One key, and a procedure that returns rows.
    auto rs = dal_->RunSPDSN(connect_, "x_NeedBlob", Variant(kBecker));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->RecordCount(), 0);
}

TEST_F(Members, StatementRunners) {
    EXPECT_TRUE(dal_->ExecQuery(connect_, "UPDATE AD SET ORT = 'Berlin' WHERE DSN = '" + kSchulz + "'"));
    try {
        dal_->ExecQuery(connect_, "UPDATE KEINETABELLE SET X = 1");
        ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.source(), "ExecQuery");
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040E37u));
    }

    auto con = make<ado::Connection>();
    con->Open(connect_);
    EXPECT_TRUE(dal_->Execute(con, Variant("UPDATE AD SET ORT = 'Köln' WHERE DSN = '" + kSchulz + "'")));
    EXPECT_FALSE(dal_->Execute(con, Variant("UPDATE KEINETABELLE SET X = 1")));
    EXPECT_TRUE(con->isOpen());
    con->Close();
    cDAL::ConnectionPtr nothing;
    EXPECT_FALSE(dal_->Execute(nothing, Variant("SELECT 1")));

    std::string name = "O'Neil";
    EXPECT_EQ(dal_->GetDBString(name), "O''Neil");
    EXPECT_EQ(dbLog(), "");
}

TEST_F(Members, ByProgIdInInterfaceOrder) {
    const std::vector<std::string> order = {"SqlTimeOut",
                                            "ConnectionTimeOut",
                                            "IsDienst",
                                            "Execute",
                                            "GetRecordDSN",
                                            "GetRecordset",
                                            "GetShapes",
                                            "RunSQLScript",
                                            "BlobToFile",
                                            "FileToBlobSlow",
                                            "FileToBlob",
                                            "ExecQuery",
                                            "UpdateRecordSet",
                                            "UpdateRecordSetTimeStamp",
                                            "OpenWholeTable",
                                            "OpenTableDSN",
                                            "ExecuteScalar",
                                            "OpenTableWert",
                                            "OpenEmptyTable",
                                            "RunSPDSN",
                                            "Copy",
                                            "MdbUpdate",
                                            "MdbValidDy",
                                            "MdbNoNullFields",
                                            "MdbAddnew",
                                            "MdbInsert",
                                            "GetDBF",
                                            "Delete",
                                            "GetFieldList",
                                            "GetBothFieldList",
                                            "Init",
                                            "GetDBString",
                                            "GetXLSRecordset",
                                            "GetXLSSchemaTables"};
    std::vector<std::string> names;
    for (const auto& m : dal_->classInfo().members())
        if (names.empty() || names.back() != m.name()) names.push_back(m.name());
    EXPECT_EQ(names, order);

    kx::test::registerBuildLibrary("libkxconnector.so");
    Dispatch dal = createObject("KXConnector.cDAL");
    dal.let("SqlTimeOut", Variant(45));
    EXPECT_EQ(dal.get("sqltimeout"), Variant(int32_t{45}));
    Variant rs = dal.call("GetRecordset", {Variant(connect_), Variant("SELECT * FROM BEN")});
    EXPECT_EQ(Dispatch(rs.toObject()).get("RecordCount"), Variant(int32_t{5}));
    std::vector<Variant> args = {Variant(connect_), Variant("AD"), Variant(""), Variant(true)};
    EXPECT_TRUE(dal.call("OpenTableDSN", args).isNothing());
    EXPECT_EQ(args[3], Variant(false));
    EXPECT_EQ(dal.call("ExecuteScalar", {Variant(connect_), Variant("SELECT NAME FROM AD WHERE 1=2")}),
              Variant(int32_t{0}));
}

}  // namespace
}  // namespace kx::connector
