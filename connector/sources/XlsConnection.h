#pragma once
// The driver behind a connection to a workbook: the private database the workbook was read into,
// seen only through queries. Commands that would change a table (INSERT, UPDATE, DELETE, CREATE,
// DROP, SELECT ... INTO and every other statement but a query) are refused before anything runs,
// with an error that says the workbook is not written: a change would otherwise land in a copy
// that nobody sees, and writing the workbook back would lose what the reader does not keep
// (formats, formulas, charts). The engine itself is set to refuse changes as well, so a command
// that slips past the check still changes nothing.
//
// Commands are written in the workbook provider's SQL (see WorkbookSqlTranslator) and translated
// before they run; tables are only those of the workbook (the engine's own tables are none). A
// command that names a cell area of a sheet ("[Sheet1$A1:C20]", "[Sheet1$A:C]") gets that area as
// a table of the connection before it runs. Date columns are reported as adDate.
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "connector/sources/BiffWorkbook.h"
#include "connector/sources/WorkbookSqlTranslator.h"
#include "platform/db/Connection.h"
#include "platform/db/sqlite/SqliteConnection.h"

namespace kx::connector::sources_detail {

class XlsConnection : public kx::db::Connection {
  public:
    XlsConnection(std::unique_ptr<kx::db::sqlite::SqliteConnection> db,
                  std::shared_ptr<const BiffWorkbook> book, const std::vector<std::string>& tables,
                  std::string file);

    std::unique_ptr<kx::db::Statement> prepare(std::string_view commandText) override;
    void beginTransaction(kx::db::IsolationLevel level) override { db_->beginTransaction(level); }
    void commit() override { db_->commit(); }
    void rollback() override { db_->rollback(); }
    int transactionDepth() const override { return db_->transactionDepth(); }
    void setCommandTimeout(int seconds) override { db_->setCommandTimeout(seconds); }
    int commandTimeout() const override { return db_->commandTimeout(); }
    std::vector<std::string> primaryKeyColumns(std::string_view table) override {
        return db_->primaryKeyColumns(table);
    }
    // A write-back of a recordset is refused like a changing command.
    void checkWritable() const override;
    void setObserver(kx::db::StatementObserver observer) override { db_->setObserver(std::move(observer)); }
    const std::optional<kx::db::DbError>& lastError() const override;
    void close() override { db_->close(); }
    bool isOpen() const override { return db_->isOpen(); }

  private:
    // Raises the refusal (and keeps it as the last error).
    [[noreturn]] void refuse(const std::string& why) const;
    // The workbook's table of that name (made first for a cell area), with its columns.
    std::optional<WbTable> table(std::string_view name);
    void makeArea(const std::string& name, size_t sheet, const BiffWorkbook::Area& area);

    std::unique_ptr<kx::db::sqlite::SqliteConnection> db_;
    std::shared_ptr<const BiffWorkbook> book_;
    std::map<std::string, std::string> tables_;  // folded name -> the name of a table there is
    std::map<std::string, WbTable> known_;       // folded name -> the table with its columns
    std::string file_;
    mutable std::optional<kx::db::DbError> refused_;
};

}  // namespace kx::connector::sources_detail
