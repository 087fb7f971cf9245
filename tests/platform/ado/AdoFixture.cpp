#include "AdoFixture.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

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
    // The scripts of schema/ in their order. Both the driver and procedures.sql create the
    // procedure table; the script's statement is made tolerant of the one made before it.
    std::vector<std::string> scripts;
    for (const char* name : {"tables.sql", "procedures.sql", "demo.sql"}) {
        std::ifstream in(std::filesystem::path(KX_SCHEMA_DIR) / name, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t p; (p = text.find("CREATE TABLE KX_PROCEDURES")) != std::string::npos;)
            text.replace(p, 26, "CREATE TABLE IF NOT EXISTS KX_PROCEDURES");
        scripts.push_back(std::move(text));
    }
    db::sqlite::SqliteDatabase::create(dbPath_.string(), scripts);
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

int32_t errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const automation::AutomationError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace kx::ado::test
