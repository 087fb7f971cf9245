#pragma once
// The fixture of the developer library's tests: a demo installation (the CRM database from schema/
// in a private folder, with the login file sql/sql.ini beside it), the libraries of the build tree
// registered by ProgID, a scripted UI that records the message boxes, and a developer object
// ("KXDeveloper.Application") bound to a connector session of MUELLER, the way a script does it:
//
//     class MyTest : public kx::developer::test::DeveloperSession {};
//     TEST_F(MyTest, X) {
//         Dispatch base = dev.get("oBase");
//         auto rs = base.call("KX_GetRecordset", {Variant("SELECT * FROM AD")});
//     }
//
// The test's documents folder is "Dokumente" in the installation folder.
//
// Members: dev (the bound developer object), folder() (the installation folder), kDbPassword (the
// database password of the login file, for SetDBPassword), ui (the scripted UI), bind() to bind
// anew as another user, and the database helpers of CrmDatabase (exec, scalar, open).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/IniFile.h"
#include "platform/os/TempFolder.h"
#include "platform/ui/ScriptedUi.h"
#include "platform/ui/Ui.h"
#include "support/CrmDatabase.h"
#include "support/Registration.h"

namespace kx::developer::test {

class DeveloperSession : public kx::connector::test::CrmDatabase {
  public:
    // The database login of the demo installation.
    static constexpr const char* kDbPassword = "Dev0pw-x7";
    // The users of the demo data (README of schema/): login names and passwords.
    static constexpr const char* kUser = "MUELLER";
    static constexpr const char* kPassword = "mueller";
    static constexpr const char* kAdmin = "KXADMIN";
    static constexpr const char* kAdminPassword = "kxadmin";

  protected:
    void SetUp() override {
        CrmDatabase::SetUp();
        // A documents folder of the test's own: copies of activities and their documents go there.
        if (const char* old = std::getenv("XDG_DOCUMENTS_DIR")) documentsBefore_ = old;
        std::filesystem::create_directories(dir_ / "Dokumente");
        ::setenv("XDG_DOCUMENTS_DIR", (dir_ / "Dokumente").c_str(), 1);
        registerLibraries();
        writeLoginFile();
        uiScope_ = std::make_unique<kx::ui::ScopedUi>(ui);
        dev = kx::automation::Dispatch(kx::automation::createObject("KXDeveloper.Application"));
        bind();
    }
    void TearDown() override {
        dev = kx::automation::Dispatch();
        uiScope_.reset();
        if (documentsBefore_)
            ::setenv("XDG_DOCUMENTS_DIR", documentsBefore_->c_str(), 1);
        else
            ::unsetenv("XDG_DOCUMENTS_DIR");
        CrmDatabase::TearDown();
    }

    std::string folder() const { return dir_.string(); }

    // Binds dev to a new connector session (Kexaro_InitConnector) and checks that it took.
    void bind(const std::string& user = kUser, const std::string& password = kPassword) {
        using kx::automation::Variant;
        dev.call("Kexaro_InitConnector", {Variant(folder()), Variant(user), Variant(password)});
        ASSERT_EQ(dev.get("Kexaro_InitType").toLong(), 2) << "binding as " << user << " failed";
    }

    // The text of kxDeveloper.log in the temporary folder ("" when there is none).
    std::string developerLog() const {
        std::ifstream in(kx::os::tempFolder() + "kxDeveloper.log", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // The texts of the message boxes shown so far.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& e : ui.events(kx::ui::UiEvent::Kind::MessageBox)) out.push_back(e.text);
        return out;
    }

    kx::ui::ScriptedUi ui;
    kx::automation::Dispatch dev;

  private:
    static void registerLibraries() {
        for (const char* lib : {"libkxconnector.so", "libkxdeveloper.so", "libkxhosts.so"})
            if (std::filesystem::exists(std::string(KX_LIB_DIR) + "/" + lib)) kx::test::registerBuildLibrary(lib);
    }

    // The login file as the installation's tools write it: the folder's database file as server and
    // catalogue, the password enciphered with the login-file key (this process's own key, so that the
    // test knows it).
    void writeLoginFile() {
        using kx::automation::Variant;
        static const std::string key = [] {
            if (const char* given = std::getenv("KX_LOGIN_FILE_KEY")) return std::string(given);
            ::setenv("KX_LOGIN_FILE_KEY", "4711", 0);
            return std::string(std::getenv("KX_LOGIN_FILE_KEY"));
        }();
        kx::automation::Dispatch util(kx::automation::createObject("KXConnector.cUtil"));
        const std::string enciphered =
            util.call("Crypt", {Variant(std::string(kDbPassword)), Variant(static_cast<int32_t>(std::stol(key)))})
                .toString();
        std::filesystem::create_directories(dir_ / "sql");
        kx::os::IniFile ini;
        ini.set("LOGIN", "SERVERNAME", dir_.string());
        ini.set("LOGIN", "LOGINNAME", "kexaro");
        ini.set("LOGIN", "PASSWORD", enciphered);
        ini.set("LOGIN", "DATABASENAME", dbPath_.stem().string());
        ini.set("OPTIONS", "SqlTimeOut", "-1");
        ini.save((dir_ / "sql" / "sql.ini").string());
    }

    std::unique_ptr<kx::ui::ScopedUi> uiScope_;
    std::optional<std::string> documentsBefore_;
};

}  // namespace kx::developer::test
