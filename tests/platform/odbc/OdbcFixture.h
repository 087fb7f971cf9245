#pragma once
// The test drivers registered with the real unixODBC driver manager through a test-local
// odbcinst.ini (ODBCSYSINI / ODBCINSTINI point at a temp folder), and a SQLite database per test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/db/odbc/OdbcConnection.h"

namespace kx::db::odbc::test {

// Registered driver names.
inline constexpr const char* kSqliteDriver = "KX SQLite3";
inline constexpr const char* kFakeDriver = "KX Fake";

// Writes the test odbcinst.ini once per process and points the driver manager at it. Returns the
// temp folder.
const std::string& odbcTestFolder();

class OdbcSqliteTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    OdbcOptions options() const;
    OdbcLogin login() const;
    std::unique_ptr<OdbcConnection> open() { return OdbcConnection::open(login(), options()); }
    // Runs a script of the SQLite dialect statement by statement (";" ends a statement outside
    // quotes), as a server's set-up script would be run.
    static void runScript(Connection& c, const std::string& script);
    // The CRM schema and demo data of schema/, loaded through the connection. The collation of the
    // embedded driver is not known to the SQLite ODBC driver: SQLite's own NOCASE stands in.
    static void loadCrmSchema(Connection& c);

    std::string databaseFile;
};

}  // namespace kx::db::odbc::test
