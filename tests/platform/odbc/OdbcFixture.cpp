#include "OdbcFixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace kx::db::odbc::test {

namespace {

// Removes the folder when the test program ends.
struct TestFolder {
    std::string path;
    ~TestFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

const std::string& odbcTestFolder() {
    static TestFolder holder;
    std::string& folder = holder.path;
    static std::once_flag once;
    std::call_once(once, [&] {
        const char* tmp = std::getenv("TMPDIR");
        // A blank and an umlaut in the path, as in German users' folders.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kx odbc ä-XXXXXX";
        folder = mkdtemp(pattern.data()) ? pattern : std::string();
        std::ofstream ini(folder + "/odbcinst.ini");
        ini << "[" << kSqliteDriver << "]\nDriver=" << KX_SQLITE_ODBC_DRIVER << "\n\n";
        ini << "[" << kFakeDriver << "]\nDriver=" << KX_FAKE_ODBC_DRIVER << "\n";
        std::ofstream(folder + "/odbc.ini").flush();
        setenv("ODBCSYSINI", folder.c_str(), 1);
        setenv("ODBCINSTINI", "odbcinst.ini", 1);
        setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
    });
    return folder;
}

void OdbcSqliteTest::SetUp() {
    static int counter = 0;
    databaseFile =
        odbcTestFolder() + "/test" + std::to_string(getpid()) + "_" + std::to_string(++counter) + ".db";
}

void OdbcSqliteTest::TearDown() {
    std::error_code ec;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::filesystem::remove(databaseFile + suffix, ec);
}

OdbcOptions OdbcSqliteTest::options() const {
    OdbcOptions o;
    o.settings.driver = kSqliteDriver;
    o.connectionTimeout = 5;
    o.commandTimeout = 0;
    return o;
}

OdbcLogin OdbcSqliteTest::login() const {
    return {"kx-test-server", databaseFile, "tester", "s3cr3t;pw"};
}

void OdbcSqliteTest::runScript(Connection& c, const std::string& script) {
    std::string statement;
    char quote = 0;
    bool comment = false;
    for (size_t i = 0; i < script.size(); ++i) {
        const char ch = script[i];
        if (comment) {
            if (ch == '\n') comment = false;
            continue;
        }
        if (quote == 0 && ch == '-' && i + 1 < script.size() && script[i + 1] == '-') {
            comment = true;
            continue;
        }
        if (quote != 0) {
            if (ch == quote) quote = 0;
        } else if (ch == '\'' || ch == '"' || ch == '[') {
            quote = ch == '[' ? ']' : ch;
        } else if (ch == ';') {
            if (statement.find_first_not_of(" \t\r\n") != std::string::npos) c.execute(statement);
            statement.clear();
            continue;
        }
        statement += ch;
    }
    if (statement.find_first_not_of(" \t\r\n") != std::string::npos) c.execute(statement);
}

void OdbcSqliteTest::loadCrmSchema(Connection& c) {
    for (const char* file : {"tables.sql", "demo.sql"}) {
        std::ifstream in(std::string(KX_SCHEMA_DIR) + "/" + file);
        ASSERT_TRUE(in) << file;
        std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t pos = script.find("COLLATE CI_AS"); pos != std::string::npos;
             pos = script.find("COLLATE CI_AS", pos))
            script.replace(pos, 13, "COLLATE NOCASE");
        runScript(c, script);
    }
}

}  // namespace kx::db::odbc::test
