#include "platform/db/odbc/OdbcConnection.h"

#include <sqlext.h>

#include <cstdlib>

#include "platform/db/SingleSelect.h"
#include "platform/db/odbc/OdbcError.h"
#include "platform/db/odbc/OdbcSession.h"
#include "platform/db/odbc/OdbcStatement.h"
#include "platform/db/odbc/OdbcText.h"

namespace kx::db::odbc {
namespace {

std::string environment(const char* name, std::string fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::string(v) : fallback;
}

// A value as the ODBC connection-string grammar wants it: plain when it can be, otherwise in braces
// with "}" doubled.
std::string attributeValue(std::string_view v) {
    const bool plain = v.find_first_of(";{}") == std::string_view::npos &&
                       (v.empty() || (v.front() != ' ' && v.back() != ' '));
    if (plain) return std::string(v);
    std::string out = "{";
    for (char c : v) {
        out += c;
        if (c == '}') out += '}';
    }
    return out + "}";
}

SQLULEN isolationAttribute(IsolationLevel level) {
    switch (level) {
        case IsolationLevel::ReadUncommitted:
            return SQL_TXN_READ_UNCOMMITTED;
        case IsolationLevel::ReadCommitted:
            return SQL_TXN_READ_COMMITTED;
        case IsolationLevel::RepeatableRead:
            return SQL_TXN_REPEATABLE_READ;
        case IsolationLevel::Serializable:
            return SQL_TXN_SERIALIZABLE;
        case IsolationLevel::Unspecified:
            break;
    }
    return 0;
}

std::string savepointName(int depth) {
    return "kx_save_" + std::to_string(depth);
}

}  // namespace

OdbcSettings OdbcSettings::fromEnvironment() {
    OdbcSettings s;
    s.driver = environment("KX_ODBC_DRIVER", s.driver);
    s.attributes = environment("KX_ODBC_ATTRIBUTES", "");
    s.initSql = environment("KX_ODBC_INIT_SQL", "");
    return s;
}

std::string odbcConnectString(const OdbcLogin& login, const OdbcSettings& settings) {
    std::string out = "DRIVER={";
    for (char c : settings.driver) {
        out += c;
        if (c == '}') out += '}';
    }
    out += "};SERVER=" + attributeValue(login.server) + ";";
    if (!login.database.empty()) out += "DATABASE=" + attributeValue(login.database) + ";";
    if (!login.userId.empty() || !login.password.empty()) {
        out += "UID=" + attributeValue(login.userId) + ";";
        out += "PWD=" + attributeValue(login.password) + ";";
    }
    if (!settings.attributes.empty()) {
        out += settings.attributes;
        if (out.back() != ';') out += ';';
    }
    return out;
}

std::unique_ptr<OdbcConnection> OdbcConnection::open(const OdbcLogin& login, const OdbcOptions& options) {
    auto s = std::make_shared<OdbcSession>();
    s->options = options;
    s->commandTimeout = options.commandTimeout;
    s->password = login.password;
    s->server = login.server;
    s->connectString = odbcConnectString(login, options.settings);

    SQLHANDLE env = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        s->raise(DbError(hresult::kFail, "The ODBC driver manager could not be initialised."));
    s->env = OdbcHandle(SQL_HANDLE_ENV, env);
    s->check(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
             SQL_HANDLE_ENV, env, "The ODBC driver manager refused ODBC 3.");
    s->connect(s->dbc);
    s->open = true;

    SQLHDBC dbc = s->dbc.get();
    SQLWCHAR name[128] = {};
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetInfoW(dbc, SQL_DBMS_NAME, name, sizeof name, &length)))
        s->dbmsName = fromWideBuffer(
            name,
            std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)) / sizeof(SQLWCHAR), 127));
    s->sqlServer = s->dbmsName.find("SQL Server") != std::string::npos;
    SQLUSMALLINT activities = 0;
    if (SQL_SUCCEEDED(
            SQLGetInfoW(dbc, SQL_MAX_CONCURRENT_ACTIVITIES, &activities, sizeof activities, nullptr)))
        s->singleActivity = activities == 1;
    SQLUSMALLINT supported = SQL_FALSE;
    if (SQL_SUCCEEDED(SQLGetFunctions(dbc, SQL_API_SQLDESCRIBEPARAM, &supported)))
        s->describesParameters = supported == SQL_TRUE;

    if (!options.settings.initSql.empty()) s->runDirect(options.settings.initSql);
    return std::unique_ptr<OdbcConnection>(new OdbcConnection(std::move(s)));
}

OdbcConnection::~OdbcConnection() {
    s_->close();
}

std::unique_ptr<Statement> OdbcConnection::prepare(std::string_view commandText) {
    s_->requireOpen();
    // The server cannot be asked whether a text is one statement that reads; the text is read as it
    // would split it.
    if (SingleSelectScope::active() && !SingleSelect::check(commandText))
        s_->raise(DbError(hresult::kCommandText, SingleSelect::refusalText()));
    return std::make_unique<OdbcStatement>(s_, std::string(commandText));
}

void OdbcConnection::beginTransaction(IsolationLevel level) {
    s_->requireOpen();
    if (s_->depth > 0) {
        // Nested: a save point in the server's dialect.
        const std::string name = savepointName(s_->depth + 1);
        s_->runDirect(s_->sqlServer ? "SAVE TRANSACTION " + name : "SAVEPOINT " + name);
        ++s_->depth;
        return;
    }
    SQLHDBC dbc = s_->dbc.get();
    if (const SQLULEN iso = isolationAttribute(level); iso != 0) {
        // A driver that offers only a stronger level takes that one and says so (01S02).
        s_->check(SQLSetConnectAttrW(dbc, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(iso), 0),
                  SQL_HANDLE_DBC, dbc, "The isolation level is not supported.");
    }
    s_->check(
        SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
        SQL_HANDLE_DBC, dbc, "The transaction could not begin.");
    s_->depth = 1;
}

void OdbcConnection::commit() {
    s_->requireOpen();
    if (s_->depth == 0) s_->raise(DbError(hresult::kFail, "No transaction is active."));
    if (s_->depth > 1) {
        // SQL Server keeps a save point until the transaction ends; others release it.
        if (!s_->sqlServer) s_->runDirect("RELEASE SAVEPOINT " + savepointName(s_->depth));
        --s_->depth;
        return;
    }
    SQLHDBC dbc = s_->dbc.get();
    const SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    if (!SQL_SUCCEEDED(r)) s_->raiseFrom(SQL_HANDLE_DBC, dbc, "The transaction could not be committed.");
    s_->depth = 0;
    s_->check(
        SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
        SQL_HANDLE_DBC, dbc, "Auto-commit could not be restored.");
}

void OdbcConnection::rollback() {
    s_->requireOpen();
    if (s_->depth == 0) s_->raise(DbError(hresult::kFail, "No transaction is active."));
    if (s_->depth > 1) {
        const std::string name = savepointName(s_->depth);
        if (s_->sqlServer) {
            s_->runDirect("ROLLBACK TRANSACTION " + name);
        } else {
            s_->runDirect("ROLLBACK TO SAVEPOINT " + name);
            s_->runDirect("RELEASE SAVEPOINT " + name);
        }
        --s_->depth;
        return;
    }
    SQLHDBC dbc = s_->dbc.get();
    s_->depth = 0;
    const SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    if (!SQL_SUCCEEDED(r)) s_->raiseFrom(SQL_HANDLE_DBC, dbc, "The transaction could not be rolled back.");
}

int OdbcConnection::transactionDepth() const {
    return s_->depth;
}

void OdbcConnection::setCommandTimeout(int seconds) {
    s_->commandTimeout = std::max(0, seconds);
}

int OdbcConnection::commandTimeout() const {
    return s_->commandTimeout;
}

std::vector<std::string> OdbcConnection::primaryKeyColumns(std::string_view table) {
    return s_->primaryKeys(table);
}

void OdbcConnection::setObserver(StatementObserver observer) {
    s_->observer = std::move(observer);
}

const std::optional<DbError>& OdbcConnection::lastError() const {
    return s_->lastError;
}

void OdbcConnection::close() {
    s_->close();
}

bool OdbcConnection::isOpen() const {
    return s_->open;
}

std::string OdbcConnection::dbmsName() const {
    return s_->dbmsName;
}

}  // namespace kx::db::odbc
