/*
 * Runs a command text with its parameters on an ODBC statement handle that it shares with the
 * session and with the cursor of its latest run. Each Value is bound as a typed input parameter,
 * and long texts and blobs are sent in pieces during execution. run() is the common path: it gets
 * or reuses the handle, bumps the run counter so that older cursors see they are finished, sets
 * the query time-out or arms the session's watchdog, binds, executes and feeds the long values.
 * execute() then walks every result and adds up the row counts, while query() hands the first
 * result that has columns to an OdbcCursor.
 */
#include "platform/db/odbc/OdbcStatement.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/db/odbc/OdbcCursor.h"
#include "platform/db/odbc/OdbcError.h"
#include "platform/db/odbc/OdbcText.h"

namespace kx::db::odbc {
namespace {

// Longer texts and byte strings go as long types, sent in pieces with SQLPutData: SQL Server's
// nvarchar and varbinary parameters end at 4000 characters and 8000 bytes.
constexpr size_t kMaxShortTextUnits = 4000;
constexpr size_t kMaxShortBytes = 8000;
// Size of one SQLPutData piece (the blob transfer size of the system).
constexpr size_t kPieceBytes = 163840;

// The buffers and indicator of one bound parameter. The defaults describe a NULL varchar of size
// 1, which a Null keeps unless SQLDescribeParam supplies a better type.
struct Param {
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN size = 1;
    SQLSMALLINT digits = 0;
    SQLLEN indicator = SQL_NULL_DATA;
    SQLBIGINT integer = 0;
    double real = 0;
    WideString wide;
    std::optional<std::string_view> bytes;
    bool atExecution = false;
    char nullBuffer[2] = {};

    // The text is held as UTF-16, so byteCount is in bytes: a text of 3 units gives 6.
    const char* data() const { return bytes ? bytes->data() : reinterpret_cast<const char*>(wide.data()); }
    size_t byteCount() const { return bytes ? bytes->size() : wide.size() * sizeof(SQLWCHAR); }
};

// The column size is counted in UTF-16 units, so a character past U+FFFF counts as two. An empty
// text or blob still declares size 1. For example, a text of 5000 units is over the 4000 limit, so
// it goes as SQL_WLONGVARCHAR at execution.
void describeValue(Param& p, const Value& v) {
    switch (v.type()) {
        case Value::Type::Null:
            break;
        case Value::Type::Integer:
            p.cType = SQL_C_SBIGINT, p.sqlType = SQL_BIGINT, p.size = 19;
            p.integer = v.asInteger();
            p.indicator = 0;
            break;
        case Value::Type::Real:
            p.cType = SQL_C_DOUBLE, p.sqlType = SQL_DOUBLE, p.size = 15;
            p.real = v.asReal();
            p.indicator = 0;
            break;
        case Value::Type::Text: {
            p.cType = SQL_C_WCHAR;
            p.wide = toWide(v.bytes());
            const size_t units = p.wide.size();
            p.atExecution = units > kMaxShortTextUnits;
            p.sqlType = p.atExecution ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            p.size = std::max<size_t>(units, 1);
            p.indicator = static_cast<SQLLEN>(units * sizeof(SQLWCHAR));
            break;
        }
        case Value::Type::Blob: {
            p.cType = SQL_C_BINARY;
            p.bytes = v.bytes();
            const size_t n = p.bytes->size();
            p.atExecution = n > kMaxShortBytes;
            p.sqlType = p.atExecution ? SQL_LONGVARBINARY : SQL_VARBINARY;
            p.size = std::max<size_t>(n, 1);
            p.indicator = static_cast<SQLLEN>(n);
            break;
        }
    }
    // For a long value the indicator carries the total byte length, encoded by
    // SQL_LEN_DATA_AT_EXEC, in place of the plain length.
    if (p.atExecution) p.indicator = SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(p.byteCount()));
}

bool isBinarySqlType(SQLSMALLINT t) {
    return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY;
}

}  // namespace

OdbcStatement::OdbcStatement(std::shared_ptr<OdbcSession> session, std::string text)
    : s_(std::move(session)), text_(std::move(text)) {}

// The ticket is disarmed first so that a fired watchdog turns the failure into a time-out.
// Disarming also waits for a cancel that is in progress. The diagnostics are read before
// SQLFreeStmt, because that call replaces them with its own.
void OdbcStatement::fail(std::string_view fallback) {
    SQLHSTMT h = h_->handle.get();
    const bool timedOut = h_->watchTicket && s_->watchdog.disarm(*h_->watchTicket);
    h_->watchTicket.reset();
    DbError error = timedOut ? DbError(hresult::kTimeout, "Query timeout expired")
                             : errorFromDiagnostics(SQL_HANDLE_STMT, h, fallback, s_->password);
    SQLFreeStmt(h, SQL_CLOSE);
    s_->raise(std::move(error));
}

void OdbcStatement::run(std::span<const Value> params) {
    s_->requireOpen();
    // A handle is created on the first run, or again when the session has reset the shared handle.
    if (!h_ || !h_->handle) h_ = s_->newStatement();
    SQLHSTMT h = h_->handle.get();
    // A new run ends the result of the previous one (its cursor sees that by the run number).
    if (h_->watchTicket) s_->watchdog.disarm(*h_->watchTicket);
    h_->watchTicket.reset();
    ++h_->run;
    // SQL_CLOSE drops a pending result. SQL_RESET_PARAMS drops bindings that still point into the
    // Param buffers of the previous run, which no longer exist.
    SQLFreeStmt(h, SQL_CLOSE);
    SQLFreeStmt(h, SQL_RESET_PARAMS);

    // A negative time-out is treated as 0, which means no limit and no watchdog.
    const int timeout = std::max(0, s_->commandTimeout);
    SQLSetStmtAttrW(h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeout)),
                    0);
    bool watch = false;
    if (timeout > 0) {
        // The driver is probed once per session: the time-out is set, then read back. If the value
        // did not stick, every later run with a time-out uses the watchdog instead.
        if (!s_->keepsQueryTimeout) {
            SQLULEN kept = 0;
            SQLGetStmtAttrW(h, SQL_ATTR_QUERY_TIMEOUT, &kept, 0, nullptr);
            s_->keepsQueryTimeout = kept == static_cast<SQLULEN>(timeout);
        }
        watch = !*s_->keepsQueryTimeout;
    }

    // The buffers must stay where they are until the last piece is sent.
    std::vector<Param> bound(params.size());
    const bool hasNull = std::any_of(params.begin(), params.end(), [](const Value& v) { return v.isNull(); });
    for (size_t i = 0; i < params.size(); ++i) describeValue(bound[i], params[i]);

    bool prepared = false;
    // The statement is prepared only when a Null needs a server-described type. Otherwise it goes
    // straight to execDirect.
    if (hasNull && s_->describesParameters) {
        // A Null of the wrong type can still be refused (varchar into image): ask the server.
        if (!SQL_SUCCEEDED(s_->prepare(h, text_)))
            fail("The command could not be prepared.");
        prepared = true;
        for (size_t i = 0; i < params.size(); ++i) {
            if (!params[i].isNull()) continue;
            SQLSMALLINT type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            // A type of 0 means the driver gave no description, so the varchar default stays.
            // Binary types get SQL_C_BINARY so that the Null matches them.
            if (SQL_SUCCEEDED(SQLDescribeParam(h, static_cast<SQLUSMALLINT>(i + 1), &type, &size, &digits,
                                               &nullable)) &&
                type != 0) {
                Param& p = bound[i];
                p.sqlType = type;
                p.cType = isBinarySqlType(type) ? SQL_C_BINARY : SQL_C_CHAR;
                p.size = std::max<SQLULEN>(size, 1);
                p.digits = std::max<SQLSMALLINT>(digits, 0);
            }
        }
    }
    for (size_t i = 0; i < params.size(); ++i) {
        Param& p = bound[i];
        SQLPOINTER value = nullptr;
        SQLLEN bufferLength = 0;
        if (p.atExecution) {
            // For a long value no buffer is bound: the Param's address is the token that
            // SQLParamData returns when the driver asks for its data.
            value = &p;  // handed back by SQLParamData
        } else if (p.cType == SQL_C_SBIGINT) {
            value = &p.integer;
        } else if (p.cType == SQL_C_DOUBLE) {
            value = &p.real;
        } else if (p.indicator == SQL_NULL_DATA) {
            // A Null still gets a non-null buffer pointer; the indicator SQL_NULL_DATA is what
            // marks it as Null.
            value = p.nullBuffer;
        } else {
            value = const_cast<char*>(p.data());
            bufferLength = static_cast<SQLLEN>(p.byteCount());
        }
        if (!SQL_SUCCEEDED(SQLBindParameter(h, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.cType,
                                            p.sqlType, p.size, p.digits, value, bufferLength, &p.indicator)))
            fail("A parameter could not be bound.");
    }

    // The watchdog is armed only after binding, just before execution, so only the execution is
    // timed.
    if (watch) h_->watchTicket = s_->watchdog.arm(h, timeout);
    if (s_->observer) s_->observer(text_, text_);
    SQLRETURN r = prepared ? SQLExecute(h) : s_->execDirect(h, text_);
    // SQLParamData names the next long value, which is sent in pieces of 163840 bytes. For
    // example, 400000 bytes go as 163840, 163840 and 72320. Any return other than SQL_NEED_DATA is
    // the outcome of the execution.
    while (r == SQL_NEED_DATA) {
        SQLPOINTER token = nullptr;
        r = SQLParamData(h, &token);
        if (r != SQL_NEED_DATA) break;
        const Param& p = *static_cast<const Param*>(token);
        const size_t n = p.byteCount();
        for (size_t off = 0; off < n; off += kPieceBytes) {
            const size_t piece = std::min(kPieceBytes, n - off);
            if (!SQL_SUCCEEDED(SQLPutData(h, const_cast<char*>(p.data() + off), static_cast<SQLLEN>(piece))))
                fail("A long value could not be sent.");
        }
    }
    // SQL_NO_DATA counts as success, for example for a statement that touched no rows.
    if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) fail("The command failed.");
    lastRun_ = r;
}

// The total stays -1 when no result reports a count. Results with columns are skipped, and the
// counts of the others are added. For example, counts of 3 and 0 give 3, and a run that returned
// SQL_NO_DATA without a count gives 0.
int64_t OdbcStatement::execute(std::span<const Value> params) {
    run(params);
    SQLHSTMT h = h_->handle.get();
    int64_t total = -1;
    SQLRETURN r = lastRun_;
    for (;;) {
        SQLSMALLINT columns = 0;
        if (r != SQL_NO_DATA) SQLNumResultCols(h, &columns);
        if (columns == 0) {
            SQLLEN n = -1;
            if (SQL_SUCCEEDED(SQLRowCount(h, &n)) && n >= 0)
                total = std::max<int64_t>(total, 0) + n;
            else if (r == SQL_NO_DATA)
                total = std::max<int64_t>(total, 0);
        }
        // SQLMoreResults moves to the next result and discards any rows still unread in the
        // current one.
        r = SQLMoreResults(h);
        if (r == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(r)) fail("A statement of the command failed.");
    }
    // Every statement completed: a cancel that came too late to stop one changes nothing.
    if (h_->watchTicket) s_->watchdog.disarm(*h_->watchTicket);
    h_->watchTicket.reset();
    SQLFreeStmt(h, SQL_CLOSE);
    return total;
}

// Leading results without columns, such as the counts of set-up statements, are skipped. The
// cursor is built with true when a result set was found and false when none was. The ticket of the
// watchdog stays on h_.
std::unique_ptr<Cursor> OdbcStatement::query(std::span<const Value> params) {
    run(params);
    SQLHSTMT h = h_->handle.get();
    SQLRETURN r = lastRun_;
    for (;;) {
        SQLSMALLINT columns = 0;
        if (r != SQL_NO_DATA) SQLNumResultCols(h, &columns);
        if (columns > 0) return std::make_unique<OdbcCursor>(s_, h_, true);
        r = SQLMoreResults(h);
        if (r == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(r)) fail("A statement of the command failed.");
    }
    return std::make_unique<OdbcCursor>(s_, h_, false);
}

}  // namespace kx::db::odbc
