#pragma once
// Compact row storage of a recordset: per cell a one-byte tag and an 8-byte payload, texts and byte
// strings in an arena of large blocks. Values keep the form the database delivered (integer, real,
// text, bytes); turning them into the field's type happens only when they are read.
//
// Rows live in pages of kPageRows rows, each page holding its rows one after the other (the cells
// of a row side by side), so that loading and walking touch memory in order and growing never
// moves the rows already stored. Pages and texts are cut from blocks that double from a small
// first one (so a small result holds little memory) up to 2 MiB; blocks of that size are aligned
// for huge pages, which spares a large result most of the cost of touching fresh memory.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/ado/ShortCopy.h"
#include "platform/db/Cursor.h"

namespace kx::ado::detail {

enum class CellKind : uint8_t { Null, Empty, Integer, Real, Text, Blob };

// Memory for a recordset's other large arrays (the state of each row, the rows in view), taken from
// the blocks that stores let go, so that a result read again and again does not have the kernel
// map and clear their pages anew each time. A request from 32 KiB up to the largest block's size is
// rounded up to a block's size (blockMemorySize tells the size it holds); a smaller or larger one
// is served as any other allocation.
void* allocateBlockMemory(size_t bytes);
void freeBlockMemory(void* p, size_t bytes) noexcept;
size_t blockMemorySize(size_t bytes) noexcept;

template <class T>
struct BlockAllocator {
    using value_type = T;
    BlockAllocator() = default;
    template <class U>
    BlockAllocator(const BlockAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(allocateBlockMemory(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { freeBlockMemory(p, n * sizeof(T)); }
    friend bool operator==(const BlockAllocator&, const BlockAllocator&) noexcept { return true; }
};

class ColumnStore {
  public:
    explicit ColumnStore(size_t columns = 0);
    ColumnStore(ColumnStore&&) noexcept;
    ColumnStore& operator=(ColumnStore&&) noexcept;
    ~ColumnStore();

    size_t columnCount() const noexcept { return columns_; }
    size_t rowCount() const noexcept { return rows_; }

    // Appends a row whose cells all hold `kind` (Null or Empty); returns its index.
    uint32_t appendRow(CellKind kind = CellKind::Null);
    // Appends a row holding a driver's row as it was read (columnCount() cells).
    uint32_t appendRow(const db::CellView* cells);

    void setNull(uint32_t row, size_t col) { set(row, col, CellKind::Null, 0); }
    void setEmpty(uint32_t row, size_t col) { set(row, col, CellKind::Empty, 0); }
    void setInteger(uint32_t row, size_t col, int64_t v) { set(row, col, CellKind::Integer, static_cast<uint64_t>(v)); }
    void setReal(uint32_t row, size_t col, double v);
    void setText(uint32_t row, size_t col, std::string_view v) { setBytes(row, col, CellKind::Text, v); }
    void setBlob(uint32_t row, size_t col, std::string_view v) { setBytes(row, col, CellKind::Blob, v); }
    // Gives a cell the value of another cell. A text or byte value is shared, not copied: stored
    // values never change in place.
    void copyCell(uint32_t row, size_t col, uint32_t fromRow, size_t fromCol) noexcept {
        set(row, col, kind(fromRow, fromCol), payload(fromRow, fromCol));
    }

    CellKind kind(uint32_t row, size_t col) const noexcept {
        const Page& p = pages_[row >> kPageShift];
        return p.kinds[slot(row, col)];
    }
    int64_t integer(uint32_t row, size_t col) const noexcept { return static_cast<int64_t>(payload(row, col)); }
    double real(uint32_t row, size_t col) const noexcept {
        double d;
        const uint64_t u = payload(row, col);
        std::memcpy(&d, &u, sizeof d);
        return d;
    }
    // Text or bytes of a Text or Blob cell; the view stays valid as long as the store lives.
    std::string_view bytes(uint32_t row, size_t col) const noexcept {
        const CellKind k = kind(row, col);
        if (k != CellKind::Text && k != CellKind::Blob) return {};
        return decode(reinterpret_cast<const char*>(payload(row, col)));
    }

    // A cell as it is held, to put it back later unchanged (its bytes stay in the arena).
    struct RawCell {
        CellKind kind;
        uint64_t data;
    };
    RawCell rawCell(uint32_t row, size_t col) const noexcept {
        const Page& p = pages_[row >> kPageShift];
        const size_t i = slot(row, col);
        return {p.kinds[i], p.data[i]};
    }
    // The text or bytes of a Text or Blob cell taken with rawCell().
    static std::string_view bytesOf(RawCell c) noexcept {
        return decode(reinterpret_cast<const char*>(c.data));
    }
    void setRawCell(uint32_t row, size_t col, RawCell c) noexcept { set(row, col, c.kind, c.data); }

    // Ask the processor to fetch a row's cells, or the bytes of a Text or Blob cell (whose cell is
    // fetched already), ahead of their use: for a batch that goes through rows one after another
    // while other work in between evicts them.
    void prefetchRow(uint32_t row) const noexcept {
        const Page& p = pages_[row >> kPageShift];
        const size_t i = slot(row, 0);
        __builtin_prefetch(p.data + i);
        __builtin_prefetch(p.kinds + i);
    }
    void prefetchBytes(uint32_t row, size_t col) const noexcept {
        const CellKind k = kind(row, col);
        if (k == CellKind::Text || k == CellKind::Blob) __builtin_prefetch(reinterpret_cast<const char*>(payload(row, col)));
    }

    // Memory held by the store (tags, payloads and arena blocks), for measurement.
    size_t memoryUsed() const noexcept;

  private:
    static constexpr unsigned kPageShift = 8;
    static constexpr uint32_t kPageRows = 1u << kPageShift;

    struct Page {
        uint64_t* data = nullptr;  // capacity * columns payloads, then the tags
        CellKind* kinds = nullptr;
        uint32_t capacity = 0;  // rows
    };
    struct BlockFree {
        size_t size = 0;  // of the block
        void operator()(char* p) const noexcept;
    };
    using Block = std::unique_ptr<char, BlockFree>;

    size_t slot(uint32_t row, size_t col) const noexcept {
        return static_cast<size_t>(row & (kPageRows - 1)) * columns_ + col;
    }
    uint64_t payload(uint32_t row, size_t col) const noexcept {
        return pages_[row >> kPageShift].data[slot(row, col)];
    }
    void set(uint32_t row, size_t col, CellKind kind, uint64_t data) noexcept {
        Page& p = pages_[row >> kPageShift];
        const size_t i = slot(row, col);
        p.kinds[i] = kind;
        p.data[i] = data;
    }
    // Room for one more row; returns the page and slot of its first cell.
    Page& grow(size_t& first);
    // A short value with room left in the current block is stored without a call (a batch write
    // stores one per written text).
    void setBytes(uint32_t row, size_t col, CellKind kind, std::string_view v) {
        if (const char* p = storeInPlace(v))
            set(row, col, kind, reinterpret_cast<uint64_t>(p));
        else
            setBytesSlow(row, col, kind, v);
    }
    void setBytesSlow(uint32_t row, size_t col, CellKind kind, std::string_view v);
    // The common case of store: a short value with room left in the current block, without the
    // general path's calls; null when it does not fit there.
    char* storeInPlace(std::string_view v) noexcept {
        const size_t n = v.size();
        if (n >= 255 || !current_ || blockUsed_ + 1 + n > blockSize_) return nullptr;
        char* dst = current_ + blockUsed_;
        blockUsed_ += 1 + n;
        *dst = static_cast<char>(static_cast<unsigned char>(n));
        copyBytes(dst + 1, v.data(), n);
        return dst;
    }
    const char* store(std::string_view v);
    const char* storeSlow(std::string_view v);
    // `n` bytes at an address aligned to `align` (a power of two up to 8), from the current block.
    char* allocate(size_t n, size_t align);
    // Arena entries: a length byte (255: a 4-byte length follows), then the bytes.
    static std::string_view decode(const char* p) noexcept {
        const auto n = static_cast<unsigned char>(*p);
        if (n != 255) return {p + 1, n};
        uint32_t len;
        std::memcpy(&len, p + 1, sizeof len);
        return {p + 1 + sizeof len, len};
    }

    size_t columns_ = 0;
    size_t rows_ = 0;
    std::vector<Page> pages_;
    // Arena: blocks never move, so a cell holds the address of its entry.
    std::vector<Block> blocks_;
    char* current_ = nullptr;  // the shared block being filled (large values have blocks of their own)
    size_t blockSize_ = 0;
    size_t blockUsed_ = 0;
    size_t arenaBytes_ = 0;
};

}  // namespace kx::ado::detail
