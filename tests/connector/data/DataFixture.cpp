#include "DataFixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "connector/data/cDBUtil.h"
#include "connector/util/FixedSettings.h"
#include "connector/util/cUtil.h"
#include "platform/db/Connection.h"
#include "platform/db/Driver.h"
#include "platform/db/sqlite/SqliteDatabase.h"
#include "platform/os/IniFile.h"
#include "platform/os/TempFolder.h"

namespace kx::connector::test {

using namespace kx::automation;

void DataFixture::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto dir = std::filesystem::temp_directory_path() / ("kx-data-" + std::to_string(::getpid()) + "-" +
                                                               info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "sql");
    std::filesystem::create_directories(dir / "db");
    folder_ = dir.string();
    iniPath_ = folder_ + "/sql/sql.ini";
    os::setTempFolder(folder_ + "/tmp");

    db::sqlite::SqliteDatabase::createFromSchemaDir(folder_ + "/db/kexaro.db", KX_SCHEMA_DIR);
    os::IniFile ini;
    ini.set("LOGIN", "SERVERNAME", folder_ + "/db");
    ini.set("LOGIN", "LOGINNAME", "kexaro");
    ini.set("LOGIN", "PASSWORD", make<cUtil>()->Crypt("Dem0;pw=x", loginFileKey()));
    ini.set("LOGIN", "DATABASENAME", "kexaro");
    ini.save(iniPath_);
    writeOptions("0", "-1", "-1");
    connect_ = make<cDBUtil>()->GetConnectString(iniPath_, Variant(loginFileKey()));
}

void DataFixture::TearDown() {
    os::setTempFolder({});
    std::filesystem::remove_all(folder_);
}

void DataFixture::writeOptions(const std::string& isolationLevel, const std::string& sqlTimeOut,
                               const std::string& connectionTimeOut) {
    os::iniWrite("OPTIONS", "IsolationLevel", isolationLevel, iniPath_);
    os::iniWrite("OPTIONS", "SqlTimeOut", sqlTimeOut, iniPath_);
    os::iniWrite("OPTIONS", "ConnectionTimeOut", connectionTimeOut, iniPath_);
}

std::string DataFixture::dbLog() const {
    std::ifstream in(folder_ + "/tmp/kxdb.log", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct WriteLock::Impl {
    std::unique_ptr<db::Connection> connection;
};

WriteLock::WriteLock(const std::string& connect) : impl_(std::make_unique<Impl>()) {
    impl_->connection = db::openConnection(connect);
    impl_->connection->beginTransaction(db::IsolationLevel::Serializable);
}

WriteLock::~WriteLock() {
    release();
}

void WriteLock::release() {
    if (!impl_->connection) return;
    impl_->connection->rollback();
    impl_->connection->close();
    impl_->connection.reset();
}

}  // namespace kx::connector::test
