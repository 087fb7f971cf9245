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

// A server entry relative to the login file names a folder beside it, whatever folder the program
// runs in, so that an installation can be copied or moved; other entries go in as written.
TEST_F(LoginFile, ARelativeServerEntryIsReadFromTheLoginFilesFolder) {
    const std::string folder = std::filesystem::path(dir_).lexically_normal().string();
    const std::string parent = std::filesystem::path(dir_).parent_path().lexically_normal().string();
    const struct {
        std::string entry, source;
    } cases[] = {
        {"../db", parent + "/db"},
        {"..\\db", parent + "/db"},
        {"./daten", folder + "/daten"},
        {".\\daten", folder + "/daten"},
        {"/srv/kexaro/db", "/srv/kexaro/db"},
        {"KX-SRV\\CRM", "KX-SRV\\CRM"},
        {"..db", "..db"},
    };
    for (const auto& c : cases) {
        write("[LOGIN]\r\nSERVERNAME=" + c.entry + "\r\nDATABASENAME=kexaro\r\n");
        EXPECT_EQ(db_->GetConnectString(path_, Variant(loginFileKey())),
                  "provider=sqloledb;data source=" + c.source + ";Initial Catalog=kexaro;user id=;password=")
            << c.entry;
    }
    // A folder whose path holds ";" is quoted, so the connection string still reads it whole.
    const auto odd = dir_ / "a;b" / "sql";
    std::filesystem::create_directories(odd);
    os::IniFile::parse("[LOGIN]\r\nSERVERNAME=../db\r\n").save((odd / "sql.ini").string());
    EXPECT_EQ(db_->GetConnectString((odd / "sql.ini").string(), Variant(loginFileKey())),
              "provider=sqloledb;data source=\"" + folder + "/a;b/db\";Initial Catalog=;user id=;password=");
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
