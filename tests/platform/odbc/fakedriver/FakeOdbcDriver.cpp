// A minimal ODBC driver for tests, loaded by the real unixODBC driver manager. It shows what a real
// server only shows on a bad day: a refused login whose message echoes the connection string
// (password included), any SQLSTATE on demand, and a query time-out the driver itself enforces.
//
// Logins: the password "right" is accepted, any other is refused with 28000.
// Statements: "RAISE <state> <message>" fails with that state and message; "WAIT" fails with HYT00
// when a query time-out is set (and succeeds otherwise); anything else succeeds without rows.
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Diag {
    std::string state;
    int native;
    std::string message;
};

struct Handle {
    SQLSMALLINT type;
    std::vector<Diag> diags;
    SQLULEN queryTimeout = 0;
};

Handle* handle(SQLHANDLE h) {
    return static_cast<Handle*>(h);
}

SQLRETURN fail(SQLHANDLE h, std::string state, int native, std::string message) {
    handle(h)->diags.push_back({std::move(state), native, "[KXFake]" + std::move(message)});
    return SQL_ERROR;
}

std::string text(SQLCHAR* s, SQLINTEGER length) {
    if (s == nullptr) return {};
    return length == SQL_NTS ? std::string(reinterpret_cast<char*>(s))
                             : std::string(reinterpret_cast<char*>(s), length);
}

std::string attribute(const std::string& connect, const std::string& key) {
    size_t pos = 0;
    while (pos < connect.size()) {
        size_t eq = connect.find('=', pos);
        if (eq == std::string::npos) break;
        std::string k = connect.substr(pos, eq - pos);
        size_t end = eq + 1;
        std::string value;
        if (end < connect.size() && connect[end] == '{') {
            ++end;
            while (end < connect.size()) {
                if (connect[end] == '}') {
                    if (end + 1 < connect.size() && connect[end + 1] == '}') {
                        value += '}';
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                value += connect[end++];
            }
            end = connect.find(';', end);
        } else {
            end = connect.find(';', eq);
            value = connect.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
        }
        if (strcasecmp(k.c_str(), key.c_str()) == 0) return value;
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return {};
}

void copyOut(const std::string& s, SQLCHAR* out, SQLSMALLINT size, SQLSMALLINT* length) {
    if (length) *length = static_cast<SQLSMALLINT>(s.size());
    if (out && size > 0) {
        const size_t n = std::min<size_t>(s.size(), static_cast<size_t>(size) - 1);
        std::memcpy(out, s.data(), n);
        out[n] = 0;
    }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) SQLRETURN SQLAllocHandle(SQLSMALLINT type, SQLHANDLE, SQLHANDLE* out) {
    *out = new Handle{type, {}};
    return SQL_SUCCESS;
}

__attribute__((visibility("default"))) SQLRETURN SQLFreeHandle(SQLSMALLINT, SQLHANDLE h) {
    delete handle(h);
    return SQL_SUCCESS;
}

__attribute__((visibility("default"))) SQLRETURN SQLSetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) {
    return SQL_SUCCESS;
}

__attribute__((visibility("default"))) SQLRETURN SQLSetConnectAttr(SQLHDBC, SQLINTEGER, SQLPOINTER,
                                                                   SQLINTEGER) {
    return SQL_SUCCESS;
}

__attribute__((visibility("default"))) SQLRETURN SQLGetConnectAttr(SQLHDBC, SQLINTEGER, SQLPOINTER value,
                                                                   SQLINTEGER, SQLINTEGER* length) {
    if (value) *static_cast<SQLUINTEGER*>(value) = 0;
    if (length) *length = 0;
    return SQL_SUCCESS;
}

__attribute__((visibility("default"))) SQLRETURN SQLDriverConnect(SQLHDBC h, SQLHWND, SQLCHAR* in,
                                                                  SQLSMALLINT inLength, SQLCHAR* out,
                                                                  SQLSMALLINT outSize, SQLSMALLINT* outLength,
                                                                  SQLUSMALLINT) {
    const std::string connect = text(in, inLength);
    if (attribute(connect, "PWD") != "right")
        return fail(h, "28000", 18456,
                    "Login failed for user '" + attribute(connect, "UID") + "'. Connection: " + connect);
    copyOut(connect, out, outSize, outLength);
    return SQL_SUCCESS;
}

__attribute__((visibility("default"))) SQLRETURN SQLDisconnect(SQLHDBC) {
    return SQL_SUCCESS;
}

__attribute__((visibility("default"))) SQLRETURN SQLGetInfo(SQLHDBC, SQLUSMALLINT type, SQLPOINTER value,
                                                            SQLSMALLINT size, SQLSMALLINT* length) {
    switch (type) {
        case SQL_DBMS_NAME:
            copyOut("KXFake", static_cast<SQLCHAR*>(value), size, length);
            break;
        case SQL_DRIVER_ODBC_VER:
            copyOut("03.00", static_cast<SQLCHAR*>(value), size, length);
            break;
        case SQL_MAX_CONCURRENT_ACTIVITIES:
            if (value) *static_cast<SQLUSMALLINT*>(value) = 1;
            break;
        default:
            if (value && size >= 4) std::memset(value, 0, 4);
            if (length) *length = 0;
    }
    return SQL_SUCCESS;
}

__attribute__((visibility("default"))) SQLRETURN SQLSetStmtAttr(SQLHSTMT h, SQLINTEGER attribute,
                                                                SQLPOINTER value, SQLINTEGER) {
    if (attribute == SQL_ATTR_QUERY_TIMEOUT) handle(h)->queryTimeout = reinterpret_cast<SQLULEN>(value);
    return SQL_SUCCESS;
}

__attribute__((visibility("default"))) SQLRETURN SQLGetStmtAttr(SQLHSTMT h, SQLINTEGER attribute,
                                                                SQLPOINTER value, SQLINTEGER,
                                                                SQLINTEGER* length) {
    if (attribute == SQL_ATTR_QUERY_TIMEOUT && value) *static_cast<SQLULEN*>(value) = handle(h)->queryTimeout;
    if (length) *length = sizeof(SQLULEN);
    return SQL_SUCCESS;
}

__attribute__((visibility("default"))) SQLRETURN SQLExecDirect(SQLHSTMT h, SQLCHAR* statement,
                                                               SQLINTEGER length) {
    handle(h)->diags.clear();
    const std::string sql = text(statement, length);
    if (sql.rfind("RAISE ", 0) == 0) {
        const size_t blank = sql.find(' ', 6);
        return fail(h, sql.substr(6, 5), 0, blank == std::string::npos ? "" : sql.substr(blank + 1));
    }
    if (sql == "WAIT" && handle(h)->queryTimeout > 0) return fail(h, "HYT00", 0, "Query timeout expired");
    return SQL_SUCCESS;
}

__attribute__((visibility("default"))) SQLRETURN SQLNumResultCols(SQLHSTMT, SQLSMALLINT* count) {
    *count = 0;
    return SQL_SUCCESS;
}

__attribute__((visibility("default"))) SQLRETURN SQLRowCount(SQLHSTMT, SQLLEN* count) {
    *count = 0;
    return SQL_SUCCESS;
}

__attribute__((visibility("default"))) SQLRETURN SQLMoreResults(SQLHSTMT) {
    return SQL_NO_DATA;
}

__attribute__((visibility("default"))) SQLRETURN SQLFreeStmt(SQLHSTMT, SQLUSMALLINT) {
    return SQL_SUCCESS;
}

__attribute__((visibility("default"))) SQLRETURN SQLCancel(SQLHSTMT) {
    return SQL_SUCCESS;
}

__attribute__((visibility("default"))) SQLRETURN SQLEndTran(SQLSMALLINT, SQLHANDLE, SQLSMALLINT) {
    return SQL_SUCCESS;
}

__attribute__((visibility("default"))) SQLRETURN SQLGetDiagRec(SQLSMALLINT, SQLHANDLE h, SQLSMALLINT record,
                                                               SQLCHAR* state, SQLINTEGER* native,
                                                               SQLCHAR* message, SQLSMALLINT size,
                                                               SQLSMALLINT* length) {
    const std::vector<Diag>& diags = handle(h)->diags;
    if (record < 1 || static_cast<size_t>(record) > diags.size()) return SQL_NO_DATA;
    const Diag& d = diags[record - 1];
    if (state) copyOut(d.state, state, 6, nullptr);
    if (native) *native = d.native;
    copyOut(d.message, message, size, length);
    return SQL_SUCCESS;
}

__attribute__((visibility("default"))) SQLRETURN SQLGetDiagField(SQLSMALLINT, SQLHANDLE h, SQLSMALLINT record,
                                                                 SQLSMALLINT field, SQLPOINTER value, SQLSMALLINT size,
                                                                 SQLSMALLINT* length) {
    const std::vector<Diag>& diags = handle(h)->diags;
    if (field == SQL_DIAG_NUMBER) {
        *static_cast<SQLINTEGER*>(value) = static_cast<SQLINTEGER>(diags.size());
        return SQL_SUCCESS;
    }
    if (field == SQL_DIAG_RETURNCODE || field == SQL_DIAG_ROW_COUNT || field == SQL_DIAG_CURSOR_ROW_COUNT) {
        if (value) std::memset(value, 0, sizeof(SQLLEN));
        return SQL_SUCCESS;
    }
    if (record < 1 || static_cast<size_t>(record) > diags.size()) return SQL_NO_DATA;
    const Diag& d = diags[record - 1];
    switch (field) {
        case SQL_DIAG_SQLSTATE: copyOut(d.state, static_cast<SQLCHAR*>(value), size, length); break;
        case SQL_DIAG_NATIVE: *static_cast<SQLINTEGER*>(value) = d.native; break;
        case SQL_DIAG_MESSAGE_TEXT: copyOut(d.message, static_cast<SQLCHAR*>(value), size, length); break;
        case SQL_DIAG_CLASS_ORIGIN:
        case SQL_DIAG_SUBCLASS_ORIGIN: copyOut("ODBC 3.0", static_cast<SQLCHAR*>(value), size, length); break;
        case SQL_DIAG_CONNECTION_NAME:
        case SQL_DIAG_SERVER_NAME: copyOut("", static_cast<SQLCHAR*>(value), size, length); break;
        default:
            if (value) std::memset(value, 0, sizeof(SQLLEN));
    }
    return SQL_SUCCESS;
}

}  // extern "C"
