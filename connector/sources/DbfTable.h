#pragma once
// A dBASE table file read as rows of a cursor, so that it opens as a disconnected, read-only
// recordset. The file is outside input: every offset and length in it is checked against the
// bytes actually there, and a damaged file raises an error instead of being read past its end.
//
// Field types: C (text, trailing blanks removed), N and F (numbers: Long for whole numbers of up
// to nine digits, else Double), D (dates), L (Boolean; "?" and blank are Null), M (memo text from
// the .dbt or .fpt file beside the table; Null when there is none). Deleted rows are left out.
// Texts are decoded by the code page the table names; tables that name none (or the ANSI code
// page) are read as UTF-8 when well-formed and as Windows-1252 otherwise.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/ColumnInfo.h"
#include "platform/db/Cursor.h"
#include "platform/db/Value.h"

namespace kx::connector::sources_detail {

class DbfTable : public kx::db::Cursor {
  public:
    // Reads the table file (native path) and its memo file when there is one.
    static DbfTable open(const std::string& path);
    // Parses the bytes of a table and of its memo file (nullopt: none). Raises 0x80004005 with
    // the reason when the table is damaged or uses a field type this reader does not know.
    DbfTable(std::string table, std::optional<std::string> memo);

    const std::vector<kx::db::ColumnInfo>& columns() const override { return columns_; }
    bool next() override;
    kx::db::Value::Type type(int column) const override { return row_[static_cast<size_t>(column)].type(); }
    int64_t integer(int column) const override { return row_[static_cast<size_t>(column)].asInteger(); }
    double real(int column) const override { return row_[static_cast<size_t>(column)].asReal(); }
    std::string_view text(int column) const override { return row_[static_cast<size_t>(column)].bytes(); }

  private:
    struct FieldSpec {
        char type;
        size_t offset;  // within the record, after the deletion flag
        size_t length;
        int decimals;
    };

    kx::db::Value decodeField(const FieldSpec& f, std::string_view raw) const;
    std::string decodeText(std::string_view raw) const;
    std::optional<std::string> memoText(std::string_view pointer) const;

    std::string table_;
    std::optional<std::string> memo_;
    std::vector<kx::db::ColumnInfo> columns_;
    std::vector<FieldSpec> fields_;
    std::string codePage_;  // ICU converter name; "" for UTF-8 / Windows-1252
    size_t headerLength_ = 0;
    size_t recordLength_ = 0;
    size_t recordCount_ = 0;
    size_t memoBlockSize_ = 512;
    enum class MemoKind { DBase3, DBase4, FoxPro } memoKind_ = MemoKind::DBase3;
    size_t nextRecord_ = 0;
    std::vector<kx::db::Value> row_;
};

}  // namespace kx::connector::sources_detail
