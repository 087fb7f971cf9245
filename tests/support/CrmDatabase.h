#pragma once
// A CRM database made from schema/ in a private temp folder, which is also the process's temporary
// folder while the test runs (so kxdb.log lands there), and a few plain helpers on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/ado/Recordset.h"
#include "platform/automation/Variant.h"

namespace kx::connector::test {

// Runs a statement that returns no rows on the database file `file` (such as one kx demo made),
// through the driver, on a connection of its own: for a fixture the programs under test refuse to
// make.
void execOnDatabase(const std::filesystem::path& file, const std::string& sql);

class CrmDatabase : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::string connect() const { return "provider=sqloledb;data source=" + dbPath_.string(); }
    // Runs a statement that returns no rows on a connection of its own.
    void exec(const std::string& sql) const;
    // The first column of the first row (Null when there is none).
    kx::automation::Variant scalar(const std::string& sql) const;
    // A client-side, batch-optimistic recordset of `sql`, detached from its connection.
    kx::automation::Ptr<kx::ado::Recordset> open(const std::string& sql) const;
    // The text of kxdb.log ("" when there is none).
    std::string dbLog() const;

    std::filesystem::path dir_;
    std::filesystem::path dbPath_;
};

}  // namespace kx::connector::test
