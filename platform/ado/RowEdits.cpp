/*
 * Keeps the pending edits of rows in 32 KiB blocks drawn from a pool shared by every RowEdits in
 * the process. A table of slot blocks maps a stored row to its edit's slot plus one, where 0 means
 * no edit. The edits themselves sit in chunks of kChunk RowEdit objects, and slots that are let go
 * are reused through free_. A short assigned text is copied into text blocks as a uint32 length
 * followed by its bytes, and its entry keeps that record's offset plus one in textAt. plain_
 * records that no edit holds a value needing destruction, so erasing every edit can hand its
 * chunks back without destroying them. AssignedValues holds an edit's column entries inline up to
 * kInline and spills them into a heap vector after that.
 */
#include "platform/ado/RowEdits.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <utility>


namespace kx::ado::detail {

using automation::Variant;

namespace {
// A Variant's value let go in place, without a call.
void discard(Variant& v) noexcept {
    // Swapping with a fresh Empty Variant leaves v Empty, and the old value is let go when `gone`
    // goes out of scope.
    Variant gone;
    gone.swap(v);
}

void moveEntry(AssignedValues::Entry& to, AssignedValues::Entry& from) noexcept {
    to.col = from.col;
    // The source's text reference is cleared so that only one entry ever points at a kept text.
    to.textAt = std::exchange(from.textAt, 0);
    to.value.swap(from.value);
}
}  // namespace

// --- AssignedValues -----------------------------------------------------------------------------

AssignedValues::AssignedValues(const AssignedValues& o) : size_(o.size_) {
    // Only one storage is copied: the spilled vector when there is one, else the inline array.
    if (o.spilled_)
        spilled_ = std::make_unique<std::vector<Entry>>(*o.spilled_);
    else
        inline_ = o.inline_;
}

AssignedValues& AssignedValues::operator=(const AssignedValues& o) {
    // The copy is made in full before anything is replaced, so a copy that throws leaves *this as
    // it was.
    if (this != &o) *this = AssignedValues(o);
    return *this;
}

AssignedValues::AssignedValues(AssignedValues&& o) noexcept : spilled_(std::move(o.spilled_)), size_(o.size_) {
    // Every inline slot is moved, not only the first size_, so whatever each slot holds goes with
    // it.
    for (size_t i = 0; i < kInline; ++i) moveEntry(inline_[i], o.inline_[i]);
    o.size_ = 0;
}

AssignedValues& AssignedValues::operator=(AssignedValues&& o) noexcept {
    if (this != &o) {
        // This object's own values are let go first, then o's storage is taken over.
        clear();
        spilled_ = std::move(o.spilled_);
        for (size_t i = 0; i < kInline; ++i) moveEntry(inline_[i], o.inline_[i]);
        size_ = o.size_;
        o.size_ = 0;
    }
    return *this;
}

AssignedValues::Entry& AssignedValues::insert(Entry* at, uint32_t col) {
    // The position is kept as an index because spilling moves the entries and leaves `at`
    // dangling.
    const auto pos = static_cast<size_t>(at - begin());
    if (!spilled_ && size_ < kInline) {
        // The Empty entry past the end moves to its place; columns mostly come in order, so
        // usually nothing moves at all.
        for (size_t i = size_; i > pos; --i) moveEntry(inline_[i], inline_[i - 1]);
        inline_[pos].col = col;
        ++size_;
        return inline_[pos];
    }
    if (!spilled_) {
        spilled_ = std::make_unique<std::vector<Entry>>();
        // Spilling moves all kInline entries into a vector reserved for 2*kInline+2 entries, so
        // several inserts follow before it grows.
        spilled_->reserve(2 * kInline + 2);
        for (Entry& e : inline_) {
            spilled_->emplace_back();
            moveEntry(spilled_->back(), e);
        }
    }
    // The new entry starts with no kept text and an Empty value.
    auto it = spilled_->insert(spilled_->begin() + static_cast<std::ptrdiff_t>(pos), Entry{col, 0, Variant()});
    ++size_;
    return *it;
}

void AssignedValues::clear() noexcept {
    if (spilled_) {
        // Destroying the vector lets go of every spilled entry at once.
        spilled_.reset();
    } else {
        for (uint32_t i = 0; i < size_; ++i) {
            // Only the first size_ inline entries are reset; those past them are left untouched.
            inline_[i].textAt = 0;
            discard(inline_[i].value);
        }
    }
    size_ = 0;
}

// --- RowEdits -------------------------------------------------------------------------------------

namespace {

// Blocks that ended edits let go, kept for the next edits (up to kKeptBlocks). Address checking
// builds keep nothing, so that memory used after its edits ended is still caught.
constexpr size_t kBlock = 32 * 1024;
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kKeptBlocks = 0;
#else
constexpr size_t kKeptBlocks = 256;
#endif

// A mutex guards the list, so every RowEdits can take from and give to the same pool.
class KeptBlocks {
  public:
    char* take() {
        {
            std::lock_guard lock(mutex_);
            if (!kept_.empty()) {
                char* p = kept_.back();
                kept_.pop_back();
                return p;
            }
        }
        // The pool was empty, so a new block is allocated outside the lock.
        return static_cast<char*>(::operator new(kBlock));
    }
    void give(char* p) noexcept {
        {
            std::lock_guard lock(mutex_);
            if (kept_.size() < kKeptBlocks) {
                // When push_back cannot grow the list, the block is freed instead, which keeps
                // give noexcept.
                try {
                    kept_.push_back(p);
                    return;
                } catch (...) {
                }
            }
        }
        ::operator delete(p);
    }

  private:
    std::mutex mutex_;
    std::vector<char*> kept_;
};

// Never destroyed: edits may end after static destruction has begun.
KeptBlocks& keptBlocks() {
    static auto* blocks = new KeptBlocks;
    return *blocks;
}

}  // namespace

RowEdits::~RowEdits() {
    // Every block given to the pool must have this one size, because any user may take it.
    static_assert(kBlockBytes == kBlock);
    clear();
}

inline uint32_t RowEdits::keep(std::string_view s) {
    // The result is the record's offset plus one, or 0 when no room could be had.
    return fitsAtEnd(s.size()) ? keepAtEnd(s) : keepInNewBlock(s);
}

uint32_t RowEdits::keepInNewBlock(std::string_view s) {
    const size_t held = textBlocks_.size() * kBlockBytes;
    // Offsets plus one must fit a uint32 with 0 left free, so no further block is taken once
    // 131,071 blocks are held.
    if (held + kBlockBytes >= std::numeric_limits<uint32_t>::max()) return 0;
    // What is left of the last block is waste.
    textBlocks_.reserve(textBlocks_.size() + 1);
    textBlocks_.push_back(keptBlocks().take());
    // The unused tail of the last block counts as waste, and waste is what triggers compactTexts.
    wasted_ += held - textEnd_;
    textEnd_ = held;
    return keep(s);
}

void RowEdits::put(RowEdit& e, size_t col, Variant& v) {
    // Anything other than a string is taken from v by a swap.
    if (v.isString()) return putText(e, col, v);
    AssignedValues::Entry& slot = e.assigned.slot(col);
    drop(slot);
    slot.value.swap(v);
    // Strings, arrays, objects and spilled entries need destruction, so the edits are no longer
    // plain.
    if (slot.value.isString() || slot.value.isArray() || slot.value.isObject() || e.assigned.spilled())
        plain_ = false;
}

void RowEdits::putPlainAt(RowEdit& e, size_t col, const Variant& v) {
    AssignedValues::Entry& slot = e.assigned.slot(col);
    if (e.assigned.spilled()) plain_ = false;
    drop(slot);
    // The copy is made before the swap, so the slot's old value is let go when `replaced` goes out
    // of scope.
    Variant replaced(v);
    slot.value.swap(replaced);
}

void RowEdits::putTextAt(RowEdit& e, size_t col, const Variant& text) {
    AssignedValues::Entry* added = e.assigned.next(col);
    // An entry that next hands out is fresh, so only an existing slot needs its old value dropped.
    AssignedValues::Entry& slot = added ? *added : e.assigned.slot(col);
    if (!added) {  // an entry that may hold something
        if (e.assigned.spilled()) plain_ = false;
        drop(slot);
    }
    const std::string& s = text.stringRef();
    if (s.size() <= kLongestKept) {
        // Compaction runs when waste passes kCompactAt and is more than half the bytes used.
        // Example: textEnd_ 100000 and wasted_ 60000 compact, provided 60000 exceeds kCompactAt.
        if (wasted_ > kCompactAt && wasted_ * 2 > textEnd_) compactTexts();
        if (const uint32_t at = keep(s)) {
            slot.textAt = at;
            if (!slot.value.isEmpty()) discard(slot.value);
            return;
        }
    }
    // A longer text, or one keep could not place, is held as a Variant.
    slot.value = text;
    plain_ = false;
}

Variant& RowEdits::assigned(RowEdit& e, size_t col) {
    plain_ = false;  // the caller may put anything there
    AssignedValues::Entry& slot = e.assigned.slot(col);
    // A kept text becomes a real Variant, so the caller gets a reference to the value itself.
    if (slot.textAt) {
        slot.value = Variant(textOf(slot));
        drop(slot);
    }
    return slot.value;
}

RowEdit RowEdits::copyOf(const RowEdit& e) const {
    // The copy holds Variants in place of text offsets, so it outlives compaction and the release
    // of text blocks.
    RowEdit copy(e);
    for (AssignedValues::Entry& a : copy.assigned) {
        if (!a.textAt) continue;
        a.value = Variant(textOf(a));
        a.textAt = 0;
    }
    return copy;
}

void RowEdits::restore(uint32_t row, RowEdit&& e) {
    plain_ = false;
    RowEdit& mine = get(row);
    // The row's current entries are dropped before the copy moves back in.
    for (AssignedValues::Entry& a : mine.assigned) drop(a);
    mine = std::move(e);
}

void RowEdits::compactTexts() {
    std::vector<char*> old;
    old.swap(textBlocks_);
    textEnd_ = 0;
    wasted_ = 0;
    forEach([&](uint32_t, RowEdit& e) {
        for (AssignedValues::Entry& a : e.assigned) {
            if (!a.textAt) continue;
            // textAt - 1 is a byte offset across the blocks; the record is a length followed by
            // that many bytes.
            const size_t at = a.textAt - 1;
            const char* p = old[at / kBlockBytes] + at % kBlockBytes;
            uint32_t n;
            std::memcpy(&n, p, sizeof n);
            a.textAt = keep({p + sizeof n, n});
        }
    });
    // The old blocks go back to the pool only after every text has been copied out of them.
    for (char* b : old) keptBlocks().give(b);
}

void RowEdits::releaseTexts() noexcept {
    for (char* b : textBlocks_) keptBlocks().give(b);
    textBlocks_.clear();
    textEnd_ = 0;
    wasted_ = 0;
}

RowEdit& RowEdits::addSlow(uint32_t row) {
    static_assert(kChunk * sizeof(RowEdit) <= kBlockBytes);
    while (row / kSlotsPerBlock >= slotBlocks_.size()) {
        slotBlocks_.reserve(slotBlocks_.size() + 1);
        auto* b = reinterpret_cast<uint32_t*>(keptBlocks().take());
        // Slot-table blocks are zeroed, so every row they cover starts with no edit.
        std::fill_n(b, kSlotsPerBlock, 0u);
        slotBlocks_.push_back(b);
    }
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = used_;
        // A new chunk is made only when used_ reaches a chunk boundary that no existing chunk
        // covers.
        if ((slot & (kChunk - 1)) == 0 && slot >> kChunkShift == chunks_.size()) {
            chunks_.reserve(chunks_.size() + 1);
            char* b = keptBlocks().take();
            // uninitialized_default_construct_n returns the end of the range, so subtracting
            // kChunk gives the chunk's start.
            chunks_.push_back(std::uninitialized_default_construct_n(reinterpret_cast<RowEdit*>(b), kChunk) - kChunk);
        }
        ++used_;
    }
    slotRef(row) = slot + 1;
    ++count_;
    refreshQuick();
    return at(slot);
}

void RowEdits::reset(RowEdit& e) noexcept {
    for (AssignedValues::Entry& a : e.assigned) drop(a);
    e.assigned.clear();
    e.extra.reset();
}


void RowEdits::erase(uint32_t row) {
    const uint32_t s = slotOf(row);
    if (!s) return;
    reset(at(s - 1));
    slotRef(row) = 0;
    // Once the last edit goes, the slot counter, the free list and the text blocks all start over.
    if (--count_ == 0) {
        // Nothing refers to a slot or a kept text any more, and every edit is empty.
        used_ = 0;
        free_.clear();
        releaseTexts();
        plain_ = true;
    } else {
        free_.push_back(s - 1);
    }
    refreshQuick();
}

void RowEdits::erase(const std::vector<uint32_t>& rows) {
    size_t with = 0;
    for (uint32_t row : rows) with += slotOf(row) != 0;
    if (with < count_) {
        for (uint32_t row : rows) erase(row);
        return;
    }
    // Every edit goes: the slots are emptied in one sweep each, and none is listed for use again.
    if (plain_) {
        // Nothing to let go in the edits themselves: their chunks go back as they are, to be made
        // anew when taken again.
        for (RowEdit* c : chunks_) keptBlocks().give(reinterpret_cast<char*>(c));
        chunks_.clear();
    } else {
        for (uint32_t s = 0; s < used_; ++s) {
            RowEdit& e = at(s);
            if (!e.assigned.empty() || e.extra) reset(e);
        }
    }
    // Example: 10 rows against 16384 table entries gives 160 < 16384, so only those 10 entries are
    // zeroed. Larger lists zero every block instead.
    if (rows.size() * 16 < slotBlocks_.size() * kSlotsPerBlock) {
        for (uint32_t row : rows)
            if (row / kSlotsPerBlock < slotBlocks_.size()) slotRef(row) = 0;
    } else {
        for (uint32_t* b : slotBlocks_) std::fill_n(b, kSlotsPerBlock, 0u);
    }
    count_ = 0;
    used_ = 0;
    free_.clear();
    refreshQuick();
    releaseTexts();
    plain_ = true;
}

void RowEdits::clear() noexcept {
    for (RowEdit* c : chunks_) {
        // Unlike the plain path of erase, each chunk's RowEdit objects are destroyed before the
        // block goes back.
        std::destroy_n(c, kChunk);
        keptBlocks().give(reinterpret_cast<char*>(c));
    }
    chunks_.clear();
    for (uint32_t* b : slotBlocks_) keptBlocks().give(reinterpret_cast<char*>(b));
    slotBlocks_.clear();
    used_ = 0;
    free_.clear();
    count_ = 0;
    refreshQuick();
    releaseTexts();
    plain_ = true;
}

size_t RowEdits::memoryUsed() const noexcept {
    // Blocks count whole, whatever part of them is used, plus the capacity of each list and the
    // heap parts of every edit.
    size_t n = (slotBlocks_.size() + chunks_.size() + textBlocks_.size()) * kBlockBytes +
               (slotBlocks_.capacity() + chunks_.capacity() + textBlocks_.capacity()) * sizeof(void*) +
               free_.capacity() * sizeof(uint32_t);
    forEach([&](uint32_t, const RowEdit& e) {
        n += e.assigned.heapBytes();
        if (e.extra) n += sizeof(RowEdit::Extra) + e.extra->underlying.capacity() * sizeof(Variant);
    });
    return n;
}

}  // namespace kx::ado::detail
