#include "support/CrmDatabase.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/ado/AdoConstants.h"
#include "platform/ado/Connection.h"
#include "platform/db/sqlite/SqliteDatabase.h"
#include "platform/os/TempFolder.h"

namespace kx::connector::test {

using namespace kx::automation;

void CrmDatabase::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("kx-crm-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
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
    kx::os::setTempFolder((dir_ / "tmp").string());
}

void CrmDatabase::TearDown() {
    kx::os::setTempFolder("");
    std::filesystem::remove_all(dir_);
}

void execOnDatabase(const std::filesystem::path& file, const std::string& sql) {
    auto conn = make<ado::Connection>();
    conn->Open("provider=sqloledb;data source=" + file.string());
    conn->Execute(sql);
    conn->Close();
}

void CrmDatabase::exec(const std::string& sql) const {
    execOnDatabase(dbPath_, sql);
}

Variant CrmDatabase::scalar(const std::string& sql) const {
    auto conn = make<ado::Connection>();
    conn->Open(connect());
    auto rs = conn->Execute(sql);
    Variant v = rs->EndOfFile() ? Variant::null() : rs->Fields()->Item(Variant(0))->Value();
    conn->Close();
    return v;
}

Ptr<ado::Recordset> CrmDatabase::open(const std::string& sql) const {
    auto conn = make<ado::Connection>();
    conn->Open(connect());
    auto rs = make<ado::Recordset>();
    rs->setCursorLocation(ado::adUseClient);
    rs->Open(Variant(sql), Variant(conn), ado::adOpenStatic, ado::adLockBatchOptimistic);
    rs->setActiveConnection(Variant::nothing());
    conn->Close();
    return rs;
}

std::string CrmDatabase::dbLog() const {
    std::ifstream in(kx::os::tempFolder() + "kxdb.log", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace kx::connector::test
