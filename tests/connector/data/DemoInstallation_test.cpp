// The demo installation that the command-line client writes: its login file must serve the
// connector as any installation's does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "connector/data/cDAL.h"
#include "connector/data/cDBUtil.h"
#include "connector/util/FixedSettings.h"
#include "platform/automation/Variant.h"
#include "platform/os/IniFile.h"
#include "platform/os/Process.h"

namespace kx::connector {
namespace {

using namespace kx::automation;

TEST(DemoInstallation, LoginFileOpensTheDatabase) {
    const auto dir = std::filesystem::temp_directory_path() / ("kx-demo-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const std::string folder = (dir / "Kexaro Demo").string();

    // Twice: a second run, told to, replaces the installation it finds.
    ASSERT_EQ(os::runAndWait({std::string(KX_BIN_DIR) + "/kx", "demo", folder}), 0);
    ASSERT_EQ(os::runAndWait({std::string(KX_BIN_DIR) + "/kx", "demo", "--replace", folder}), 0);

    const std::string loginFile = folder + "/sql/sql.ini";
    const std::string enciphered = os::iniGet("LOGIN", "PASSWORD", "", loginFile);
    EXPECT_GE(enciphered.size(), 2u * (1 + 4));
    const std::string connect = make<cDBUtil>()->GetConnectString(loginFile, Variant(loginFileKey()));
    // The login file names the database folder relative to itself; the connection string has it whole.
    EXPECT_EQ(os::iniGet("LOGIN", "SERVERNAME", "", loginFile), "../db");
    const std::string prefix = "provider=sqloledb;data source=" +
                               (std::filesystem::path(folder) / "db").lexically_normal().string() +
                               ";Initial Catalog=kexaro;user id=kexaro;password=";
    ASSERT_EQ(connect.rfind(prefix, 0), 0u) << connect;
    const std::string password = connect.substr(prefix.size());
    EXPECT_FALSE(password.empty());
    EXPECT_EQ(enciphered.find(password), std::string::npos);
    EXPECT_EQ(os::iniGet("OPTIONS", "SqlTimeOut", "", loginFile), "-1");
    EXPECT_EQ(os::iniGet("PicObj", "PicFilter", "", folder + "/kexaro.ini"), "*.jpg");
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/PIC.OBJ"));

    auto dal = make<cDAL>();
    dal->Init(loginFile);
    EXPECT_EQ(dal->GetRecordset(connect, "SELECT DSN FROM BEN")->RecordCount(), 5);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kx::connector
