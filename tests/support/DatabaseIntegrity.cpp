#include "support/DatabaseIntegrity.h"

#include <sqlite3.h>

#include "platform/db/sqlite/SqliteConnection.h"

namespace kx::test {

std::string integrityCheck(const std::string& dbPath) {
    // On a connection of the library, which knows the collations the database's indexes use.
    auto con = kx::db::sqlite::SqliteConnection::open(dbPath, {});
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(con->nativeHandle(), "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK)
        return std::string("cannot check: ") + sqlite3_errmsg(con->nativeHandle());
    std::string rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (!rows.empty()) rows += '\n';
        const unsigned char* text = sqlite3_column_text(st, 0);
        rows += text ? reinterpret_cast<const char*>(text) : "";
    }
    if (rc != SQLITE_DONE) rows += std::string("\ncheck ended: ") + sqlite3_errmsg(con->nativeHandle());
    sqlite3_finalize(st);
    return rows;
}

}  // namespace kx::test
