#pragma once
// Row rights that the database engine itself enforces on a connection, for the reads of one caller.
//
// A RowPolicy names the tables whose rows carry an access list, their detail tables (rows shown
// with masked values) and the tables everyone may read, and carries the rule that decides one
// access list. While a RowPolicyScope lives on a thread, every connection of the embedded driver
// that prepares a command on that thread reaches the listed tables only through guarded tables
// of its own, which return only what the user may read, and refuses every other table, the
// engine's own tables and pragmas and every function outside its allow list
// (sqlite/RestrictedReader.h). The odbc driver ignores the scope: a server
// gets the filters in the command text.
//
// Scopes nest; the innermost one holds. A policy is read by the thread that set it only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx::db {

// A column of a link table that names a record of another table, all upper case.
struct RecordLink {
    std::string table;
    std::string column;
    std::string record;
};

struct RowPolicy {
    // Tables whose rows are filtered by their access list (column ACL), upper case.
    std::vector<std::string> aclTables;
    // Detail tables: every row is shown, but the values of a row whose access list the user may
    // not read are masked, upper case.
    std::vector<std::string> detailTables;
    // The columns of link tables that name a record of a table with access lists (ADMKM.LINK_DSN
    // names an AD row): a link row is read only when every record it names may be read.
    std::vector<RecordLink> linkTables;
    // Whether a table (upper case) may be read as it stands.
    std::function<bool(const std::string& upperName)> freeRead;
    // The rules: whether the user may read a row of a rights-checked table, and a detail row, with
    // this access list (empty for Null). Both are called once per distinct list and connection.
    std::function<bool(std::string_view acl)> mayReadRow;
    std::function<bool(std::string_view acl)> mayReadDetail;
    // Rows whose fArchiv is 1 (archived) are shown as well (fArchiv < 2 rather than fArchiv = 0).
    bool showArchived = false;
};

class RowPolicyScope {
  public:
    explicit RowPolicyScope(std::shared_ptr<const RowPolicy> policy);
    ~RowPolicyScope();
    RowPolicyScope(const RowPolicyScope&) = delete;
    RowPolicyScope& operator=(const RowPolicyScope&) = delete;

    // The policy of the innermost scope on the calling thread, or none.
    static const std::shared_ptr<const RowPolicy>& current();

  private:
    std::shared_ptr<const RowPolicy> previous_;
};

}  // namespace kx::db
