#pragma once
// A small database of our own in a fresh temporary folder, opened through the system's
// connection string, for the tests of the embedded driver.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Driver.h"

namespace kx::db::test {

// A query and the server's answer to it: rows, or an error number (and text) instead.
struct ServerCase {
    const char* server;  // what the server answers, and why
    std::string sql;
    std::vector<std::string> rows;  // expected rows (display texts joined by "|")
    int32_t error = 0;              // expected error number instead of rows
    const char* message = nullptr;  // expected error text, when given
};

// The test schema: every declared type the driver maps, names with umlauts, a time-stamp column,
// a detail table, and two procedures.
extern const char* const kTestSchema;

class DbFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::string connectionString(const std::string& catalog = "crm") const;
    std::unique_ptr<Connection> open(const std::string& catalog = "crm") const;
    // Creates another database file <name>.db in the same folder from SQL text.
    void createCatalog(const std::string& name, const std::string& script) const;

    // All rows of a query, each row as its values' display texts joined by "|".
    static std::vector<std::string> rows(Connection& con, const std::string& sql);
    // Expects the query to give these rows, or, when error is not 0, to fail with that number
    // (and that text, when message is given).
    static void expectAnswer(Connection& con, const std::string& sql, const std::vector<std::string>& expected,
                             int32_t error, const char* message);
    // Each case on a connection of its own, so no session option of one case reaches the next.
    void expectAnswers(const std::vector<ServerCase>& cases) const;

    std::filesystem::path dir_;
    std::unique_ptr<Connection> con_;
};

}  // namespace kx::db::test
