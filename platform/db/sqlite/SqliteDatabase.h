#pragma once
// Creating an embedded database from schema scripts.
//
// Contract with the scripts (schema/tables.sql, schema/procedures.sql, schema/demo.sql, run in
// this order, each in the engine's own dialect):
//   - Column types use the server's names (varchar(n), nvarchar(n), char(n), text, ntext, int,
//     smallint, tinyint, bit, float, real, money, datetime, uniqueidentifier, image, binary(n),
//     timestamp); the driver derives ADO types and sizes from them. Text and key columns are
//     declared COLLATE CI_AS. Dates are stored as text "YYYY-MM-DD HH:MM:SS".
//   - The scripts may use the registered functions (NEWID(), GETDATE(), ...).
//   - Stored procedures are rows of KX_PROCEDURES(NAME TEXT PRIMARY KEY COLLATE NOCASE, PARAMS
//     TEXT NOT NULL, BODY TEXT NOT NULL), a table the scripts create (it is created empty after
//     them when they do not); see SqliteConnection.h for how calls bind them.
//   - Every table with a column declared `timestamp` (or `rowversion`) gets, after each script,
//     triggers that stamp that column on insert and update with the next value of the
//     database-wide counter in KX_DBTS(V), as 8 bytes most significant first; `@@dbts` reads the
//     counter's current value. Tables need their rowid (no WITHOUT ROWID tables).
#include <string>
#include <vector>

namespace kx::db::sqlite {

class SqliteDatabase {
  public:
    // Creates a new database file (an existing file is refused) and runs the scripts' texts in
    // order. On failure the half-made file is removed and DbError raised.
    static void create(const std::string& path, const std::vector<std::string>& scripts);
    // create() with the files tables.sql, procedures.sql and demo.sql of `schemaDir`; a missing
    // procedures.sql or demo.sql is passed over, a missing tables.sql is an error.
    static void createFromSchemaDir(const std::string& path, const std::string& schemaDir);
};

}  // namespace kx::db::sqlite
