#include "platform/ado/RowEdits.h"

#include <algorithm>

namespace kx::ado::detail {

automation::Variant& AssignedValues::insert(const Entry* at, uint32_t col) {
    const auto pos = static_cast<size_t>(at - begin());
    if (spilled_.empty() && size_ < kInline) {
        // The Empty entry past the end moves to its place; columns mostly come in order, so
        // usually nothing moves at all.
        for (size_t i = size_; i > pos; --i) {
            inline_[i].first = inline_[i - 1].first;
            inline_[i].second.swap(inline_[i - 1].second);
        }
        inline_[pos].first = col;
        ++size_;
        return inline_[pos].second;
    }
    if (spilled_.empty()) {
        spilled_.reserve(2 * kInline);
        for (Entry& e : inline_) spilled_.push_back(std::move(e));
    }
    auto it = spilled_.insert(spilled_.begin() + static_cast<std::ptrdiff_t>(pos), Entry{col, automation::Variant()});
    ++size_;
    return it->second;
}

void AssignedValues::clear() noexcept {
    if (spilled_.empty()) {
        for (uint32_t i = 0; i < size_; ++i) inline_[i].second = automation::Variant();
    } else {
        std::vector<Entry>().swap(spilled_);
    }
    size_ = 0;
}

RowEdit& RowEdits::add(uint32_t row) {
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
        rowOf_[slot] = row;
    } else {
        slot = static_cast<uint32_t>(rowOf_.size());
        if ((slot & (kChunk - 1)) == 0) chunks_.push_back(std::make_unique<RowEdit[]>(kChunk));
        rowOf_.push_back(row);
    }
    if (row >= slots_.size()) slots_.resize(std::max<size_t>(row + 1, slots_.size() * 2));
    slots_[row] = slot + 1;
    ++count_;
    return at(slot);
}

void RowEdits::erase(uint32_t row) {
    if (row >= slots_.size() || !slots_[row]) return;
    const uint32_t slot = slots_[row] - 1;
    at(slot).reset();
    slots_[row] = 0;
    rowOf_[slot] = kFree;
    free_.push_back(slot);
    --count_;
}

void RowEdits::clear() noexcept {
    slots_.clear();
    chunks_.clear();
    rowOf_.clear();
    free_.clear();
    count_ = 0;
}

size_t RowEdits::memoryUsed() const noexcept {
    size_t n = slots_.capacity() * sizeof(uint32_t) + chunks_.size() * kChunk * sizeof(RowEdit) +
               (rowOf_.capacity() + free_.capacity()) * sizeof(uint32_t);
    forEach([&](uint32_t, const RowEdit& e) {
        n += e.assigned.heapBytes() + e.underlying.capacity() * sizeof(automation::Variant);
    });
    return n;
}

}  // namespace kx::ado::detail
