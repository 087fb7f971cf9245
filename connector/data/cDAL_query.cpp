// cDAL: queries on a connection of their own, the time-out fallback, the database log, statements
// and the thin query members.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "connector/data/cDAL.h"
#include "connector/data/cDBUtil.h"
#include "connector/data/dalSupport.h"
#include "connector/util/cLangPack.h"
#include "connector/util/cUtil.h"
#include "platform/ado/AdoConstants.h"
#include "platform/automation/DateFunctions.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/AutomationError.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/DbError.h"
#include "platform/db/LockWaits.h"
#include "platform/os/Clock.h"
#include "platform/text/DateText.h"
#include "platform/text/Strings.h"
#include "platform/ui/Ui.h"

namespace kx::connector {

using namespace kx::automation;
using kx::ado::adLockReadOnly;

namespace {

constexpr int32_t kLoginFailed = static_cast<int32_t>(0x80040E4Du);
constexpr int32_t kCommandText = static_cast<int32_t>(0x80040E14u);
constexpr int32_t kTimeout = static_cast<int32_t>(0x80040E31u);

constexpr const char* kFallbackQuery = "SELECT TOP 0 dsn FROM Std";

std::string hexNumber(int32_t number) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", static_cast<uint32_t>(number));
    return buffer;
}

// Without a screen nobody reads the server-error dialog or closes it early: the retries of an
// unattended caller wait a short, growing time instead (1, 2, 4 seconds), so a lost server ends
// the call within seconds rather than minutes.
std::chrono::milliseconds headlessRetryWait(int attempt) {
    return std::chrono::seconds(1 << std::min(attempt - 1, 5));
}

// Lost connections and locked databases may go away; nothing else is worth a second attempt. A
// database still locked when the wait the calling program allows for locks has run out
// (db::LockWaitLimit) is not waited for again: the program promised its user that wait, not four.
bool isTransient(const AutomationError& e) {
    const auto* dbError = dynamic_cast<const db::DbError*>(&e);
    return dbError && dbError->transient() && !db::LockWaitLimit::over();
}

// The pause before the next attempt, never past the end of the calling program's lock wait.
std::chrono::milliseconds retryWait(int attempt) {
    std::chrono::milliseconds wait = headlessRetryWait(attempt);
    if (const auto deadline = db::LockWaitLimit::deadline())
        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*deadline - db::LockWaitLimit::Clock::now()));
    // The deadline may have passed since the failure was judged transient: no wait then.
    return std::max(wait, std::chrono::milliseconds::zero());
}

// Removes the connection string and its password from a text that is about to be written or
// shown. Drivers keep passwords out of their texts; this holds the log to that whatever reported
// the error.
std::string withoutSecrets(std::string text, const std::string& connect) {
    if (!connect.empty()) text = text::replace(text, connect, "***");
    const std::string password = db::parseConnectionString(connect).password;
    if (!password.empty()) text = text::replace(text, password, "***");
    return text;
}

// One entry of kxdb.log in the private temporary folder: time, number and description; the SQL as
// passed; 28 asterisks. The log is created 0600 and never through a link; a log that cannot be
// written is no reason to fail the query (LogFile ignores its own failures).
void writeDbLog(cUtil& util, const AutomationError& e, const std::string& sql, const std::string& connect,
                const std::string& member = {}) {
    std::string path = util.GetTempPath() + "kxdb.log";
    const std::string description = (member.empty() ? "" : member + ": ") + e.description();
    Variant entry(text::formatGeneralDate(Now()) + " " + hexNumber(e.number()) + " " +
                  withoutSecrets(description, connect) + "\r\n" + sql + "\r\n" + std::string(28, '*'));
    util.LogFile(path, entry);
}

std::string translate(const std::string& s) {
    Dispatch pack(threadLanguagePack());
    return pack.call("TranslateString", {Variant(s)}).toString();
}

void closeQuietly(const cDAL::ConnectionPtr& con) {
    if (!con) return;
    try {
        if (con->isOpen()) con->Close();
    } catch (...) {
    }
}

}  // namespace

cDAL::RecordsetPtr cDAL::GetRecordset(const std::string& strConnect, const std::string& sql, int32_t LockType,
                                      bool blnUseTimeOut) {
    return runQuery(strConnect, sql, LockType, blnUseTimeOut, 0).recordset;
}

cDAL::QueryResult cDAL::Query(const std::string& strConnect, const std::string& sql, int32_t LockType,
                              bool blnUseTimeOut) {
    return runQuery(strConnect, sql, LockType, blnUseTimeOut, 0);
}

cDAL::QueryResult cDAL::runQuery(const std::string& strConnect, const std::string& sql, int32_t lockType,
                                 bool useTimeOut, int depth) {
    if (auto enlisted = data_detail::enlistedConnection(strConnect)) {
        // Inside the thread's write transaction: its connection and isolation hold, and a failure
        // ends the transaction's work at once (a retry or an empty stand-in would hide it).
        auto rs = make<ado::Recordset>();
        rs->setCursorLocation(ado::adUseClient);
        rs->Open(Variant(sql), Variant(ObjectPtr(enlisted)), ado::adOpenStatic, lockType);
        rs->setActiveConnection(Variant::nothing());
        return {rs, false};
    }
    for (int attempt = 1;; ++attempt) {
        ConnectionPtr con;
        try {
            con = make<ado::Connection>();
            con->setConnectionString(strConnect);
            if (useTimeOut)
                con->setCommandTimeout(SqlTimeOut_ < 0 ? 300 : SqlTimeOut_);
            else
                con->setConnectionTimeout(ConnectionTimeOut_ < 0 ? 300 : ConnectionTimeOut_);
            if (IsolationLevel_ != 0) con->setIsolationLevel(IsolationLevel_);
            con->Open();
            auto rs = make<ado::Recordset>();
            rs->setCursorLocation(ado::adUseClient);
            if (IsolationLevel_ != 0) con->BeginTrans();
            rs->Open(Variant(sql), Variant(ObjectPtr(con)), ado::adOpenStatic, lockType);
            if (IsolationLevel_ != 0) con->CommitTrans();
            rs->setActiveConnection(Variant::nothing());
            con->Close();
            return {rs, false};
        } catch (const AutomationError& e) {
            // The attempt's connection goes with its transaction, uncommitted.
            closeQuietly(con);
            const int32_t number = e.number();
            if (number == kLoginFailed || number == kCommandText) throw;
            writeDbLog(*util_, e, sql, strConnect);
            if (number == kTimeout) {
                // The fallback's own query falls back no further: the call ends with Nothing (its
                // caller has already been told of the time-out, so no second message either).
                if (depth > 0) return {nullptr, true};
                if (!IsDienst_) {
                    ui::MessageBox box;
                    box.text = translate("Timeout abgelaufen.") + "\r\n" +
                               translate("Datenbankabfrage wurde wegen Zeitüberschreitung abgebrochen.");
                    box.title = "Kexaro";
                    box.buttons = ui::Buttons::OK;
                    box.icon = ui::Icon::Exclamation;
                    ui::current().messageBox(box);
                }
                return {GetEmptyRecordset(strConnect, sql), true};
            }
            // Only a failure that may go away is worth the wait; the last one is raised as it is.
            if (!isTransient(e) || attempt >= kMaxAttempts) throw;
            if (ui::current().hasScreen())
                make<cDBUtil>()->ShowError(hexNumber(number) + " " +
                                           withoutSecrets(e.description(), strConnect));
            else
                os::clock().sleep(retryWait(attempt));
        }
    }
}

cDAL::RecordsetPtr cDAL::GetEmptyRecordset(const std::string& strConnect, const std::string& sql) {
    // Positions come from the upper-cased text; simple case mapping keeps the character count, so
    // they hold for the text itself, whose letters stay as they are.
    const std::string upper = text::uCase(sql);
    const int64_t select = text::inStr(upper, "SELECT ");
    const int64_t top = text::inStr(upper, " TOP ");
    std::string empty = kFallbackQuery;
    if (select > 0 && (top == 0 || top > 20))
        empty = text::left(sql, select + 6) + "TOP 0 " + text::mid(sql, select + 7);
    try {
        return runQuery(strConnect, empty, adLockReadOnly, true, 1).recordset;
    } catch (const AutomationError&) {
    }
    try {
        return runQuery(strConnect, kFallbackQuery, adLockReadOnly, true, 1).recordset;
    } catch (const AutomationError&) {
        return nullptr;
    }
}

// --- members built on GetRecordset ----------------------------------------------------------------

namespace {

std::string quoted(const std::string& value) {
    return "'" + text::replace(value, "'", "''") + "'";
}

}  // namespace

cDAL::RecordsetPtr cDAL::GetRecordDSN(const Variant& strConnect, std::string& strTabellenname,
                                      std::string& dsn) {
    return GetRecordset(strConnect.toString(),
                        "Select * From " + strTabellenname + " Where DSN = " + quoted(dsn), adLockReadOnly);
}

cDAL::RecordsetPtr cDAL::GetShapes(const std::string& strConnect, const std::string& strSQL, int32_t) {
    // Through the shaping provider on top of the session's data provider; read-only whatever lock
    // type the caller asks for.
    return GetRecordset("Provider=MSDataShape;Data " + strConnect, strSQL, adLockReadOnly);
}

cDAL::RecordsetPtr cDAL::OpenWholeTable(const std::string& strConnection, const std::string& Source,
                                        int32_t LockType) {
    return GetRecordset(strConnection, "Select * From " + Source, LockType);
}

cDAL::RecordsetPtr cDAL::OpenEmptyTable(const std::string& strConnection, const std::string& Source,
                                        int32_t LockType) {
    return GetRecordset(strConnection, "Select * From " + Source + " Where 1=2", LockType);
}

cDAL::RecordsetPtr cDAL::OpenTableDSN(const std::string& strConnection, const std::string& Source,
                                      const std::string& dsn, bool& bFound, int32_t LockType) {
    bFound = false;
    if (dsn.empty()) return nullptr;
    RecordsetPtr rs =
        GetRecordset(strConnection, "Select * From " + Source + " Where DSN = " + quoted(dsn), LockType);
    if (!rs || rs->EndOfFile()) return nullptr;
    bFound = true;
    return rs;
}

cDAL::RecordsetPtr cDAL::OpenTableWert(const std::string& strConnection, const std::string& Source,
                                       const std::string& Feld, const Variant& wert, bool& bFound,
                                       int32_t LockType) {
    bFound = false;
    RecordsetPtr rs;
    try {
        // Literals in the form the server reads, whatever the regional settings: text quoted, dates
        // as ODBC time stamps, numbers with "." as the decimal point, Booleans as bit values.
        std::string literal;
        switch (wert.varType()) {
            case vbString:
                literal = quoted(wert.toString());
                break;
            case vbDate:
                literal = util_->SQLDate(Date{wert.toDate()});
                break;
            case vbBoolean:
                literal = wert.toBool() ? "1" : "0";
                break;
            case vbNull:
            case vbEmpty:
                literal = "Null";
                break;
            case vbInteger:
            case vbLong:
            case vbByte:
            case vbSingle:
            case vbDouble:
            case vbCurrency:
                literal = text::formatNumberInvariant(wert.toDouble());
                break;
            default:
                literal = wert.toString();
                break;
        }
        rs = GetRecordset(strConnection, "Select * From " + Source + " Where " + Feld + " = " + literal,
                          LockType);
        bFound = rs && !rs->EndOfFile();
    } catch (const std::exception&) {
        bFound = false;
    }
    return rs;
}

Variant cDAL::ExecuteScalar(const std::string& strConnection, const std::string& strSQL, int32_t LockType,
                            Variant& defaultValue) {
    try {
        RecordsetPtr rs = GetRecordset(strConnection, strSQL, LockType);
        if (!rs || rs->EndOfFile()) return defaultValue;
        return rs->Fields()->Item(Variant(int32_t{0}))->Value();
    } catch (const std::exception&) {
        // The caller sees only the default value. ExecuteScalar keeps no log of its own: what the
        // database log holds comes from GetRecordset (time-outs, server failures), and a command
        // text the database refuses is the caller's error, logged nowhere, as with OpenTableWert.
        return defaultValue;
    }
}

cDAL::RecordsetPtr cDAL::RunSPDSN(const std::string& strConnection, const std::string& strSPName,
                                  const Variant& strDSN, int32_t LockType) {
    std::string statement = strSPName + " ";
    if (strDSN.isArray()) {
        const Array& keys = strDSN.arrayRef();
        for (int32_t i = keys.lbound(); i <= keys.ubound(); ++i)
            statement += util_->SqlUid(keys.get(i)) + ",";
    } else {
        statement += util_->SqlUid(strDSN);
    }
    std::string comma = ",";
    util_->CutRight(statement, comma);
    return GetRecordset(strConnection, statement, LockType);
}

// --- statements ---------------------------------------------------------------------------------------

bool cDAL::Execute(ConnectionPtr& con, const Variant& sql) {
    try {
        if (!con) return false;
        con->Execute(sql.toString());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// Runs fn on a connection of its own without a command time-out; a failure closes the connection
// and is raised again under the source "ExecQuery". Inside the thread's write transaction fn runs
// on its connection, which stays open.
template <class Fn>
auto onStatementConnection(const std::string& connect, Fn&& fn) {
    if (auto enlisted = data_detail::enlistedConnection(connect)) {
        try {
            return fn(*enlisted);
        } catch (const AutomationError& e) {
            throw AutomationError(e.number(), "ExecQuery", e.description());
        }
    }
    cDAL::ConnectionPtr con;
    try {
        con = make<ado::Connection>();
        con->setCommandTimeout(0);
        con->Open(connect);
        auto result = fn(*con);
        con->Close();
        return result;
    } catch (const AutomationError& e) {
        closeQuietly(con);
        throw AutomationError(e.number(), "ExecQuery", e.description());
    }
}

}  // namespace

bool cDAL::ExecQuery(const std::string& Connect, const std::string& sqlQuery) {
    return onStatementConnection(Connect, [&](ado::Connection& con) {
        con.Execute(sqlQuery);
        return true;
    });
}

int64_t cDAL::ExecAffected(const std::string& Connect, const std::string& sqlQuery) {
    return onStatementConnection(Connect, [&](ado::Connection& con) {
        Variant affected;
        con.Execute(sqlQuery, affected, ado::adExecuteNoRecords);
        return static_cast<int64_t>(affected.toLong());
    });
}

void cDAL::LogFailure(const std::string& member, const AutomationError& error, const std::string& statement,
                      const std::string& connect) {
    writeDbLog(*util_, error, statement, connect, member);
}

}  // namespace kx::connector
