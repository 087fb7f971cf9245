#include "platform/ado/ColumnStore.h"

#include <bit>
#include <cstring>

namespace kx::ado::detail {

namespace {
constexpr size_t kBlockSize = 256 * 1024;
}

ColumnStore::ColumnStore(size_t columns) : columns_(columns) {}

void ColumnStore::addColumn() {
    Column c;
    c.kinds.assign(rows_, CellKind::Null);
    c.data.assign(rows_, 0);
    if (!columns_.empty()) {
        c.kinds.reserve(columns_.front().kinds.capacity());
        c.data.reserve(columns_.front().data.capacity());
    }
    columns_.push_back(std::move(c));
}

uint32_t ColumnStore::appendRow(CellKind kind) {
    for (auto& c : columns_) {
        c.kinds.push_back(kind);
        c.data.push_back(0);
    }
    return static_cast<uint32_t>(rows_++);
}

void ColumnStore::reserveRows(size_t rows) {
    for (auto& c : columns_) {
        c.kinds.reserve(rows);
        c.data.reserve(rows);
    }
}

void ColumnStore::setInteger(uint32_t row, size_t col, int64_t v) {
    set(row, col, CellKind::Integer, static_cast<uint64_t>(v));
}

void ColumnStore::setReal(uint32_t row, size_t col, double v) {
    set(row, col, CellKind::Real, std::bit_cast<uint64_t>(v));
}

int64_t ColumnStore::integer(uint32_t row, size_t col) const noexcept {
    return static_cast<int64_t>(columns_[col].data[row]);
}

double ColumnStore::real(uint32_t row, size_t col) const noexcept {
    return std::bit_cast<double>(columns_[col].data[row]);
}

std::string_view ColumnStore::bytes(uint32_t row, size_t col) const noexcept {
    auto k = columns_[col].kinds[row];
    if (k != CellKind::Text && k != CellKind::Blob) return {};
    const char* p = reinterpret_cast<const char*>(columns_[col].data[row]);
    uint32_t len;
    std::memcpy(&len, p, sizeof len);
    return {p + sizeof len, len};
}

const char* ColumnStore::store(std::string_view v) {
    size_t need = v.size() + sizeof(uint32_t);
    char* dst;
    if (need > kBlockSize / 4) {
        // Large values get a block of their own so the shared block is not wasted.
        large_.push_back(std::make_unique_for_overwrite<char[]>(need));
        dst = large_.back().get();
        arenaBytes_ += need;
    } else {
        if (blocks_.empty() || blockUsed_ + need > kBlockSize) {
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
            blockUsed_ = 0;
            arenaBytes_ += kBlockSize;
        }
        dst = blocks_.back().get() + blockUsed_;
        blockUsed_ += need;
    }
    uint32_t len = static_cast<uint32_t>(v.size());
    std::memcpy(dst, &len, sizeof len);
    if (!v.empty()) std::memcpy(dst + sizeof len, v.data(), v.size());
    return dst;
}

void ColumnStore::setBytes(uint32_t row, size_t col, CellKind kind, std::string_view v) {
    const char* p = store(v);
    set(row, col, kind, reinterpret_cast<uint64_t>(p));
}

void ColumnStore::copyCell(uint32_t row, size_t col, const ColumnStore& from, uint32_t fromRow,
                           size_t fromCol) {
    switch (from.kind(fromRow, fromCol)) {
        case CellKind::Text:
        case CellKind::Blob:
            setBytes(row, col, from.kind(fromRow, fromCol), from.bytes(fromRow, fromCol));
            break;
        default:
            set(row, col, from.kind(fromRow, fromCol), from.columns_[fromCol].data[fromRow]);
    }
}

size_t ColumnStore::memoryUsed() const noexcept {
    size_t n = arenaBytes_ + (blocks_.capacity() + large_.capacity()) * sizeof(void*);
    for (const auto& c : columns_) n += c.kinds.capacity() + c.data.capacity() * sizeof(uint64_t);
    return n + columns_.capacity() * sizeof(Column);
}

}  // namespace kx::ado::detail
