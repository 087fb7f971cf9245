/*
 * Reads a result of an ODBC statement forward, one row at a time. The constructor takes over the
 * handle's current result, counts it among the session's active results and describes its columns.
 * That description takes metadata from SQLColAttributeW, the ADO type through declarationFor and
 * typeFromDeclaration, and key flags from the session's primaryKeys; it also picks a Fetch kind
 * per column that decides the C type readCell asks SQLGetData for. next() fetches a row and reads
 * every cell into row_, and the typed getters convert from that cached cell. A cursor is tied to
 * the run number its handle had when it was made, and errors go through fail(), which ends the
 * result and raises through the session.
 */
#include "platform/db/odbc/OdbcCursor.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/base/DateSerial.h"
#include "platform/db/odbc/OdbcColumnType.h"
#include "platform/db/odbc/OdbcError.h"
#include "platform/db/odbc/OdbcText.h"
#include "platform/text/Unicode.h"

namespace kx::db::odbc {
namespace {

// First piece of a value read with SQLGetData; later pieces are sized by what the driver says is
// left, up to the largest piece.
constexpr size_t kFirstPiece = 4096;
constexpr size_t kLargestPiece = 1 << 20;

// Reads a text attribute into a 512-unit buffer. The driver reports the length in bytes, so it is
// divided by the unit size and capped at 511 units, which leaves the terminator's place and cuts
// an overlong name short. A failed call gives an empty string, which describe() treats as the
// attribute being absent.
std::string columnText(SQLHSTMT h, SQLUSMALLINT column, SQLUSMALLINT field) {
    SQLWCHAR buf[512];
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLColAttributeW(h, column, field, buf, sizeof buf, &length, nullptr))) return {};
    const size_t units =
        std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)) / sizeof(SQLWCHAR), 511);
    return fromWideBuffer(buf, units);
}

// Numeric attributes come back through the last argument. A failed call reads as 0, which for
// SQL_DESC_NULLABLE equals SQL_NO_NULLS and so marks the column not nullable.
SQLLEN columnNumber(SQLHSTMT h, SQLUSMALLINT column, SQLUSMALLINT field) {
    SQLLEN value = 0;
    if (!SQL_SUCCEEDED(SQLColAttributeW(h, column, field, nullptr, 0, nullptr, &value))) return 0;
    return value;
}

// NUMERIC with scale 0 and precision up to 18 always fits a signed 64-bit integer, so
// DECIMAL(18,0) reads as Integer while DECIMAL(19,0) or DECIMAL(10,2) read as Real. Every type not
// listed, character types included, is read as text.
OdbcCursor::Fetch fetchFor(int adoType, int precision, int scale) {
    using namespace adotype;
    switch (adoType) {
        case kSmallInt:
        case kInteger:
        case kTinyInt:
        case kUnsignedTinyInt:
        case kBigInt:
        case kBoolean:
            return OdbcCursor::Fetch::Integer;
        case kNumeric:
            return scale == 0 && precision <= 18 ? OdbcCursor::Fetch::Integer : OdbcCursor::Fetch::Real;
        case kSingle:
        case kDouble:
        case kCurrency:
            return OdbcCursor::Fetch::Real;
        case kDate:
        case kDBDate:
        case kDBTimeStamp:
            return OdbcCursor::Fetch::Timestamp;
        case kDBTime:
            return OdbcCursor::Fetch::Time;
        case kGuid:
            return OdbcCursor::Fetch::Guid;
        case kBinary:
        case kVarBinary:
        case kLongVarBinary:
            return OdbcCursor::Fetch::Blob;
        default:
            return OdbcCursor::Fetch::Text;
    }
}

// The stored date form "YYYY-MM-DD HH:MM:SS", rounded to the nearest second.
std::string storedDate(int year, int month, int day, int hour, int minute, int second, SQLUINTEGER fraction) {
    // The fraction counts billionths of a second, so 500000000 is half a second. Rounding up
    // carries through minute, hour, day and month: 23:59:59 on the last day of December with
    // fraction 600000000 becomes 00:00:00 on January 1 of the next year.
    if (fraction >= 500000000u && ++second == 60) {
        second = 0;
        if (++minute == 60) {
            minute = 0;
            if (++hour == 24) {
                hour = 0;
                if (++day > kx::automation::daysInMonth(year, month)) {
                    day = 1;
                    if (++month > 12) month = 1, ++year;
                }
            }
        }
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return buf;
}

// Doubling ']' keeps the part intact inside brackets: a]b becomes [a]]b], which splitQualifiedName
// in the session takes apart again.
std::string quotedPart(std::string_view s) {
    std::string out = "[";
    for (char c : s) {
        out += c;
        if (c == ']') out += ']';
    }
    return out + "]";
}

}  // namespace

OdbcCursor::OdbcCursor(std::shared_ptr<OdbcSession> session, std::shared_ptr<StatementHandle> handle,
                       bool hasResult)
    : s_(std::move(session)), h_(std::move(handle)), run_(h_->run), finished_(!hasResult) {
    // A statement without a result set leaves the cursor finished at once. The time-out watch is
    // dropped and the handle's cursor closed here, so the destructor finds nothing to do.
    if (!hasResult) {
        if (h_->watchTicket) s_->watchdog.disarm(*h_->watchTicket);
        h_->watchTicket.reset();
        SQLFreeStmt(h_->handle.get(), SQL_CLOSE);
        return;
    }
    // Counted before describe() so that the key lookup, whose choice of connection depends on
    // activeResults, sees this result as open and can use the metadata connection where one active
    // statement per connection is allowed.
    ++s_->activeResults;
    try {
        describe();
    } catch (...) {
        endResult();
        if (h_->watchTicket) s_->watchdog.disarm(*h_->watchTicket);
        h_->watchTicket.reset();
        SQLFreeStmt(h_->handle.get(), SQL_CLOSE);
        throw;
    }
}

OdbcCursor::~OdbcCursor() {
    if (finished_) return;
    endResult();
    // A different run number or a reset handle means the handle now serves a newer execution or is
    // gone. Only the active-result count is given back then, and the handle is left alone.
    if (h_->run != run_ || !h_->handle) return;
    if (h_->watchTicket) s_->watchdog.disarm(*h_->watchTicket);
    h_->watchTicket.reset();
    SQLFreeStmt(h_->handle.get(), SQL_CLOSE);
}

void OdbcCursor::describe() {
    SQLHSTMT h = h_->handle.get();
    SQLSMALLINT count = 0;
    SQLNumResultCols(h, &count);
    // The current catalog is asked for once per session and cached. It lets a column's catalog be
    // left out of the qualified name when it is the one in use.
    if (s_->currentCatalog.empty()) {
        SQLWCHAR buf[256];
        SQLINTEGER length = 0;
        if (SQL_SUCCEEDED(
                SQLGetConnectAttrW(s_->dbc.get(), SQL_ATTR_CURRENT_CATALOG, buf, sizeof buf, &length)))
            s_->currentCatalog = fromWideBuffer(
                buf, std::min<size_t>(static_cast<size_t>(std::max<SQLINTEGER>(length, 0)) / sizeof(SQLWCHAR),
                                      255));
    }
    columns_.resize(count);
    fetch_.resize(count);
    row_.resize(count);
    for (SQLUSMALLINT i = 1; i <= count; ++i) {
        ColumnInfo& c = columns_[i - 1];
        c.name = columnText(h, i, SQL_DESC_NAME);
        OdbcColumnDescription d;
        d.typeName = columnText(h, i, SQL_DESC_TYPE_NAME);
        d.sqlType = columnNumber(h, i, SQL_DESC_CONCISE_TYPE);
        d.length = columnNumber(h, i, SQL_DESC_LENGTH);
        d.precision = columnNumber(h, i, SQL_DESC_PRECISION);
        d.scale = columnNumber(h, i, SQL_DESC_SCALE);
        const std::string declared = declarationFor(d);
        const TypeInfo t = typeFromDeclaration(declared);
        c.adoType = t.adoType;
        c.definedSize = t.definedSize;
        c.precision = t.precision;
        c.scale = t.scale;
        c.isLong = t.isLong;
        c.isRowVersion = t.isRowVersion;
        c.nullable = columnNumber(h, i, SQL_DESC_NULLABLE) != SQL_NO_NULLS;
        c.baseTable = columnText(h, i, SQL_DESC_BASE_TABLE_NAME);
        // With neither a base table nor a table name, the column gets no declared type, base
        // column or key flag.
        if (c.baseTable.empty()) c.baseTable = columnText(h, i, SQL_DESC_TABLE_NAME);
        if (!c.baseTable.empty()) {
            c.declaredType = declared;
            c.baseColumn = columnText(h, i, SQL_DESC_BASE_COLUMN_NAME);
            if (c.baseColumn.empty()) c.baseColumn = c.name;
            const std::string catalog = columnText(h, i, SQL_DESC_CATALOG_NAME);
            // The catalog is kept only when it differs, ignoring case, from the current one, so
            // names within the current database stay two-part.
            if (!catalog.empty() && !kx::text::equalsNoCase(catalog, s_->currentCatalog))
                c.baseCatalog = catalog;
            const std::string schema = columnText(h, i, SQL_DESC_SCHEMA_NAME);
            std::string qualified;
            // Each part is bracket-quoted. With a catalog but no schema, the empty middle part
            // gives the db..table form: catalog Sales, no schema and table Orders give
            // [Sales]..[Orders].
            if (!c.baseCatalog.empty()) qualified = quotedPart(c.baseCatalog) + ".";
            if (!schema.empty())
                qualified += quotedPart(schema) + ".";
            else if (!c.baseCatalog.empty())
                qualified += ".";
            qualified += quotedPart(c.baseTable);
            try {
                // After a table's first lookup its keys come from the session's key cache, so a
                // table with several columns is queried once. Column names are matched ignoring
                // case.
                for (const std::string& key : s_->primaryKeys(qualified))
                    if (kx::text::equalsNoCase(key, c.baseColumn)) c.isKey = true;
            } catch (const DbError&) {
                // A table the catalog functions cannot see (a view, no rights): no key, as for a
                // table without one. Writing back then fails where it needs the key.
                s_->lastError.reset();
            }
        }
        // The Fetch kind follows the derived ADO type, not the driver's SQL type, so values read
        // back in the form the column reports.
        fetch_[i - 1] = fetchFor(c.adoType, c.precision, c.scale);
    }
}

void OdbcCursor::fail(std::string_view fallback) {
    // The error is built before the handle is touched, because the next call on a statement clears
    // its diagnostics and freeing first would lose the driver's text. A stale cursor has no handle
    // of its own to ask, so only the fallback text is used.
    const bool current = h_->run == run_ && h_->handle;
    const bool timedOut = current && h_->watchTicket && s_->watchdog.disarm(*h_->watchTicket);
    if (current) h_->watchTicket.reset();
    // A disarm that returns true turns the failure into kTimeout instead of the driver's own
    // diagnostics.
    DbError error = timedOut ? DbError(hresult::kTimeout, "Query timeout expired")
                    : current
                        ? errorFromDiagnostics(SQL_HANDLE_STMT, h_->handle.get(), fallback, s_->password)
                        : DbError(hresult::kFail, std::string(fallback));
    endResult();
    if (current) SQLFreeStmt(h_->handle.get(), SQL_CLOSE);
    s_->raise(std::move(error));
}

// Drains the result sets of any further statements in the command text, with SQL_NO_DATA marking
// the end. A failure there raises through fail(), so an error that follows a good first result
// still reaches the caller at the last next().
void OdbcCursor::finish() {
    SQLHSTMT h = h_->handle.get();
    for (;;) {
        const SQLRETURN r = SQLMoreResults(h);
        if (r == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(r)) fail("A statement of the command failed.");
    }
    // Every row was read: a cancel that came too late to stop a call changes nothing.
    if (h_->watchTicket) s_->watchdog.disarm(*h_->watchTicket);
    h_->watchTicket.reset();
    endResult();
    SQLFreeStmt(h, SQL_CLOSE);
}

void OdbcCursor::endResult() {
    // finished_ makes this run at most once, so constructor, fail, finish and destructor can all
    // call it without counting a result twice.
    if (finished_) return;
    finished_ = true;
    // A connection that closed meanwhile has forgotten its active results.
    if (s_->activeResults > 0) --s_->activeResults;
}

bool OdbcCursor::next() {
    if (finished_) return false;
    if (h_->run != run_ || !h_->handle)
        fail("The result is no longer available: its command ran again or closed.");
    const SQLRETURN r = SQLFetch(h_->handle.get());
    if (r == SQL_NO_DATA) {
        finish();
        return false;
    }
    if (!SQL_SUCCEEDED(r)) fail("A row could not be read.");
    // Every cell is read right after the fetch, in ascending column order. That suits drivers that
    // allow SQLGetData only in that order, and it lets the getters be called in any order and
    // repeatedly.
    for (size_t i = 0; i < row_.size(); ++i) readCell(static_cast<int>(i));
    return true;
}

void OdbcCursor::readCell(int index) {
    SQLHSTMT h = h_->handle.get();
    const auto column = static_cast<SQLUSMALLINT>(index + 1);
    Cell& cell = row_[index];
    cell.bytes.clear();
    SQLLEN ind = 0;
    // got() raises on a failed call, since fail never returns, and otherwise tells whether the
    // value is non-null.
    auto got = [&](SQLRETURN r) {
        if (!SQL_SUCCEEDED(r)) fail("A value could not be read.");
        return ind != SQL_NULL_DATA;
    };
    switch (fetch_[index]) {
        case Fetch::Integer: {
            // Fixed-size C types ignore the buffer length, hence 0.
            SQLBIGINT v = 0;
            cell.type = got(SQLGetData(h, column, SQL_C_SBIGINT, &v, 0, &ind)) ? Value::Type::Integer
                                                                               : Value::Type::Null;
            cell.i = v;
            return;
        }
        case Fetch::Real: {
            double v = 0;
            cell.type =
                got(SQLGetData(h, column, SQL_C_DOUBLE, &v, 0, &ind)) ? Value::Type::Real : Value::Type::Null;
            cell.d = v;
            return;
        }
        case Fetch::Timestamp: {
            SQL_TIMESTAMP_STRUCT ts{};
            if (!got(SQLGetData(h, column, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind))) {
                cell.type = Value::Type::Null;
                return;
            }
            cell.type = Value::Type::Text;
            cell.bytes = storedDate(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second, ts.fraction);
            return;
        }
        case Fetch::Time: {
            SQL_TIME_STRUCT t{};
            if (!got(SQLGetData(h, column, SQL_C_TYPE_TIME, &t, sizeof t, &ind))) {
                cell.type = Value::Type::Null;
                return;
            }
            cell.type = Value::Type::Text;
            // A time-only value gets the fixed date 1899-12-30, so it takes the same stored text
            // form as a timestamp.
            cell.bytes = storedDate(1899, 12, 30, t.hour, t.minute, t.second, 0);
            return;
        }
        case Fetch::Blob: {
            // Pieces of bytes: a piece that did not hold the rest is full.
            size_t pieceSize = kFirstPiece;
            for (;;) {
                const size_t have = piece_.size();
                piece_.resize(have + pieceSize);
                const SQLRETURN r = SQLGetData(h, column, SQL_C_BINARY, piece_.data() + have,
                                               static_cast<SQLLEN>(pieceSize), &ind);
                if (r == SQL_NO_DATA) {
                    piece_.resize(have);
                    break;
                }
                if (!got(r)) {
                    piece_.clear();
                    cell.type = Value::Type::Null;
                    return;
                }
                // ind holds the bytes still unread before this call, and when they fit the piece
                // the value is complete. For 10000 bytes, the first 4096-byte piece reports 10000,
                // so the next piece is sized at 5904. The second call then reports 5904, which
                // fits and ends the loop at 10000 bytes.
                if (ind != SQL_NO_TOTAL && static_cast<size_t>(ind) <= pieceSize) {
                    piece_.resize(have + static_cast<size_t>(ind));
                    break;
                }
                // SQL_NO_TOTAL gives no length, so the piece doubles, kept between 4096 bytes and
                // 1 MiB.
                const size_t left =
                    ind == SQL_NO_TOTAL ? pieceSize * 2 : static_cast<size_t>(ind) - pieceSize;
                pieceSize = std::clamp(left, kFirstPiece, kLargestPiece);
            }
            cell.type = Value::Type::Blob;
            cell.bytes.swap(piece_);
            piece_.clear();
            return;
        }
        case Fetch::Text:
        case Fetch::Guid: {
            // Pieces of UTF-16: a piece that did not hold the rest is full but for its terminator.
            wide_.clear();
            size_t pieceUnits = kFirstPiece;
            for (;;) {
                const size_t have = wide_.size();
                wide_.resize(have + pieceUnits);
                const SQLRETURN r = SQLGetData(h, column, SQL_C_WCHAR, wide_.data() + have,
                                               static_cast<SQLLEN>(pieceUnits * sizeof(SQLWCHAR)), &ind);
                if (r == SQL_NO_DATA) {
                    wide_.resize(have);
                    break;
                }
                if (!got(r)) {
                    cell.type = Value::Type::Null;
                    return;
                }
                // A wide piece of N units holds N−1 characters and a terminator, and ind is the
                // bytes left before this call. Below N units the rest fitted; otherwise N−1 units
                // are kept and the next piece is sized for what remains plus a terminator. For
                // 5000 units with N 4096, 4095 are kept and 906 is raised to 4096; the next call
                // reports 905 units, ending at 5000.
                const size_t units =
                    ind == SQL_NO_TOTAL ? SIZE_MAX : static_cast<size_t>(ind) / sizeof(SQLWCHAR);
                if (units < pieceUnits) {
                    wide_.resize(have + units);
                    break;
                }
                wide_.resize(have + pieceUnits - 1);
                const size_t left = units == SIZE_MAX ? pieceUnits * 2 : units - (pieceUnits - 1) + 1;
                pieceUnits = std::clamp(left, kFirstPiece, kLargestPiece / sizeof(SQLWCHAR));
            }
            cell.type = Value::Type::Text;
            cell.bytes = fromWide(wide_);
            // A GUID returned without braces is upper-cased and wrapped, so ab-cd becomes {AB-CD}.
            // One that already starts with '{' is left as it is.
            if (fetch_[index] == Fetch::Guid && !cell.bytes.empty() && cell.bytes.front() != '{')
                cell.bytes = "{" + kx::text::upper(cell.bytes) + "}";
            return;
        }
    }
}

Value::Type OdbcCursor::type(int column) const {
    return row_.at(column).type;
}

// Real truncates toward zero, so 2.9 gives 2. Text is parsed as a decimal prefix, so "42abc" gives
// 42 and non-numeric text 0. Null and Blob give 0.
int64_t OdbcCursor::integer(int column) const {
    const Cell& c = row_.at(column);
    switch (c.type) {
        case Value::Type::Integer:
            return c.i;
        case Value::Type::Real:
            return static_cast<int64_t>(c.d);
        case Value::Type::Text:
            return std::strtoll(c.bytes.c_str(), nullptr, 10);
        default:
            return 0;
    }
}

// Text is parsed as a leading number, so "1.5x" gives 1.5. Null and Blob give 0.
double OdbcCursor::real(int column) const {
    const Cell& c = row_.at(column);
    switch (c.type) {
        case Value::Type::Integer:
            return static_cast<double>(c.i);
        case Value::Type::Real:
            return c.d;
        case Value::Type::Text:
            return std::strtod(c.bytes.c_str(), nullptr);
        default:
            return 0;
    }
}

// Numbers are formatted into scratch_, so that view lasts only until the next text() call. Text
// and Blob views point into the row and last until next(). %.15g keeps 15 significant digits, so
// 0.1 prints as 0.1.
std::string_view OdbcCursor::text(int column) const {
    const Cell& c = row_.at(column);
    switch (c.type) {
        case Value::Type::Integer:
            scratch_ = std::to_string(c.i);
            return scratch_;
        case Value::Type::Real: {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.15g", c.d);
            scratch_ = buf;
            return scratch_;
        }
        case Value::Type::Text:
        case Value::Type::Blob:
            return c.bytes;
        default:
            return {};
    }
}

}  // namespace kx::db::odbc
