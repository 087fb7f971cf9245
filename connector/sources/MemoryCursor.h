#pragma once
// Rows built in memory and handed to a recordset as if a driver had read them, for data that comes
// from files rather than from a database (dBASE tables, spreadsheets). A recordset opened on it is
// disconnected and read-only: its columns name no base table, so nothing can be written back.
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/ado/Recordset.h"
#include "platform/automation/Object.h"
#include "platform/db/ColumnInfo.h"
#include "platform/db/Cursor.h"
#include "platform/db/Value.h"

namespace kx::connector::sources_detail {

class MemoryCursor : public kx::db::Cursor {
  public:
    explicit MemoryCursor(std::vector<kx::db::ColumnInfo> columns) : columns_(std::move(columns)) {}

    // One value per column, in column order.
    void addRow(std::vector<kx::db::Value> values) { rows_.push_back(std::move(values)); }
    size_t rowCount() const { return rows_.size(); }

    const std::vector<kx::db::ColumnInfo>& columns() const override { return columns_; }
    bool next() override { return ++current_ < rows_.size(); }
    kx::db::Value::Type type(int column) const override { return cell(column).type(); }
    int64_t integer(int column) const override;
    double real(int column) const override;
    std::string_view text(int column) const override { return cell(column).bytes(); }

  private:
    const kx::db::Value& cell(int column) const { return rows_[current_][static_cast<size_t>(column)]; }

    std::vector<kx::db::ColumnInfo> columns_;
    std::vector<std::vector<kx::db::Value>> rows_;
    size_t current_ = static_cast<size_t>(-1);
};

// A client-side, static, read-only recordset of the cursor's rows, attached to no connection.
kx::automation::Ptr<kx::ado::Recordset> detachedRecordset(kx::db::Cursor& cursor, const std::string& source);

}  // namespace kx::connector::sources_detail
