#pragma once
// The neutral interface of a database driver: what the ADO layer needs of a connection. Every
// method raises DbError on failure; lastError() keeps the most recent one.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Cursor.h"
#include "platform/db/DbError.h"
#include "platform/db/Value.h"

namespace kx::db {

// Transaction isolation, independent of any engine. The ADO layer maps its constants onto these.
enum class IsolationLevel { Unspecified, ReadUncommitted, ReadCommitted, RepeatableRead, Serializable };

// Sees every statement the driver runs: the text as the caller wrote it (one statement of a
// command text) and the text the engine receives. Used by tests that check exact SQL.
using StatementObserver = std::function<void(std::string_view sent, std::string_view rewritten)>;

// A prepared command text: one or several statements, run in order. Parameters are the "?"
// markers of the text, counted across all its statements from the first.
class Statement {
  public:
    virtual ~Statement() = default;
    // Runs every statement; returns the rows changed by the data statements, -1 when none ran.
    virtual int64_t execute(std::span<const Value> params = {}) = 0;
    // Runs the statements and returns the rows of the first one that yields rows (the others
    // still run, in order); a cursor without columns when none does.
    virtual std::unique_ptr<Cursor> query(std::span<const Value> params = {}) = 0;
    // As execute, with values that borrow their texts and bytes: for a caller that runs one
    // statement many times with new values, alive until the call returns. A driver that binds
    // them without making Values overrides it.
    // `kept` (bit k for params[k], the first 64) names values that show the same bytes at the same
    // place as in the last executeViews of this statement, unchanged since: a driver that keeps
    // its bindings between runs may leave those bound as they are.
    virtual int64_t executeViews(std::span<const CellView> params, uint64_t kept = 0) {
        (void)kept;
        std::vector<Value> values;
        values.reserve(params.size());
        for (const CellView& c : params) values.push_back(borrowedValue(c));
        return execute(values);
    }

    // A Value that borrows what a CellView shows.
    static Value borrowedValue(const CellView& c) {
        switch (c.type) {
            case Value::Type::Integer:
                return Value(c.integer);
            case Value::Type::Real:
                return Value(c.real);
            case Value::Type::Text:
                return Value::textView(c.bytes);
            case Value::Type::Blob:
                return Value::blobView(c.bytes);
            default:
                return Value::null();
        }
    }
};

class Connection {
  public:
    virtual ~Connection() = default;

    virtual std::unique_ptr<Statement> prepare(std::string_view commandText) = 0;
    int64_t execute(std::string_view commandText, std::span<const Value> params = {}) {
        return prepare(commandText)->execute(params);
    }
    std::unique_ptr<Cursor> query(std::string_view commandText, std::span<const Value> params = {}) {
        return prepare(commandText)->query(params);
    }

    // Transactions nest: an inner begin is a save point that commit releases and rollback undoes.
    virtual void beginTransaction(IsolationLevel level = IsolationLevel::Unspecified) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual int transactionDepth() const = 0;

    // Seconds a command may run; 0 means no limit. A command that runs longer fails with
    // hresult::kTimeout and leaves no partial statement behind.
    virtual void setCommandTimeout(int seconds) = 0;
    virtual int commandTimeout() const = 0;

    // The primary-key columns of a table in key order, spelled as declared; empty when the table
    // has none. Raises kUnknownTable for a table that does not exist.
    virtual std::vector<std::string> primaryKeyColumns(std::string_view table) = 0;

    // Raises, saying why, when this connection's source is only read (a write-back asks before it
    // builds any statement); does nothing for a database.
    virtual void checkWritable() const {}

    virtual void setObserver(StatementObserver observer) = 0;
    virtual const std::optional<DbError>& lastError() const = 0;

    // Closes the connection; an open transaction is rolled back. Further calls fail.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

}  // namespace kx::db
