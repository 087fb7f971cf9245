#pragma once
// The guarded tables of a restricted connection (RestrictedReader.h): a virtual table under a
// table's own name in the temporary schema, which hands the engine only the rows the user may read
// (and, for detail tables, the masks in place of the values of rows the user may not read).
//
// Why a virtual table and not a view: the engine flattens a view into the caller's query, moves
// terms of the caller's conditions next to the view's filter (constant propagation, the branches
// of a multi-index OR, HAVING terms moved to WHERE, terms pushed into sub-queries) and may evaluate
// them first, so that an error raised by a caller's expression on a hidden row would tell that the
// row exists and what it holds. A virtual table is a barrier no plan crosses: the engine sees a row
// only when the table returns it, so no expression of the caller (a condition of WHERE, ON or
// HAVING, the column list, ORDER BY, GROUP BY, aggregates, sub-queries at any depth) is ever
// evaluated on a hidden row or on the raw value behind a mask.
//
// The table still lets the engine seek: comparisons of a column with a value (=, <, <=, >, >=, IS,
// IS NULL, IS NOT NULL) under the column's own collation go into the table's own statement, where
// the table's indexes answer them. Only comparisons go there (none can fail, and no function of the
// caller runs), only on columns whose value the caller sees as stored (never a masked one), and only
// for a value of the column's own kind (text for a text column, a number for a number column), so
// that the comparison means there what it means in the caller's query; the engine checks every
// such comparison again on the rows returned.
//
// The table has no row number: it is declared WITHOUT ROWID on the table's own primary key, so
// `rowid`, `oid` and `_rowid_` name no column of it however they are written or qualified (a
// column really named so is the column), and a caller's statement that names them fails as one
// naming an unknown column. The engine's row numbers of the table behind count the rows the user
// may not read (and those once deleted); the key counts nothing. Where the engine itself needs to
// tell rows apart (the rows of an OR answered by several seeks), it reads the key, which every
// plan reads for that reason: it is always shown as stored and never Null.
#include <sqlite3.h>

#include <string>
#include <vector>

namespace kx::db::sqlite {

// One guarded table: how its rows are read and judged.
struct GuardedSource {
    struct Column {
        std::string name;      // as declared
        std::string declared;  // the declared type, e.g. varchar(38)
        std::string collation;  // the declared collation (BINARY when none)
        std::string expr;      // what the table's statement reads for it ("" for the column itself)
        std::string mask;      // the literal shown for a row whose values are masked ("" for none)
        // Part of the table's primary key: never Null, and shown as stored (no mask, no expr).
        bool key = false;
    };
    std::string table;  // the table in the main schema, as declared
    std::vector<Column> columns;  // at least one of them a key column
    // A condition over kx_r (the table's row) that keeps the rows the user may read, or "".
    std::string readable;
    // An expression over kx_r: 1 when the row's values are shown, 0 when masked ("" for always).
    std::string shown;
    // Leading columns of the table's indexes (upper case), and those of unique ones.
    std::vector<std::string> indexed, unique;
};

// What the tables need from the connection's rights.
class GuardedHost {
  public:
    virtual ~GuardedHost() = default;
    // The source of a guarded table by its name (upper case), or nullptr.
    virtual const GuardedSource* guardedSource(const std::string& upperName) const = 0;
    // Declares a table's columns to the engine past the caller's authorizer: the engine connects a
    // guarded table again, inside the prepare of a caller's statement, whenever it read the
    // structure of the database anew (another connection or program changed it).
    virtual int declareOwn(const std::string& ddl) = 0;
    // Prepares one of the tables' own statements past the caller's authorizer.
    virtual int prepareOwn(const std::string& sql, sqlite3_stmt** st) = 0;
    // Steps one of the tables' own statements. When the engine finds the structure of the database
    // changed since the statement was prepared, it prepares the statement again inside the step:
    // that prepare is judged as prepareOwn's was, never as a caller's.
    virtual int stepOwn(sqlite3_stmt* st) = 0;
    // Whether the structure of the database is no longer the one the tables were made for.
    virtual bool structureChanged() = 0;
    // Grows whenever the tables' own statements must be prepared anew (the schema changed).
    virtual unsigned generation() const = 0;
};

class GuardedTable {
  public:
    static constexpr const char* kModule = "kx_guarded";
    // Registers the module on the connection, for the tables of host; false when the engine
    // refuses it.
    static bool registerModule(sqlite3* db, GuardedHost* host);
    // Drops the module (every guarded table must be dropped first).
    static void unregisterModule(sqlite3* db);
};

}  // namespace kx::db::sqlite
