#include "platform/db/odbc/OdbcSession.h"

#include <algorithm>

#include "platform/db/odbc/OdbcError.h"
#include "platform/db/odbc/OdbcText.h"
#include "platform/text/Unicode.h"

namespace kx::db::odbc {
namespace {

// "db.owner.table", "db..table", "[my table]", "\"t\"": the parts from the left, brackets and quotes
// taken off (a doubled closing character inside stands for one).
std::vector<std::string> splitQualifiedName(std::string_view name) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '[' || c == '"') {
            const char close = c == '[' ? ']' : '"';
            for (++i; i < name.size(); ++i) {
                if (name[i] == close) {
                    if (i + 1 < name.size() && name[i + 1] == close) {
                        parts.back() += close;
                        ++i;
                        continue;
                    }
                    break;
                }
                parts.back() += name[i];
            }
        } else if (c == '.') {
            parts.emplace_back();
        } else if (c != ' ') {
            parts.back() += c;
        }
    }
    return parts;
}

// Search patterns of SQLTables treat "_" and "%" as wildcards; escape them.
std::string escapePattern(std::string_view s, std::string_view escape) {
    std::string out;
    for (char c : s) {
        if (!escape.empty() && (c == '_' || c == '%' || escape.find(c) == 0)) out += escape;
        out += c;
    }
    return out;
}

struct WideArg {
    WideString text;
    bool present;
    SQLWCHAR* ptr() { return present ? text.data() : nullptr; }
    SQLSMALLINT len() const { return present ? static_cast<SQLSMALLINT>(text.size()) : 0; }
};

WideArg arg(const std::string* s) {
    if (s == nullptr) return {{}, false};
    return {toWide(*s), true};
}

}  // namespace

OdbcSession::~OdbcSession() {
    close();
}

void OdbcSession::raise(DbError error) {
    lastError = error;
    throw error;
}

void OdbcSession::raiseFrom(SQLSMALLINT type, SQLHANDLE handle, std::string_view fallback) {
    raise(errorFromDiagnostics(type, handle, fallback, password));
}

void OdbcSession::requireOpen() {
    if (!open) raise(DbError(hresult::kFail, "The connection is closed."));
}

std::shared_ptr<StatementHandle> OdbcSession::newStatement() {
    requireOpen();
    SQLHANDLE h = SQL_NULL_HANDLE;
    check(SQLAllocHandle(SQL_HANDLE_STMT, dbc.get(), &h), SQL_HANDLE_DBC, dbc.get(),
          "Cannot allocate a statement.");
    auto s = std::make_shared<StatementHandle>();
    s->handle = OdbcHandle(SQL_HANDLE_STMT, h);
    std::erase_if(statements_, [](const std::weak_ptr<StatementHandle>& w) { return w.expired(); });
    statements_.push_back(s);
    return s;
}

void OdbcSession::connect(OdbcHandle& handle) {
    SQLHANDLE h = SQL_NULL_HANDLE;
    check(SQLAllocHandle(SQL_HANDLE_DBC, env.get(), &h), SQL_HANDLE_ENV, env.get(),
          "Cannot allocate a connection.");
    OdbcHandle candidate(SQL_HANDLE_DBC, h);
    const auto timeout = static_cast<SQLULEN>(std::max(0, options.connectionTimeout));
    SQLSetConnectAttrW(h, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout), 0);
    WideString text = toWide(connectString);
    const SQLRETURN r = SQLDriverConnectW(h, nullptr, text.data(), static_cast<SQLSMALLINT>(text.size()),
                                          nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    std::fill(text.begin(), text.end(), 0);
    if (!SQL_SUCCEEDED(r)) {
        DbError e = errorFromDiagnostics(SQL_HANDLE_DBC, h, "The connection failed.", password);
        const std::vector<DiagRecord> recs = readDiagnostics(SQL_HANDLE_DBC, h);
        const bool noDriver = std::any_of(recs.begin(), recs.end(), [](const DiagRecord& d) {
            return d.state == "IM002" || d.state == "IM003" ||
                   d.message.find("Can't open lib") != std::string::npos;
        });
        // Name what could not be reached: a driver that is not installed, or the server.
        std::string text = e.description();
        if (noDriver)
            text += " (ODBC driver \"" + options.settings.driver +
                    "\"; the driver is chosen by the setting KX_ODBC_DRIVER)";
        else if (e.number() != hresult::kLoginFailed)
            text += " (server \"" + server + "\")";
        raise(DbError(e.number(), redact(std::move(text), password), e.transient(), e.nativeCode()));
    }
    handle = std::move(candidate);
}

void OdbcSession::runDirect(std::string_view sql) {
    std::shared_ptr<StatementHandle> s = newStatement();
    if (observer) observer(sql, sql);
    WideString text = toWide(sql);
    const SQLRETURN r = SQLExecDirectW(s->handle.get(), text.data(), static_cast<SQLINTEGER>(text.size()));
    if (r != SQL_NO_DATA) check(r, SQL_HANDLE_STMT, s->handle.get(), "The statement failed.");
    while (SQL_SUCCEEDED(SQLMoreResults(s->handle.get()))) {
    }
}

SQLHDBC OdbcSession::catalogConnection() {
    if (activeResults == 0 || !(singleActivity || options.separateMetadataConnection)) return dbc.get();
    if (!metadataDbc) connect(metadataDbc);
    return metadataDbc.get();
}

std::vector<std::string> OdbcSession::primaryKeys(std::string_view table) {
    requireOpen();
    const std::string cacheKey = kx::text::fold(table);
    if (auto it = keyCache.find(cacheKey); it != keyCache.end()) return it->second;

    const std::vector<std::string> parts = splitQualifiedName(table);
    const std::string* name = &parts.back();
    const std::string* schema =
        parts.size() >= 2 && !parts[parts.size() - 2].empty() ? &parts[parts.size() - 2] : nullptr;
    const std::string* catalog =
        parts.size() >= 3 && !parts[parts.size() - 3].empty() ? &parts[parts.size() - 3] : nullptr;
    if (name->empty())
        raise(DbError(hresult::kUnknownTable, "Invalid object name '" + std::string(table) + "'."));

    SQLHDBC conn = catalogConnection();
    SQLHANDLE h = SQL_NULL_HANDLE;
    check(SQLAllocHandle(SQL_HANDLE_STMT, conn, &h), SQL_HANDLE_DBC, conn, "Cannot allocate a statement.");
    OdbcHandle stmt(SQL_HANDLE_STMT, h);

    WideArg c = arg(catalog), s = arg(schema), t = arg(name);
    check(SQLPrimaryKeysW(h, c.ptr(), c.len(), s.ptr(), s.len(), t.ptr(), t.len()), SQL_HANDLE_STMT, h,
          "Cannot read the primary key.");
    std::vector<std::pair<int, std::string>> columns;
    SQLRETURN r;
    while (SQL_SUCCEEDED(r = SQLFetch(h))) {
        SQLWCHAR buf[256];
        SQLLEN ind = 0;
        SQLSMALLINT seq = 0;
        SQLLEN seqInd = 0;
        check(SQLGetData(h, 4, SQL_C_WCHAR, buf, sizeof buf, &ind), SQL_HANDLE_STMT, h,
              "Cannot read the primary key.");
        SQLGetData(h, 5, SQL_C_SSHORT, &seq, 0, &seqInd);
        const size_t units = ind > 0 ? std::min<size_t>(static_cast<size_t>(ind) / sizeof(SQLWCHAR), 255) : 0;
        columns.emplace_back(seqInd == SQL_NULL_DATA ? static_cast<int>(columns.size()) : seq,
                             fromWide(buf, units));
    }
    if (r != SQL_NO_DATA) raiseFrom(SQL_HANDLE_STMT, h, "Cannot read the primary key.");
    SQLCloseCursor(h);

    if (columns.empty()) {
        // No key: the table may have none, or may not exist at all.
        SQLWCHAR escape[8] = {};
        SQLSMALLINT escLen = 0;
        SQLGetInfoW(conn, SQL_SEARCH_PATTERN_ESCAPE, escape, sizeof escape, &escLen);
        const std::string esc = fromWide(
            escape,
            std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(escLen, 0)) / sizeof(SQLWCHAR), 7));
        const std::string pattern = escapePattern(*name, esc);
        const std::string schemaPattern = schema ? escapePattern(*schema, esc) : std::string();
        WideArg sp = arg(schema ? &schemaPattern : nullptr), tp = arg(&pattern);
        check(SQLTablesW(h, c.ptr(), c.len(), sp.ptr(), sp.len(), tp.ptr(), tp.len(), nullptr, 0),
              SQL_HANDLE_STMT, h, "Cannot look up the table.");
        const bool exists = SQL_SUCCEEDED(SQLFetch(h));
        SQLCloseCursor(h);
        if (!exists)
            raise(DbError(hresult::kUnknownTable, "Invalid object name '" + std::string(table) + "'."));
    }
    std::stable_sort(columns.begin(), columns.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& c2 : columns) out.push_back(std::move(c2.second));
    keyCache[cacheKey] = out;
    return out;
}

void OdbcSession::close() noexcept {
    watchdog.disarmAll();
    for (const std::weak_ptr<StatementHandle>& w : statements_)
        if (auto s = w.lock()) s->handle.reset();
    statements_.clear();
    if (open) {
        if (depth > 0) SQLEndTran(SQL_HANDLE_DBC, dbc.get(), SQL_ROLLBACK);
        SQLDisconnect(dbc.get());
        if (metadataDbc) SQLDisconnect(metadataDbc.get());
    }
    depth = 0;
    open = false;
    activeResults = 0;
    metadataDbc.reset();
    dbc.reset();
    env.reset();
    std::fill(connectString.begin(), connectString.end(), '\0');
    connectString.clear();
}

}  // namespace kx::db::odbc
