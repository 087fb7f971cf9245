#pragma once
// The pending changes of a recordset's rows. Editing a row is the inner loop of a batch update, so
// nothing here allocates per row in the common case: a row's change keeps its first few assigned
// values inside itself, and the changes of all rows live in chunks found by row number.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/Variant.h"

namespace kx::ado::detail {

// The values assigned to a row's columns, in column order. A few are held in place; more move to
// the heap together.
class AssignedValues {
  public:
    struct Entry {
        uint32_t first = 0;  // the column
        automation::Variant second;
    };

    AssignedValues() = default;
    AssignedValues(const AssignedValues&) = default;
    AssignedValues& operator=(const AssignedValues&) = default;
    AssignedValues(AssignedValues&& o) noexcept
        : inline_(std::move(o.inline_)), spilled_(std::move(o.spilled_)), size_(o.size_) {
        o.spilled_.clear();
        o.size_ = 0;
    }
    AssignedValues& operator=(AssignedValues&& o) noexcept {
        inline_ = std::move(o.inline_);
        spilled_.swap(o.spilled_);
        o.spilled_.clear();
        size_ = o.size_;
        o.size_ = 0;
        return *this;
    }

    const Entry* begin() const noexcept { return data(); }
    const Entry* end() const noexcept { return data() + size_; }
    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    // Bytes held outside the object (for measuring memory).
    size_t heapBytes() const noexcept { return spilled_.capacity() * sizeof(Entry); }

    // The first entry whose column is not below `col`.
    const Entry* lowerBound(size_t col) const noexcept {
        const Entry* it = begin();
        size_t n = size_;
        while (n > 0) {  // binary search by column
            const size_t half = n / 2;
            if (it[half].first < col) {
                it += half + 1;
                n -= half + 1;
            } else {
                n = half;
            }
        }
        return it;
    }
    // Inserts an Empty value for `col` before `at` (which lowerBound(col) gave) and returns it.
    automation::Variant& insert(const Entry* at, uint32_t col);
    // Drops every value.
    void clear() noexcept;

  private:
    static constexpr size_t kInline = 4;
    Entry* data() noexcept { return spilled_.empty() ? inline_.data() : spilled_.data(); }
    const Entry* data() const noexcept { return spilled_.empty() ? inline_.data() : spilled_.data(); }

    std::array<Entry, kInline> inline_;  // entries past size_ are Empty
    std::vector<Entry> spilled_;         // every entry once more than kInline are held, else empty
    uint32_t size_ = 0;
};

// A row's pending change. Only the columns assigned are held (a row of many columns with one
// changed holds one value); a column of a new row that was never assigned reads as Empty.
struct RowEdit {
    AssignedValues assigned;
    std::vector<automation::Variant> underlying;  // filled by a resync of underlying values only
    int32_t errorNumber = 0;
    std::string errorText;

    // The value assigned to the column, or null.
    const automation::Variant* find(size_t col) const noexcept {
        const auto* it = assigned.lowerBound(col);
        return it != assigned.end() && it->first == col ? &it->second : nullptr;
    }
    bool changed(size_t col) const noexcept { return find(col) != nullptr; }
    // The column's slot, added (Empty) when the column was not assigned yet.
    automation::Variant& assign(size_t col) {
        const auto* it = assigned.lowerBound(col);
        if (it != assigned.end() && it->first == col) return const_cast<automation::Variant&>(it->second);
        return assigned.insert(it, static_cast<uint32_t>(col));
    }
    // Back to no change at all (keeps no memory of its own).
    void reset() noexcept {
        assigned.clear();
        if (underlying.capacity()) std::vector<automation::Variant>().swap(underlying);
        errorNumber = 0;
        if (errorText.capacity() > std::string().capacity()) std::string().swap(errorText);
        errorText.clear();
    }
};

// The rows' changes by row number. An edit stays where it is while others are added or removed
// (references to it remain good until it is itself erased), and the place of an erased one is
// used again.
class RowEdits {
  public:
    RowEdit* find(uint32_t row) noexcept {
        return row < slots_.size() && slots_[row] ? &at(slots_[row] - 1) : nullptr;
    }
    const RowEdit* find(uint32_t row) const noexcept {
        return row < slots_.size() && slots_[row] ? &at(slots_[row] - 1) : nullptr;
    }
    bool contains(uint32_t row) const noexcept { return find(row) != nullptr; }
    // The row's edit, added empty when it has none.
    RowEdit& get(uint32_t row) {
        if (RowEdit* e = find(row)) return *e;
        return add(row);
    }
    void erase(uint32_t row);
    void clear() noexcept;
    bool empty() const noexcept { return count_ == 0; }

    // Calls fn(row, edit) for every row with an edit.
    template <class Fn>
    void forEach(Fn&& fn) {
        for (uint32_t s = 0; s < rowOf_.size(); ++s)
            if (rowOf_[s] != kFree) fn(rowOf_[s], at(s));
    }
    template <class Fn>
    void forEach(Fn&& fn) const {
        for (uint32_t s = 0; s < rowOf_.size(); ++s)
            if (rowOf_[s] != kFree) fn(rowOf_[s], at(s));
    }
    size_t memoryUsed() const noexcept;

  private:
    static constexpr unsigned kChunkShift = 8;
    static constexpr uint32_t kChunk = 1u << kChunkShift;
    static constexpr uint32_t kFree = UINT32_MAX;

    RowEdit& at(uint32_t slot) noexcept { return chunks_[slot >> kChunkShift][slot & (kChunk - 1)]; }
    const RowEdit& at(uint32_t slot) const noexcept { return chunks_[slot >> kChunkShift][slot & (kChunk - 1)]; }
    RowEdit& add(uint32_t row);

    std::vector<uint32_t> slots_;  // by row: its edit's slot + 1, 0 when it has none
    std::vector<std::unique_ptr<RowEdit[]>> chunks_;
    std::vector<uint32_t> rowOf_;  // by slot: the row, kFree for a slot to use again
    std::vector<uint32_t> free_;
    size_t count_ = 0;
};

}  // namespace kx::ado::detail
