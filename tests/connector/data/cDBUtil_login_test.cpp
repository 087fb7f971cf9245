// The connection string from the login file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "connector/data/cDBUtil.h"
#include "connector/util/FixedSettings.h"
#include "connector/util/cUtil.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/IniFile.h"
#include "support/Registration.h"
#include "tests/connector/data/DataFixture.h"

namespace kx::connector {
namespace {

using namespace kx::automation;
using test::errorOf;

class LoginFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("kx-login-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "sql.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void write(const std::string& content) { os::IniFile::parse(content).save(path_); }

    std::filesystem::path dir_;
    std::string path_;
    Ptr<cDBUtil> db_ = make<cDBUtil>();
    Ptr<cUtil> util_ = make<cUtil>();
};

TEST_F(LoginFile, BuildsTheConnectionStringWithTheDecipheredPassword) {
    const std::string password = "s3cr;et=' ä";
    write("[LOGIN]\r\nSERVERNAME = KX-SRV\\CRM \r\nLOGINNAME=kx\r\nPASSWORD=" +
          util_->Crypt(password, loginFileKey()) + "\r\nDATABASENAME=Kexaro;x=1\r\n");
    EXPECT_EQ(db_->GetConnectString(path_, Variant(loginFileKey())),
              "provider=sqloledb;data source=KX-SRV\\CRM;Initial Catalog=Kexaro;x=1;user id=kx;password=" +
                  password);
    // The key may come as any value that converts to a Long.
    EXPECT_EQ(db_->GetConnectString(path_, Variant(std::to_string(loginFileKey()))),
              db_->GetConnectString(path_, Variant(loginFileKey())));
}

TEST_F(LoginFile, MissingFileKeysAndPasswordGiveEmptyParts) {
    const int32_t key = loginFileKey();
    EXPECT_EQ(db_->GetConnectString(path_, Variant(key)),
              "provider=sqloledb;data source=;Initial Catalog=;user id=;password=");

    write("[LOGIN]\r\nSERVERNAME=srv\r\nPASSWORD=\r\n[OTHER]\r\nLOGINNAME=nobody\r\n");
    EXPECT_EQ(db_->GetConnectString(path_, Variant(key)),
              "provider=sqloledb;data source=srv;Initial Catalog=;user id=;password=");
}

TEST_F(LoginFile, FailuresReachTheCaller) {
    // The key is converted before the file is read: it fails even without a file.
    EXPECT_EQ(errorOf([&] { db_->GetConnectString(path_, Variant("kein Schlüssel")); }), 13);
    write("[LOGIN]\r\nPASSWORD=0102\r\n");
    EXPECT_EQ(errorOf([&] { db_->GetConnectString(path_, Variant(loginFileKey())); }), 5);
}

TEST_F(LoginFile, ReachableByProgId) {
    kx::test::registerBuildLibrary("libkxconnector.so");
    write("[LOGIN]\r\nSERVERNAME=s\r\nLOGINNAME=l\r\nPASSWORD=" + util_->Crypt("p", loginFileKey()) +
          "\r\nDATABASENAME=d\r\n");
    Dispatch dbUtil = createObject("KXConnector.cDBUtil");
    EXPECT_EQ(dbUtil.call("GetConnectString", {Variant(path_), Variant(loginFileKey())}),
              Variant("provider=sqloledb;data source=s;Initial Catalog=d;user id=l;password=p"));
    EXPECT_EQ(dbUtil.call("GetConnectString2", {"a", "b", "c", "d"}),
              Variant("provider=sqloledb;data source=a;Initial Catalog=d;user id=b;password=c"));
}

}  // namespace
}  // namespace kx::connector
