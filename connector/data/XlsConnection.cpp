#include "connector/data/XlsConnection.h"

#include "connector/data/XlsWorkbook.h"
#include "platform/db/SqlLexer.h"
#include "platform/text/Unicode.h"

namespace kx::connector::data_detail {

using kx::db::SqlLexer;
using kx::db::SqlTokenKind;

namespace {

// Words that begin or carry a change, a procedure call or an engine command; a command with any of
// them (outside literals and quoted names) is no query.
constexpr std::string_view kRefusedWords[] = {
    "INSERT",  "UPDATE", "DELETE", "CREATE", "DROP", "ALTER",  "TRUNCATE", "MERGE",  "INTO",    "EXEC",
    "EXECUTE", "GRANT",  "REVOKE", "DENY",   "BULK", "PRAGMA", "ATTACH",   "DETACH", "REINDEX", "VACUUM",
};

}  // namespace

XlsConnection::XlsConnection(std::unique_ptr<kx::db::sqlite::SqliteConnection> db,
                             std::shared_ptr<const BiffWorkbook> book, const std::vector<std::string>& tables,
                             std::string file)
    : db_(std::move(db)), book_(std::move(book)), file_(std::move(file)) {
    for (const auto& t : tables) tables_.insert(text::fold(t));
    db_->executeNative("PRAGMA query_only = 1");
}

const std::optional<kx::db::DbError>& XlsConnection::lastError() const {
    return refused_ ? refused_ : db_->lastError();
}

void XlsConnection::checkWritable() const {
    refuse("a recordset's changes would be written to it.");
}

void XlsConnection::refuse(const std::string& why) const {
    refused_ =
        kx::db::DbError(kx::db::hresult::kFail, "The workbook " + file_ + " is not written: " + why +
                                                    " Only queries run on a workbook; nothing was changed.");
    throw *refused_;
}

std::unique_ptr<kx::db::Statement> XlsConnection::prepare(std::string_view commandText) {
    refused_.reset();
    const auto tokens = SqlLexer::significant(commandText);
    if (tokens.empty()) return db_->prepare(commandText);
    const auto& first = tokens.front();
    if (!(SqlLexer::isWord(commandText, first, "SELECT") || SqlLexer::isWord(commandText, first, "WITH") ||
          first.kind == SqlTokenKind::OpenParen))
        refuse("the command '" + std::string(first.text(commandText)) + "' is no query.");
    for (const auto& t : tokens) {
        if (t.kind != SqlTokenKind::Word) continue;
        for (std::string_view word : kRefusedWords)
            if (SqlLexer::isWord(commandText, t, word))
                refuse("the command holds " + std::string(word) + ".");
    }
    makeAreas(commandText);
    return db_->prepare(commandText);
}

void XlsConnection::makeAreas(std::string_view commandText) {
    for (const auto& t : SqlLexer::significant(commandText)) {
        if (t.kind != SqlTokenKind::QuotedName && t.kind != SqlTokenKind::Word) continue;
        const std::string name = SqlLexer::nameValue(t.text(commandText));
        if (name.find('$') == std::string::npos || tables_.contains(text::fold(name))) continue;
        const auto area = XlsWorkbook::areaOf(*book_, name);
        if (!area) continue;
        // The engine refuses changes to this connection's tables; its own temporary table for the
        // area is made with that switched off for the moment.
        db_->executeNative("PRAGMA query_only = 0");
        db_->beginTransaction(kx::db::IsolationLevel::Unspecified);
        try {
            XlsWorkbook::loadArea(*book_, area->first, area->second, *db_, name, true);
            db_->commit();
        } catch (...) {
            db_->rollback();
            db_->executeNative("PRAGMA query_only = 1");
            throw;
        }
        db_->executeNative("PRAGMA query_only = 1");
        tables_.insert(text::fold(name));
    }
}

}  // namespace kx::connector::data_detail
