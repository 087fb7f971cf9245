#include "platform/db/sqlite/SqliteDatabase.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/base/AutomationError.h"
#include "platform/db/ColumnInfo.h"
#include "platform/db/DbError.h"
#include "platform/db/sqlite/QuotedName.h"
#include "platform/db/sqlite/SqliteConnection.h"
#include "platform/os/TextFileIo.h"

namespace kx::db::sqlite {
namespace {

// Triggers that stamp every row-version column from the database-wide counter.
void installRowVersionTriggers(SqliteConnection& con) {
    sqlite3* db = con.nativeHandle();
    std::vector<std::pair<std::string, std::string>> columns;  // table, column
    sqlite3_stmt* st = nullptr;
    const char* q =
        "SELECT m.name, p.name, p.type FROM sqlite_master m, pragma_table_info(m.name) p "
        "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%' ORDER BY m.name, p.cid";
    if (sqlite3_prepare_v2(db, q, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        throw DbError(hresult::kFail, sqlite3_errmsg(db));
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        auto txt = [&](int i) {
            const unsigned char* p = sqlite3_column_text(st, i);
            return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
        };
        if (typeFromDeclaration(txt(2)).isRowVersion) columns.emplace_back(txt(0), txt(1));
    }
    sqlite3_finalize(st);
    std::string sql;
    for (const auto& [table, column] : columns) {
        const std::string body = " BEGIN UPDATE KX_DBTS SET V = V + 1; UPDATE " + quoted(table) + " SET " +
                                 quoted(column) +
                                 " = KX_BE8((SELECT V FROM KX_DBTS)) WHERE rowid = NEW.rowid; END;";
        sql += "CREATE TRIGGER IF NOT EXISTS " + quoted("KX_RV_" + table + "_" + column + "_I") +
               " AFTER INSERT ON " + quoted(table) + body;
        sql += "CREATE TRIGGER IF NOT EXISTS " + quoted("KX_RV_" + table + "_" + column + "_U") +
               " AFTER UPDATE ON " + quoted(table) + body;
        // Rows the script inserted before the triggers existed get their stamps now.
        sql += "UPDATE " + quoted(table) + " SET " + quoted(column) + " = NULL WHERE " + quoted(column) +
               " IS NULL;";
    }
    if (!sql.empty()) con.executeNative(sql);
}

std::string readFile(const std::filesystem::path& p) {
    try {
        return os::readFileBytes(p);
    } catch (const automation::AutomationError&) {
        throw DbError(hresult::kFail, "Cannot read the schema script " + p.string() + ".");
    }
}

}  // namespace

void SqliteDatabase::create(const std::string& path, const std::vector<std::string>& scripts) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(path, ec)) throw DbError(hresult::kFail, "The database file " + path + " exists already.");
    // A database holds every row, whatever a user may read through the rights layer: a new one is
    // its owner's only. Made here, before the engine opens it, so it is never readable by others;
    // the engine gives its journal files the database file's mode.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw DbError(hresult::kFail,
                      "The database file " + path + " cannot be created: " + std::strerror(errno));
    ::close(fd);
    try {
        SqliteOptions o;
        o.create = true;
        o.commandTimeout = 0;
        auto con = SqliteConnection::open(path, o);
        con->executeNative("CREATE TABLE KX_DBTS (V INTEGER NOT NULL); INSERT INTO KX_DBTS (V) VALUES (0);");
        for (const std::string& script : scripts) {
            con->executeNative(script);
            installRowVersionTriggers(*con);
        }
        // The scripts create the procedure table when they define procedures; without it calls
        // and OBJECT_ID(.., 'P') still find an empty one.
        con->executeNative(
            "CREATE TABLE IF NOT EXISTS KX_PROCEDURES (NAME TEXT PRIMARY KEY COLLATE NOCASE, PARAMS TEXT NOT "
            "NULL, "
            "BODY TEXT NOT NULL);");
        con->close();
    } catch (...) {
        fs::remove(path, ec);
        fs::remove(path + "-wal", ec);
        fs::remove(path + "-shm", ec);
        throw;
    }
}

void SqliteDatabase::createFromSchemaDir(const std::string& path, const std::string& schemaDir) {
    namespace fs = std::filesystem;
    std::vector<std::string> scripts;
    scripts.push_back(readFile(fs::path(schemaDir) / "tables.sql"));
    for (const char* name : {"procedures.sql", "demo.sql"}) {
        fs::path p = fs::path(schemaDir) / name;
        std::error_code ec;
        if (fs::exists(p, ec)) scripts.push_back(readFile(p));
    }
    create(path, scripts);
}

}  // namespace kx::db::sqlite
