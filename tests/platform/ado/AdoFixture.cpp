#include "AdoFixture.h"

#include <unistd.h>

#include "platform/ado/AdoConstants.h"
#include "platform/db/sqlite/SqliteDatabase.h"

namespace kx::ado::test {

using automation::make;
using automation::Ptr;
using automation::Variant;

void AdoFixture::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("kx-ado-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    dbPath_ = dir_ / "crm.db";
    db::sqlite::SqliteDatabase::createFromSchemaDir(dbPath_.string(), KX_SCHEMA_DIR);
}

void AdoFixture::TearDown() {
    std::filesystem::remove_all(dir_);
}

Ptr<Connection> AdoFixture::connect() const {
    auto c = make<Connection>();
    c->Open(connectionString());
    return c;
}

Ptr<Recordset> AdoFixture::openDetached(const std::string& sql) const {
    auto conn = connect();
    auto rs = make<Recordset>();
    rs->setCursorLocation(adUseClient);
    rs->Open(Variant(sql), Variant(conn), adOpenStatic, adLockBatchOptimistic);
    rs->setActiveConnection(Variant::nothing());
    conn->Close();
    return rs;
}

Variant AdoFixture::scalar(const std::string& sql) const {
    auto conn = connect();
    auto rs = conn->Execute(sql);
    if (rs->EndOfFile()) return Variant::null();
    return rs->Fields()->Item(Variant(0))->Value();
}

}  // namespace kx::ado::test
