#pragma once
// A connector session on the demo database: the test database inside an installation folder with
// its login file, and an Application to log on with. The demo users' passwords are their login
// names in lower case.
#include <cctype>
#include <string>

#include "connector/session/Application.h"
#include "connector/session/SessionState.h"
#include "LoginFile.h"
#include "support/CrmDatabase.h"

namespace kx::connector::test {

class SessionTest : public CrmDatabase {
  protected:
    void SetUp() override {
        CrmDatabase::SetUp();
        endSession();
        writeLoginFile(dir_, dbPath_);
        app = kx::automation::make<Application>();
    }
    void TearDown() override {
        app = nullptr;
        endSession();
        CrmDatabase::TearDown();
    }
    void logon(const std::string& user = "MUELLER") {
        std::string password = user;
        for (char& c : password) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        app->Logon(dir_.string(), user, password);
    }

    kx::automation::Ptr<Application> app;
};

}  // namespace kx::connector::test
