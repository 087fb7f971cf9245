#include "platform/db/odbc/OdbcSession.h"

#include <dlfcn.h>
#include <locale.h>
#include <sqlext.h>
#include <strings.h>

#include <algorithm>
#include <cstring>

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

// Allocates a connection handle whose text reaches a driver without wide functions as UTF-8.
//
// We call the wide functions only. For a driver that has none (the SQLite ODBC driver, many Linux
// drivers), unixODBC narrows the text to the character set of the locale in force when the
// connection handle is allocated; the libraries set no locale, so in a program of the "C" locale
// every character past ASCII would reach the driver as its low byte: a database path with an
// umlaut names another file, and statements store Latin-1 where the driver keeps UTF-8. The handle
// is therefore allocated under a UTF-8 character-type locale for this thread alone. A driver with
// wide functions (FreeTDS for SQL Server) gets UTF-16 unchanged either way.
SQLRETURN allocateConnection(SQLHANDLE env, SQLHANDLE* handle) {
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 == static_cast<locale_t>(nullptr)) return SQLAllocHandle(SQL_HANDLE_DBC, env, handle);
    const locale_t previous = ::uselocale(utf8);
    const SQLRETURN r = SQLAllocHandle(SQL_HANDLE_DBC, env, handle);
    ::uselocale(previous);
    return r;
}

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// True when the library of `driver` (a name registered with the driver manager, or a library's
// path) has no wide connect function. unixODBC narrows the connection string for such a driver
// into a buffer of one byte per UTF-16 unit (and one more); a UTF-8 text that needs more (two
// characters past ASCII, say a database path with "äö") does not fit, and the manager falls back
// to the low byte of each unit, so the driver gets Latin-1 and the path names another file.
bool driverLacksWideConnect(SQLHENV env, const std::string& driver) {
    std::string library = driver;
    SQLCHAR name[256];
    SQLCHAR attributes[4096];
    SQLSMALLINT nameLength = 0, attributesLength = 0;
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST;
         SQL_SUCCEEDED(SQLDrivers(env, direction, name, sizeof name, &nameLength, attributes, sizeof attributes,
                                  &attributesLength));
         direction = SQL_FETCH_NEXT) {
        if (!text::equalsNoCase(reinterpret_cast<const char*>(name), driver)) continue;
        // "key=value" pairs, each ended by a NUL, the list by a second one.
        for (const char* a = reinterpret_cast<const char*>(attributes); *a; a += std::strlen(a) + 1)
            if (::strncasecmp(a, "Driver=", 7) == 0) library = a + 7;
    }
    void* handle = ::dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) return false;  // the manager will say why it cannot load it
    const bool lacks = ::dlsym(handle, "SQLDriverConnectW") == nullptr;
    ::dlclose(handle);
    return lacks;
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
    check(allocateConnection(env.get(), &h), SQL_HANDLE_ENV, env.get(),
          "Cannot allocate a connection.");
    OdbcHandle candidate(SQL_HANDLE_DBC, h);
    const auto timeout = static_cast<SQLULEN>(std::max(0, options.connectionTimeout));
    SQLSetConnectAttrW(h, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout), 0);
    narrowDriver = driverLacksWideConnect(env.get(), options.settings.driver);
    SQLRETURN r;
    if (narrowDriver && !isAscii(connectString)) {
        // Such a driver takes the narrow text as it stands: UTF-8, as the handle's text is.
        std::string narrow = connectString;
        r = SQLDriverConnect(h, nullptr, reinterpret_cast<SQLCHAR*>(narrow.data()), SQL_NTS, nullptr, 0, nullptr,
                             SQL_DRIVER_NOPROMPT);
        std::fill(narrow.begin(), narrow.end(), '\0');
    } else {
        WideString text = toWide(connectString);
        r = SQLDriverConnectW(h, nullptr, text.data(), static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                              SQL_DRIVER_NOPROMPT);
        std::fill(text.begin(), text.end(), 0);
    }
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
    const SQLRETURN r = execDirect(s->handle.get(), sql);
    if (r != SQL_NO_DATA) check(r, SQL_HANDLE_STMT, s->handle.get(), "The statement failed.");
    while (SQL_SUCCEEDED(SQLMoreResults(s->handle.get()))) {
    }
}

SQLRETURN OdbcSession::prepare(SQLHSTMT h, std::string_view sql) const {
    if (narrowDriver) {
        std::string text(sql);
        return SQLPrepare(h, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
    }
    WideString text = toWide(sql);
    return SQLPrepareW(h, text.data(), static_cast<SQLINTEGER>(text.size()));
}

SQLRETURN OdbcSession::execDirect(SQLHSTMT h, std::string_view sql) const {
    if (narrowDriver) {
        std::string text(sql);
        return SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
    }
    WideString text = toWide(sql);
    return SQLExecDirectW(h, text.data(), static_cast<SQLINTEGER>(text.size()));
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
                             fromWideBuffer(buf, units));
    }
    if (r != SQL_NO_DATA) raiseFrom(SQL_HANDLE_STMT, h, "Cannot read the primary key.");
    SQLCloseCursor(h);

    if (columns.empty()) {
        // No key: the table may have none, or may not exist at all.
        SQLWCHAR escape[8] = {};
        SQLSMALLINT escLen = 0;
        SQLGetInfoW(conn, SQL_SEARCH_PATTERN_ESCAPE, escape, sizeof escape, &escLen);
        const std::string esc = fromWideBuffer(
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
