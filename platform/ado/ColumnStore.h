#pragma once
// Compact row storage of a recordset: one column of tags and one column of 8-byte payloads per field,
// texts and byte strings in an arena of large blocks. Values keep the form the database delivered
// (integer, real, text, bytes); turning them into the field's type happens only when they are read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kx::ado::detail {

enum class CellKind : uint8_t { Null, Empty, Integer, Real, Text, Blob };

class ColumnStore {
  public:
    explicit ColumnStore(size_t columns = 0);

    size_t columnCount() const noexcept { return columns_.size(); }
    size_t rowCount() const noexcept { return rows_; }

    // Adds a column (every existing row holds Null in it).
    void addColumn();
    // Appends a row whose cells all hold `kind` (Null or Empty); returns its index.
    uint32_t appendRow(CellKind kind = CellKind::Null);
    void reserveRows(size_t rows);

    void setNull(uint32_t row, size_t col) { set(row, col, CellKind::Null, 0); }
    void setEmpty(uint32_t row, size_t col) { set(row, col, CellKind::Empty, 0); }
    void setInteger(uint32_t row, size_t col, int64_t v);
    void setReal(uint32_t row, size_t col, double v);
    void setText(uint32_t row, size_t col, std::string_view v) { setBytes(row, col, CellKind::Text, v); }
    void setBlob(uint32_t row, size_t col, std::string_view v) { setBytes(row, col, CellKind::Blob, v); }
    void copyCell(uint32_t row, size_t col, const ColumnStore& from, uint32_t fromRow, size_t fromCol);

    CellKind kind(uint32_t row, size_t col) const noexcept { return columns_[col].kinds[row]; }
    int64_t integer(uint32_t row, size_t col) const noexcept;
    double real(uint32_t row, size_t col) const noexcept;
    // Text or bytes of a Text or Blob cell; the view stays valid as long as the store lives.
    std::string_view bytes(uint32_t row, size_t col) const noexcept;

    // A cell as it is held, to put it back later unchanged (its bytes stay in the arena).
    struct RawCell {
        CellKind kind;
        uint64_t data;
    };
    RawCell rawCell(uint32_t row, size_t col) const noexcept {
        return {columns_[col].kinds[row], columns_[col].data[row]};
    }
    void setRawCell(uint32_t row, size_t col, RawCell c) noexcept { set(row, col, c.kind, c.data); }

    // Memory held by the store (tags, payloads and arena blocks), for measurement.
    size_t memoryUsed() const noexcept;

  private:
    struct Column {
        std::vector<CellKind> kinds;
        std::vector<uint64_t> data;
    };
    void set(uint32_t row, size_t col, CellKind kind, uint64_t data) {
        columns_[col].kinds[row] = kind;
        columns_[col].data[row] = data;
    }
    void setBytes(uint32_t row, size_t col, CellKind kind, std::string_view v);
    const char* store(std::string_view v);

    std::vector<Column> columns_;
    size_t rows_ = 0;
    // Arena: blocks never move, so a cell holds the address of its length-prefixed bytes.
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::unique_ptr<char[]>> large_;
    size_t blockUsed_ = 0;
    size_t arenaBytes_ = 0;
};

}  // namespace kx::ado::detail
