/*
 * Puts a query-only connection over the database a workbook was read into. Each command is lexed
 * and checked for words that would change something, then translated by translateWorkbookSql with
 * table() as its name lookup, then prepared on the engine. The resulting statement wraps each
 * cursor so that the translation's helper columns are dropped and timestamp columns are reported
 * as dates. table() resolves a name against the tables listed at construction, makes a temporary
 * table for a cell area on first use, and caches each table's columns. Each refusal is kept in
 * refused_, and lastError() reports it ahead of the engine's error until the next prepare clears
 * it.
 */
#include "connector/sources/XlsConnection.h"

#include <sqlite3.h>

#include "connector/sources/WorkbookSqlFunctions.h"
#include "connector/sources/WorkbookSqlLexer.h"
#include "connector/sources/XlsWorkbook.h"
#include "platform/db/DbError.h"
#include "platform/text/Unicode.h"

namespace kx::connector::sources_detail {

namespace {

// Words that begin or carry a change, a procedure call or an engine command; a command with any of
// them (outside texts and names in brackets) is no query.
constexpr std::string_view kRefusedWords[] = {
    "INSERT", "UPDATE", "DELETE",  "CREATE", "DROP",      "ALTER",      "TRUNCATE",  "MERGE",
    "INTO",   "EXEC",   "EXECUTE", "GRANT",  "REVOKE",    "DENY",       "BULK",      "PRAGMA",
    "ATTACH", "DETACH", "REINDEX", "VACUUM", "TRANSFORM", "PARAMETERS", "PROCEDURE",
};

// The rows of a query with the helper columns of the translation left out, date columns typed as
// the provider types them.
class WbCursor : public kx::db::Cursor {
  public:
    // Drops the last `hidden` columns from the reported list. The min keeps the count from
    // underflowing: 3 columns with hidden 5 leave none.
    WbCursor(std::unique_ptr<kx::db::Cursor> inner, int hidden) : inner_(std::move(inner)) {
        cols_ = inner_->columns();
        cols_.resize(cols_.size() - std::min<size_t>(cols_.size(), static_cast<size_t>(hidden)));
        // Timestamp columns are reported with the date type and a defined size of 8.
        for (auto& c : cols_)
            if (c.adoType == kx::db::adotype::kDBTimeStamp) {
                c.adoType = kx::db::adotype::kDate;
                c.definedSize = 8;
            }
    }
    const std::vector<kx::db::ColumnInfo>& columns() const override { return cols_; }
    // Rows and values pass straight through with no index shift, because the hidden helpers are
    // the trailing columns.
    bool next() override { return inner_->next(); }
    kx::db::Value::Type type(int column) const override { return inner_->type(column); }
    int64_t integer(int column) const override { return inner_->integer(column); }
    double real(int column) const override { return inner_->real(column); }
    std::string_view text(int column) const override { return inner_->text(column); }

  private:
    std::unique_ptr<kx::db::Cursor> inner_;
    std::vector<kx::db::ColumnInfo> cols_;
};

class WbStatement : public kx::db::Statement {
  public:
    WbStatement(std::unique_ptr<kx::db::Statement> inner, int hidden)
        : inner_(std::move(inner)), hidden_(hidden) {}
    // execute returns no rows, so its result is passed on unwrapped.
    int64_t execute(std::span<const kx::db::Value> params) override { return inner_->execute(params); }
    std::unique_ptr<kx::db::Cursor> query(std::span<const kx::db::Value> params) override {
        // Each cursor a query opens gets the same hidden count.
        return std::make_unique<WbCursor>(inner_->query(params), hidden_);
    }

  private:
    std::unique_ptr<kx::db::Statement> inner_;
    int hidden_;
};

}  // namespace

XlsConnection::XlsConnection(std::unique_ptr<kx::db::sqlite::SqliteConnection> db,
                             std::shared_ptr<const BiffWorkbook> book, const std::vector<std::string>& tables,
                             std::string file)
    : db_(std::move(db)), book_(std::move(book)), file_(std::move(file)) {
    // Keys are folded names, so a name written in any case finds the table as the database spells
    // it.
    for (const auto& t : tables) tables_.emplace(text::fold(t), t);
    // The engine's functions belong to a connection, so they are registered again on this one.
    registerWbFunctions(db_->nativeHandle());
    // From here on the engine refuses writes; makeArea lifts this only while it builds an area's
    // table.
    db_->executeNative("PRAGMA query_only = 1");
}

const std::optional<kx::db::DbError>& XlsConnection::lastError() const {
    // A refusal from this layer takes precedence over the engine's own last error.
    return refused_ ? refused_ : db_->lastError();
}

void XlsConnection::checkWritable() const {
    // Every write-back is refused, whatever the recordset holds.
    refuse("a recordset's changes would be written to it.");
}

void XlsConnection::refuse(const std::string& why) const {
    // refused_ is mutable so that this const method can record the error before throwing it.
    refused_ =
        kx::db::DbError(kx::db::hresult::kFail, "The workbook " + file_ + " is not written: " + why +
                                                    " Only queries run on a workbook; nothing was changed.");
    throw *refused_;
}

std::unique_ptr<kx::db::Statement> XlsConnection::prepare(std::string_view commandText) {
    // Clears a refusal left by an earlier command, so lastError reflects only this one.
    refused_.reset();
    const auto tokens = lexWorkbookSql(commandText);
    const auto& first = tokens.front();
    // An empty command passes this check, and so does one opening with a parenthesis, such as
    // (SELECT ...) UNION ...; a first word other than SELECT, such as WITH or UPDATE, is refused.
    if (first.kind != WbTokenKind::End && !isWbWord(first, "SELECT") && first.kind != WbTokenKind::Open)
        refuse("the command '" + first.value + "' is no query.");
    // Only word tokens are checked, so INTO inside a quoted text or a bracketed name passes, while
    // SELECT a INTO b is refused by INTO.
    for (const auto& t : tokens) {
        if (t.kind != WbTokenKind::Word) continue;
        for (std::string_view word : kRefusedWords)
            if (isWbWord(t, word)) refuse("the command holds " + std::string(word) + ".");
    }
    // Errors from translating or preparing are recorded as the last error before they propagate;
    // the refusals above recorded theirs in refuse.
    try {
        WbTranslation translation =
            translateWorkbookSql(commandText, [this](std::string_view name) { return table(name); });
        auto statement = db_->prepareNative(std::move(translation.sql), translation.parameters,
                                            std::move(translation.columnTypes));
        return std::make_unique<WbStatement>(std::move(statement), translation.hiddenColumns);
    } catch (const kx::db::DbError& e) {
        refused_ = e;
        throw;
    }
}

// Resolves a written name in three steps: the cache of tables already looked up, then the listed
// tables, then, for a name containing $, a cell area of a sheet. An area is made as a temporary
// table and added to tables_, so a later [sheet1$a1:c20] reuses the table made for
// [Sheet1$A1:C20].
std::optional<WbTable> XlsConnection::table(std::string_view written) {
    // A sheet's name as the table schema lists it, in quotes, names the same table.
    const std::string unquoted = XlsWorkbook::unquotedTable(written);
    const std::string_view name = unquoted;
    const std::string key = text::fold(name);
    if (auto it = known_.find(key); it != known_.end()) return it->second;
    auto it = tables_.find(key);
    if (it == tables_.end()) {
        // A name that is not listed and has no $ cannot be an area; the empty result leaves the
        // refusal to the translator.
        if (name.find('$') == std::string_view::npos) return std::nullopt;
        const auto area = XlsWorkbook::areaOf(*book_, name);
        // Empty when the sheet is unknown or the text after $ is no range; a range beyond the
        // sheet throws from areaOf instead.
        if (!area) return std::nullopt;
        makeArea(std::string(name), area->first, area->second);
        it = tables_.emplace(key, std::string(name)).first;
    }
    WbTable t;
    t.name = it->second;
    sqlite3_stmt* st = nullptr;
    // Columns come from the engine's description of the table, in declared order, with their
    // declared types.
    if (sqlite3_prepare_v2(db_->nativeHandle(), "SELECT name, type FROM pragma_table_info(?1)", -1, &st,
                           nullptr) != SQLITE_OK)
        throw kx::db::DbError(kx::db::hresult::kFail, sqlite3_errmsg(db_->nativeHandle()));
    sqlite3_bind_text(st, 1, t.name.c_str(), static_cast<int>(t.name.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
        auto col = [&](int i) {
            const auto* p = sqlite3_column_text(st, i);
            // A null name or type becomes an empty text.
            return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
        };
        t.columns.emplace_back(col(0), col(1));
    }
    sqlite3_finalize(st);
    known_.emplace(key, t);
    return t;
}

void XlsConnection::makeArea(const std::string& name, size_t sheet, const BiffWorkbook::Area& area) {
    // The engine refuses changes to this connection's tables; its own temporary table for the
    // area is made with that switched off for the moment.
    db_->executeNative("PRAGMA query_only = 0");
    // The table is made and filled in one transaction. On failure it is rolled back and query-only
    // is restored before the error goes on, so no half-filled table remains.
    db_->beginTransaction(kx::db::IsolationLevel::Unspecified);
    try {
        XlsWorkbook::loadArea(*book_, sheet, area, *db_, name, true);
        db_->commit();
    } catch (...) {
        db_->rollback();
        db_->executeNative("PRAGMA query_only = 1");
        throw;
    }
    // Query-only is restored on success as well.
    db_->executeNative("PRAGMA query_only = 1");
}

}  // namespace kx::connector::sources_detail
