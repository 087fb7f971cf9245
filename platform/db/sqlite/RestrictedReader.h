#pragma once
// The engine side of row rights (RowPolicy.h) on one connection of the embedded driver.
//
// install() puts, for every table of the policy, a guarded table (GuardedTable.h: a virtual table
// that returns only what the user may read) under the table's own name in front of the table (the
// engine resolves an unqualified name to the temporary schema first):
//
//   table with access list   its rows whose access list the rule allows (and fArchiv = 0, or < 2
//                            when archived rows are shown)
//   detail table             every row; the values of a row the rule does not allow, or whose
//                            master the rule does not allow (or that has none), are masked by type
//                            (0, the date 0, '' or "-Keine Leseberechtigung-"), its option and link
//                            keys by Null; its own key, access list and master and field-type keys
//                            stay (db::ReadMask). Conditions, sorting and aggregates see only what
//                            the caller is shown, whatever join condition brought the row.
//   feature link (ADMKM ...) links of a record the rule allows
//   ARCHIV                   entries whose activity the rule allows or no longer exists (none
//                            without an activity)
//   BLOB                     documents of an allowed activity or archive entry
//   TAPI                     phone index rows of an allowed address
//   BEN                      every user, with the password column ''
//
// The engine sees a row of these tables only once the rule allowed it, so no expression of the
// caller is ever evaluated on a row the user may not read, or on a value behind a mask, whatever
// plan the engine picks: a caller's condition that fails on a chosen value fails alike whatever the
// hidden rows hold. The rules run as functions of the connection inside the guarded tables' own
// statements (KX_ROW_READABLE(acl), and for rows judged through another record
// KX_DETAIL_READABLE(acl, master, masterKey), KX_LINK_READABLE(record, key), KX_ACTIVITY_READABLE,
// KX_ADDRESS_READABLE, KX_DOCUMENT_READABLE, which look that record up themselves), calling the
// policy's own decision once per distinct list. authorize() then refuses everything of a caller's
// statement but reading: a table of the main database is read only by the guarded tables or when
// the policy lets everyone read it; the engine's own tables, pragmas, other schemas, the engine's
// row numbers (rowid, oid, _rowid_: the guarded tables have none, GuardedTable.h) and every
// function outside the allow list (the functions the driver registers and harmless built-ins) are
// refused. Lengths and depths are limited so that no value can take the process's memory. A
// mistake of any text analysis above thus fails as a refusal.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/db/RowPolicy.h"
#include "platform/db/sqlite/GuardedTable.h"

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;
struct sqlite3_stmt;

namespace kx::db::sqlite {

class RestrictedReader final : public GuardedHost {
  public:
    // Raises DbError when the engine refuses a view or function.
    static std::unique_ptr<RestrictedReader> install(sqlite3* db, std::shared_ptr<const RowPolicy> policy);
    ~RestrictedReader() override;
    RestrictedReader(const RestrictedReader&) = delete;
    RestrictedReader& operator=(const RestrictedReader&) = delete;

    // Makes the guarded tables the engine text of a statement names (the others stay unmade, and
    // their tables refused). Runs the driver's own statements: the caller lets them past the
    // authorizer. Raises DbError.
    void ensureViews(std::string_view engineSql);
    // Whether a table of the temporary schema is one of the guarded tables made here: its columns
    // are those of the main table of the same name.
    bool guards(const std::string& table) const;
    // Drops the guarded tables and functions and restores the limits; the connection reads as
    // before.
    void uninstall() noexcept;
    // Puts another policy of the same tables (of another user, or the same user's rights read
    // anew) in place of the one in force, keeping the guarded tables and functions made; the rules
    // answer afresh from then on. False, changing nothing, when the policy's tables or the schema
    // differ: the caller installs anew.
    bool adopt(std::shared_ptr<const RowPolicy> policy);
    // Lets go of the policy (and the user objects its rules hold): until the next adopt every rule
    // refuses every row, and the authorizer every table but the guarded ones.
    void release() noexcept;
    const std::shared_ptr<const RowPolicy>& policy() const { return policy_; }

    // The authorizer's answer (SQLITE_OK or SQLITE_DENY) for one action of a caller's statement.
    int authorize(int action, const char* arg1, const char* arg2, const char* schema, const char* context) const;
    // Why the engine text of a caller's statement is refused before it is compiled, or "": a
    // common table expression could carry the name of one of our views.
    static std::string refusal(std::string_view engineSql);
    // Whether the authorizer refused a row number of the engine since the last call (the
    // statement being prepared named one): the caller then reports it by rowNumberText.
    bool takeRowNumberDenial();
    // The refusal of a statement that names a row number: an unknown column, as the server has it.
    static std::string rowNumberText(std::string_view engineSql);
    // The message of an error raised while rows are read, without the values it may quote.
    static std::string withoutData(const std::string& message);
    // The text of a refused action.
    static const char* deniedText();

    // GuardedHost
    const GuardedSource* guardedSource(const std::string& upperName) const override;
    int declareOwn(const std::string& ddl) override;
    int prepareOwn(const std::string& sql, sqlite3_stmt** st) override;
    int stepOwn(sqlite3_stmt* st) override;
    bool structureChanged() override { return schemaVersion() != version_; }
    unsigned generation() const override { return generation_; }

  private:
    RestrictedReader(sqlite3* db, std::shared_ptr<const RowPolicy> policy);
    static void linkRule(sqlite3_context* ctx, int argc, sqlite3_value** argv);
    bool recordReadable(const std::string& record, sqlite3_value* key);
    static void rowRule(sqlite3_context* ctx, int argc, sqlite3_value** argv);
    static void detailRule(sqlite3_context* ctx, int argc, sqlite3_value** argv);
    static void activityRule(sqlite3_context* ctx, int argc, sqlite3_value** argv);
    static void addressRule(sqlite3_context* ctx, int argc, sqlite3_value** argv);
    static void documentRule(sqlite3_context* ctx, int argc, sqlite3_value** argv);
    bool mayReadRow(std::string_view acl);
    bool mayReadDetail(std::string_view acl);
    bool activityReadable(sqlite3_value* key);
    std::optional<std::string> lookUp(sqlite3_stmt* st, sqlite3_value* key);
    void finalizeLookups() noexcept;
    bool allowedFunction(const char* name) const;
    // The structure's version, "" when it could not be read (the step's code in versionStep_).
    std::string schemaVersion();

    sqlite3* db_;
    std::shared_ptr<const RowPolicy> policy_;
  public:
    struct Setup;

  private:
    std::shared_ptr<const Setup> setup_;        // every view the policy has, made or not
    std::unordered_set<std::string> created_;  // the guarded tables made on this connection, upper case
    std::string lastEnsured_;                  // the last text ensureViews found nothing to make for
    // One of the driver's own statements (of the guarded tables or the rules) is being prepared or
    // stepped, so that the engine's prepare of it passes the caller's authorizer; never while code
    // outside the driver runs (the policy's rules).
    bool own_ = false;
    mutable bool rowNumberDenied_ = false;     // the authorizer refused a row number (takeRowNumberDenial)
    unsigned generation_ = 0;
    // The answers of the policy by access list; looked up by the text the engine hands over, with
    // no copy of it.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, bool, TextHash, std::equal_to<>> rowAnswers_, detailAnswers_;
    // SELECT ACL FROM <record> WHERE DSN = ?1, by the record's table (upper case), for the detail
    // and link tables made.
    std::unordered_map<std::string, sqlite3_stmt*> masterAcl_;
    int savedLimits_[12] = {};
    bool limited_ = false;
    sqlite3_stmt* activityAcl_ = nullptr;      // SELECT ACL FROM AKT WHERE DSN = ?1
    sqlite3_stmt* addressAcl_ = nullptr;       // SELECT ACL FROM AD WHERE DSN = ?1
    sqlite3_stmt* archiveActivity_ = nullptr;  // SELECT AKT_DSN FROM ARCHIV WHERE DSN = ?1
    sqlite3_stmt* schemaVersion_ = nullptr;    // PRAGMA main.schema_version
    std::string version_;                      // the schema version the setup was made for
    int versionStep_ = 0;                      // what the last read of the version gave (SQLITE_ROW)
    RowPolicy shape_;                          // the policy's tables the setup was made for (no rules)
};

}  // namespace kx::db::sqlite
