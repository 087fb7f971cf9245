#include "platform/ado/ColumnStore.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>


namespace kx::ado::detail {

namespace {
constexpr size_t kFirstBlock = 4 * 1024;
constexpr size_t kMaxBlock = 2 * 1024 * 1024;  // the huge page size
constexpr uint32_t kFirstPageRows = 8;

// Blocks that stores let go are kept for the next stores: a result read again and again (a list
// refreshed, a report run per customer) would otherwise have the kernel map and clear its memory
// anew each time, a fault per page. Blocks come in the sizes of the doubling series; up to
// kKeptLarge blocks of the huge page size are kept and up to kKeptSmall of each smaller size (a
// store uses one of each, and the arrays beside it one or two more; see allocateBlockMemory). A
// kept block of the huge page size is marked free to the kernel, which may take its pages back
// when memory runs short (they come back cleared on their next use) and otherwise leaves them in
// place. Address checking builds keep nothing, so that a store's memory used after its end is
// still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kKeptLarge = 0, kKeptSmall = 0;
#else
constexpr size_t kKeptLarge = 32, kKeptSmall = 4;
#endif
constexpr int kSizeClasses = std::countr_zero(kMaxBlock / kFirstBlock) + 1;

// The class of a block of `size` bytes, or -1 when it is not of the series.
int sizeClass(size_t size) {
    if (size < kFirstBlock || size > kMaxBlock || !std::has_single_bit(size)) return -1;
    return std::countr_zero(size / kFirstBlock);
}

class BlockCache {
  public:
    char* take(int cls) {
        std::lock_guard lock(mutex_);
        auto& kept = kept_[cls];
        if (kept.empty()) return nullptr;
        char* p = kept.back();
        kept.pop_back();
        return p;
    }
    // False when no more blocks of its size are kept (the caller frees the block).
    bool keep(char* p, int cls) {
        std::lock_guard lock(mutex_);
        auto& kept = kept_[cls];
        if (kept.size() >= (cls == kSizeClasses - 1 ? kKeptLarge : kKeptSmall)) return false;
#ifdef MADV_FREE
        if (cls == kSizeClasses - 1) ::madvise(p, kMaxBlock, MADV_FREE);
#endif
        kept.push_back(p);
        return true;
    }

  private:
    std::mutex mutex_;
    std::vector<char*> kept_[kSizeClasses];
};

// Never destroyed: a store may end after static destruction has begun.
BlockCache& blockCache() {
    static auto* cache = new BlockCache;
    return *cache;
}

char* newBlock(size_t size) {
    if (const int cls = sizeClass(size); cls >= 0)
        if (char* kept = blockCache().take(cls)) return kept;
    if (size < kMaxBlock) return static_cast<char*>(std::malloc(size));
    // Whole huge pages: one fault maps the block instead of one per 4 KiB page.
    const size_t rounded = (size + kMaxBlock - 1) & ~(kMaxBlock - 1);
    void* p = std::aligned_alloc(kMaxBlock, rounded);
#ifdef MADV_HUGEPAGE
    if (p) ::madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return static_cast<char*>(p);
}

// Arrays of up to half this size stay on the heap, which reuses small pieces well enough.
constexpr size_t kSmallestArrayBlock = 64 * 1024;

bool arrayInBlocks(size_t bytes) noexcept {
    return bytes > kSmallestArrayBlock / 2 && bytes <= kMaxBlock;
}

void releaseBlock(char* p, size_t size) noexcept {
    if (const int cls = sizeClass(size); cls >= 0 && blockCache().keep(p, cls)) return;
    std::free(p);
}
}  // namespace

size_t blockMemorySize(size_t bytes) noexcept {
    return arrayInBlocks(bytes) ? std::max(std::bit_ceil(bytes), kSmallestArrayBlock) : bytes;
}

void* allocateBlockMemory(size_t bytes) {
    if (!arrayInBlocks(bytes)) return ::operator new(bytes);
    char* p = newBlock(blockMemorySize(bytes));
    if (!p) throw std::bad_alloc();
    return p;
}

void freeBlockMemory(void* p, size_t bytes) noexcept {
    if (!arrayInBlocks(bytes)) {
        ::operator delete(p);
        return;
    }
    releaseBlock(static_cast<char*>(p), blockMemorySize(bytes));
}

void ColumnStore::BlockFree::operator()(char* p) const noexcept {
    releaseBlock(p, size);
}

char* ColumnStore::allocate(size_t n, size_t align) {
    size_t at = (blockUsed_ + align - 1) & ~(align - 1);
    if (!current_ || at + n > blockSize_) {
        // Blocks double from a small first one, so a small result holds little memory.
        size_t size = current_ ? std::min(blockSize_ * 2, kMaxBlock) : kFirstBlock;
        while (size < n) size *= 2;
        char* p = newBlock(size);
        if (!p) throw std::bad_alloc();
        blocks_.emplace_back(p, BlockFree{size});
        current_ = p;
        blockSize_ = size;
        arenaBytes_ += size;
        at = 0;
    }
    blockUsed_ = at + n;
    return current_ + at;
}

ColumnStore::ColumnStore(size_t columns) : columns_(columns) {}
ColumnStore::ColumnStore(ColumnStore&& o) noexcept
    : columns_(std::exchange(o.columns_, 0)),
      rows_(std::exchange(o.rows_, 0)),
      pages_(std::move(o.pages_)),
      blocks_(std::move(o.blocks_)),
      current_(std::exchange(o.current_, nullptr)),
      blockSize_(std::exchange(o.blockSize_, 0)),
      blockUsed_(std::exchange(o.blockUsed_, 0)),
      arenaBytes_(std::exchange(o.arenaBytes_, 0)) {}

ColumnStore& ColumnStore::operator=(ColumnStore&& o) noexcept {
    if (this != &o) {
        ColumnStore moved(std::move(o));
        std::swap(columns_, moved.columns_);
        std::swap(rows_, moved.rows_);
        pages_.swap(moved.pages_);
        blocks_.swap(moved.blocks_);
        std::swap(current_, moved.current_);
        std::swap(blockSize_, moved.blockSize_);
        std::swap(blockUsed_, moved.blockUsed_);
        std::swap(arenaBytes_, moved.arenaBytes_);
    }
    return *this;
}
ColumnStore::~ColumnStore() = default;

ColumnStore::Page& ColumnStore::grow(size_t& first) {
    const uint32_t inPage = static_cast<uint32_t>(rows_) & (kPageRows - 1);
    if (inPage == 0) pages_.emplace_back();
    Page& p = pages_.back();
    if (inPage == p.capacity) {
        // Only the first page starts small; it doubles until it is full. Later pages are full at once.
        const uint32_t capacity =
            p.capacity ? std::min(p.capacity * 2, kPageRows) : (pages_.size() == 1 ? kFirstPageRows : kPageRows);
        // A grown first page leaves its old room behind in the arena (less than a full page).
        const size_t cells = static_cast<size_t>(capacity) * columns_;
        auto* data = reinterpret_cast<uint64_t*>(allocate(cells * (sizeof(uint64_t) + 1), alignof(uint64_t)));
        auto* kinds = reinterpret_cast<CellKind*>(data + cells);
        const size_t used = static_cast<size_t>(inPage) * columns_;
        if (used) {
            std::memcpy(data, p.data, used * sizeof(uint64_t));
            std::memcpy(kinds, p.kinds, used);
        }
        p.data = data;
        p.kinds = kinds;
        p.capacity = capacity;
    }
    first = static_cast<size_t>(inPage) * columns_;
    return p;
}

uint32_t ColumnStore::appendRow(CellKind kind) {
    size_t first;
    Page& p = grow(first);
    std::fill_n(p.data + first, columns_, uint64_t{0});
    std::fill_n(p.kinds + first, columns_, kind);
    return static_cast<uint32_t>(rows_++);
}

uint32_t ColumnStore::appendRow(const db::CellView* cells) {
    size_t first;
    Page& p = grow(first);
    uint64_t* data = p.data + first;
    CellKind* kinds = p.kinds + first;
    // Each cell with as few branches as may be: a number's kind follows from the driver's type
    // and its payload is the driver's eight bytes; only texts and bytes take another path.
    static_assert(static_cast<int>(CellKind::Integer) == static_cast<int>(db::Value::Type::Integer) + 1 &&
                  static_cast<int>(CellKind::Real) == static_cast<int>(db::Value::Type::Real) + 1 &&
                  static_cast<int>(CellKind::Text) == static_cast<int>(db::Value::Type::Text) + 1 &&
                  static_cast<int>(CellKind::Blob) == static_cast<int>(db::Value::Type::Blob) + 1 &&
                  static_cast<int>(db::Value::Type::Null) == 0 && static_cast<int>(CellKind::Null) == 0);
    for (size_t c = 0; c < columns_; ++c) {
        const db::CellView& v = cells[c];
        const auto t = static_cast<uint8_t>(v.type);
        kinds[c] = static_cast<CellKind>(t + (t != 0));
        if (v.type >= db::Value::Type::Text)
            data[c] = reinterpret_cast<uint64_t>(store(v.bytes));
        else
            data[c] = t ? static_cast<uint64_t>(v.integer) : 0;
    }
    return static_cast<uint32_t>(rows_++);
}

void ColumnStore::setReal(uint32_t row, size_t col, double v) {
    set(row, col, CellKind::Real, std::bit_cast<uint64_t>(v));
}

const char* ColumnStore::store(std::string_view v) {
    // A load stores one value per text cell: most of them in place.
    if (const char* p = storeInPlace(v)) return p;
    return storeSlow(v);
}

const char* ColumnStore::storeSlow(std::string_view v) {
    const size_t head = v.size() < 255 ? 1 : 1 + sizeof(uint32_t);
    const size_t need = head + v.size();
    char* dst;
    if (need > kMaxBlock / 4) {
        // Large values get a block of their own so the shared block is not wasted.
        char* p = static_cast<char*>(std::malloc(need));
        if (!p) throw std::bad_alloc();
        blocks_.emplace_back(p, BlockFree{need});
        dst = p;
        arenaBytes_ += need;
    } else {
        dst = allocate(need, 1);
    }
    if (head == 1) {
        *dst = static_cast<char>(static_cast<unsigned char>(v.size()));
    } else {
        *dst = static_cast<char>(255);
        const auto len = static_cast<uint32_t>(v.size());
        std::memcpy(dst + 1, &len, sizeof len);
    }
    if (!v.empty()) std::memcpy(dst + head, v.data(), v.size());
    return dst;
}

void ColumnStore::setBytesSlow(uint32_t row, size_t col, CellKind kind, std::string_view v) {
    const char* p = storeSlow(v);
    set(row, col, kind, reinterpret_cast<uint64_t>(p));
}

size_t ColumnStore::memoryUsed() const noexcept {
    size_t n = arenaBytes_ + blocks_.capacity() * sizeof(Block) + pages_.capacity() * sizeof(Page);
    return n;
}

}  // namespace kx::ado::detail
