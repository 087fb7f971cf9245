#include "platform/ado/Connection.h"

#include "platform/ado/AdoConstants.h"
#include "platform/ado/AdoError.h"
#include "platform/ado/CommandTimeouts.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/ShapeCommand.h"
#include "platform/ado/ShapeProvider.h"
#include "platform/automation/ClassInfo.h"
#include "platform/db/Connection.h"
#include "platform/db/Driver.h"
#include "platform/text/Unicode.h"

namespace kx::ado {

using automation::make;
using automation::Ptr;
using automation::Variant;

namespace {

db::IsolationLevel driverIsolation(int32_t level) {
    switch (level) {
        case adXactReadUncommitted:
            return db::IsolationLevel::ReadUncommitted;
        case adXactReadCommitted:
            return db::IsolationLevel::ReadCommitted;
        case adXactRepeatableRead:
            return db::IsolationLevel::RepeatableRead;
        case adXactSerializable:
            return db::IsolationLevel::Serializable;
        default:
            return db::IsolationLevel::Unspecified;
    }
}

}  // namespace

// CommandTimeout starts from the thread's default (CommandTimeouts.h), 30 unless a program set one.
Connection::Connection()
    : commandTimeout_(DefaultCommandTimeout::current()),
      isolationLevel_(adXactReadCommitted),
      cursorLocation_(adUseServer),
      errors_(make<ado::Errors>()),
      properties_(make<ado::Properties>()) {}

Connection::~Connection() {
    if (driver_) {
        try {
            driver_->close();
        } catch (...) {
        }
    }
}

bool Connection::isOpen() const noexcept {
    return driver_ && driver_->isOpen();
}

int32_t Connection::State() const noexcept {
    return isOpen() ? adStateOpen : adStateClosed;
}

db::Connection& Connection::driver() {
    if (!isOpen()) raise(err::adErrInvalidConnection, "Connection");
    return *driver_;
}

void Connection::setConnectionString(const std::string& s) {
    if (isOpen()) raise(err::adErrObjectOpen, "Connection");
    connectionString_ = s;
}

void Connection::setCommandTimeout(int32_t seconds) {
    if (seconds < 0) raise(err::adErrInvalidArgument, "Connection");
    commandTimeout_ = seconds;
    if (isOpen()) driver_->setCommandTimeout(seconds);
}

void Connection::setConnectionTimeout(int32_t seconds) {
    if (seconds < 0) raise(err::adErrInvalidArgument, "Connection");
    if (isOpen()) raise(err::adErrObjectOpen, "Connection");
    connectionTimeout_ = seconds;
}

void Connection::setIsolationLevel(int32_t level) {
    switch (level) {
        case adXactUnspecified:
        case adXactChaos:
        case adXactReadUncommitted:
        case adXactReadCommitted:
        case adXactRepeatableRead:
        case adXactSerializable:
            isolationLevel_ = level;
            return;
        default:
            raise(
                err::adErrInvalidArgument, "Connection",
                standardText(err::adErrInvalidArgument) + " (IsolationLevel " + std::to_string(level) + ")");
    }
}

void Connection::setCursorLocation(int32_t location) {
    if (location != adUseNone && location != adUseServer && location != adUseClient)
        raise(err::adErrInvalidArgument, "Connection");
    cursorLocation_ = location;
}

std::string Connection::Provider() const {
    // The value of "provider=" in the connection string.
    std::string folded = text::fold(connectionString_);
    size_t p = folded.find("provider");
    while (p != std::string::npos) {
        size_t eq = folded.find_first_not_of(" \t", p + 8);
        if ((p == 0 || folded[folded.find_last_not_of(" \t", p - 1)] == ';') && eq != std::string::npos &&
            folded[eq] == '=') {
            size_t end = connectionString_.find(';', eq);
            std::string v =
                connectionString_.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
            size_t a = v.find_first_not_of(" \t"), b = v.find_last_not_of(" \t");
            return a == std::string::npos ? "" : v.substr(a, b - a + 1);
        }
        p = folded.find("provider", p + 8);
    }
    return "MSDASQL";
}

void Connection::Open(const std::string& connectionString, const std::string& userId,
                      const std::string& password, int32_t) {
    if (isOpen()) raise(err::adErrObjectOpen, "Connection");
    if (!connectionString.empty()) connectionString_ = connectionString;
    std::string cs = connectionString_;
    if (!userId.empty()) cs += ";user id=" + userId;
    if (!password.empty()) cs += ";password=" + password;
    errors_->Clear();
    try {
        db::OpenOptions options;
        options.connectionTimeout = connectionTimeout_;
        options.commandTimeout = commandTimeout_;
        driver_ = db::openConnection(cs, options);
    } catch (const automation::AutomationError& e) {
        driver_.reset();
        errors_->add(e);
        throw;
    }
    transactionLevel_ = 0;
}

void Connection::openOn(std::unique_ptr<db::Connection> driver, const std::string& connectionString) {
    if (isOpen()) raise(err::adErrObjectOpen, "Connection");
    errors_->Clear();
    connectionString_ = connectionString;
    driver_ = std::move(driver);
    driver_->setCommandTimeout(commandTimeout_);
    transactionLevel_ = 0;
}

void Connection::Close() {
    if (!isOpen()) raise(err::adErrObjectClosed, "Connection");
    // The driver rolls back what is still open.
    auto d = std::move(driver_);
    transactionLevel_ = 0;
    d->close();
}

int32_t Connection::BeginTrans() {
    guarded([&](db::Connection& d) { d.beginTransaction(driverIsolation(isolationLevel_)); });
    return ++transactionLevel_;
}

void Connection::CommitTrans() {
    if (transactionLevel_ == 0) raise(err::XACT_E_NOTRANSACTION, "Connection");
    guarded([&](db::Connection& d) { d.commit(); });
    --transactionLevel_;
}

void Connection::RollbackTrans() {
    if (transactionLevel_ == 0) raise(err::XACT_E_NOTRANSACTION, "Connection");
    guarded([&](db::Connection& d) { d.rollback(); });
    --transactionLevel_;
}

Ptr<Recordset> Connection::Execute(const std::string& commandText, Variant& recordsAffected,
                                   int32_t options) {
    if (options != adOptionUnspecified && (options & adExecuteNoRecords)) {
        int64_t n = guarded([&](db::Connection& d) { return d.execute(commandText); });
        recordsAffected = Variant(static_cast<int32_t>(n));
        return nullptr;
    }
    auto rs = make<Recordset>();
    if (isShapeCommand(commandText) && ShapeProvider::serves(*this)) {
        rs->Open(Variant(commandText), Variant(Ptr<Connection>(this)), adOpenStatic, adLockReadOnly);
        recordsAffected = Variant(static_cast<int32_t>(-1));
        return rs;
    }
    guarded([&](db::Connection& d) {
        auto cursor = d.query(commandText);
        rs->openResult(Ptr<Connection>(this), commandText, *cursor);
    });
    recordsAffected = Variant(static_cast<int32_t>(-1));
    return rs;
}

Ptr<Recordset> Connection::Execute(const std::string& commandText) {
    Variant affected;
    return Execute(commandText, affected);
}

const automation::ClassInfo& Connection::classInfo() const {
    using namespace automation;
    using C = Connection;
    static const ClassInfo info(
        "Connection", {
                          propGet("Properties", &C::Properties),
                          propGet("ConnectionString", &C::ConnectionString).asDefault(),
                          propLet("ConnectionString", &C::setConnectionString),
                          propGet("CommandTimeout", &C::CommandTimeout),
                          propLet("CommandTimeout", &C::setCommandTimeout),
                          propGet("ConnectionTimeout", &C::ConnectionTimeout),
                          propLet("ConnectionTimeout", &C::setConnectionTimeout),
                          propGet("Version", &C::Version),
                          method("Close", &C::Close),
                          method("Execute",
                                 +[](C& self, std::string text, Variant& affected, int32_t options) {
                                     return self.Execute(text, affected, options);
                                 },
                                 {Variant::missing(), -1}),
                          method("BeginTrans", &C::BeginTrans),
                          method("CommitTrans", &C::CommitTrans),
                          method("RollbackTrans", &C::RollbackTrans),
                          method("Open", &C::Open, {"", "", "", -1}),
                          propGet("Errors", &C::Errors),
                          propGet("IsolationLevel", &C::IsolationLevel),
                          propLet("IsolationLevel", &C::setIsolationLevel),
                          propGet("CursorLocation", &C::CursorLocation),
                          propLet("CursorLocation", &C::setCursorLocation),
                          propGet("State", &C::State),
                          propGet("Provider", &C::Provider),
                      });
    return info;
}

}  // namespace kx::ado
