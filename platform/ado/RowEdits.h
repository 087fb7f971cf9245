#pragma once
// The pending changes of a recordset's rows. Editing rows is the inner loop of a batch update, so
// the common case allocates nothing per row and keeps each row's change small: a row's change
// holds its first few assigned values in place, assigned texts are copied into one store shared
// by all rows (the caller's text is let go at once, and its holder used again for the next one),
// and the changes of all rows live in chunks found by row number.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/ShortCopy.h"
#include "platform/automation/Variant.h"

namespace kx::ado::detail {

// The values assigned to a row's columns, in column order. A few are held in place; more move to
// the heap together.
class AssignedValues {
  public:
    // An assigned value: a text in the row edits' store (textAt set), or any value in `value`.
    struct Entry {
        uint32_t col = 0;
        uint32_t textAt = 0;        // where the text lies in the store, plus one; 0: none
        automation::Variant value;  // Empty while textAt is set

        bool isText() const noexcept { return textAt != 0; }
        bool isEmpty() const noexcept { return !textAt && value.isEmpty(); }
    };

    AssignedValues() = default;
    AssignedValues(const AssignedValues& o);
    AssignedValues& operator=(const AssignedValues& o);
    AssignedValues(AssignedValues&& o) noexcept;
    AssignedValues& operator=(AssignedValues&& o) noexcept;

    const Entry* begin() const noexcept { return data(); }
    const Entry* end() const noexcept { return data() + size_; }
    Entry* begin() noexcept { return data(); }
    Entry* end() noexcept { return data() + size_; }
    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    bool spilled() const noexcept { return spilled_ != nullptr; }
    // Bytes held outside the object (for measuring memory).
    size_t heapBytes() const noexcept { return spilled_ ? sizeof(*spilled_) + spilled_->capacity() * sizeof(Entry) : 0; }

    // The entry of `col`, or null.
    const Entry* find(size_t col) const noexcept {
        const Entry* it = lowerBound(col);
        return it != end() && it->col == col ? it : nullptr;
    }
    // For a column after those assigned (they mostly come in order) while there is room in place:
    // the entry past the end, added for `col`; it holds nothing (no text, an Empty value). Null
    // otherwise.
    Entry* next(size_t col) noexcept {
        // (Entries held elsewhere are more than kInline.)
        const uint32_t n = size_;
        if (n >= kInline || (n != 0 && inline_[n - 1].col >= col)) return nullptr;
        inline_[n].col = static_cast<uint32_t>(col);
        size_ = n + 1;
        return &inline_[n];
    }
    // The entry of `col`, added (Empty) when the column was not assigned yet.
    Entry& slot(size_t col) {
        if (Entry* e = next(col)) return *e;
        Entry* it = const_cast<Entry*>(lowerBound(col));
        if (it != end() && it->col == col) return *it;
        return insert(it, static_cast<uint32_t>(col));
    }
    // Drops every value.
    void clear() noexcept;

  private:
    static constexpr size_t kInline = 3;
    Entry* data() noexcept { return spilled_ ? spilled_->data() : inline_.data(); }
    const Entry* data() const noexcept { return spilled_ ? spilled_->data() : inline_.data(); }
    // The first entry whose column is not below `col`.
    const Entry* lowerBound(size_t col) const noexcept {
        const Entry* it = begin();
        size_t n = size_;
        while (n > 0) {  // binary search by column
            const size_t half = n / 2;
            if (it[half].col < col) {
                it += half + 1;
                n -= half + 1;
            } else {
                n = half;
            }
        }
        return it;
    }
    // Inserts an Empty entry for `col` before `at` and returns it.
    Entry& insert(Entry* at, uint32_t col);

    std::array<Entry, kInline> inline_;           // entries past size_ are Empty
    std::unique_ptr<std::vector<Entry>> spilled_;  // every entry once more than kInline are held
    uint32_t size_ = 0;
};

// A row's pending change. Only the columns assigned are held (a row of many columns with one
// changed holds one value); a column of a new row that was never assigned reads as Empty.
struct RowEdit {
    // What a resync of underlying values or a refused write leaves on a row: rare, so kept apart.
    struct Extra {
        std::vector<automation::Variant> underlying;  // filled by a resync of underlying values only
        int32_t errorNumber = 0;
        std::string errorText;
    };

    AssignedValues assigned;
    std::unique_ptr<Extra> extra;

    RowEdit() = default;
    RowEdit(const RowEdit& o) : assigned(o.assigned), extra(o.extra ? std::make_unique<Extra>(*o.extra) : nullptr) {}
    RowEdit& operator=(const RowEdit& o) {
        if (this != &o) *this = RowEdit(o);
        return *this;
    }
    RowEdit(RowEdit&&) noexcept = default;
    RowEdit& operator=(RowEdit&&) noexcept = default;

    const AssignedValues::Entry* find(size_t col) const noexcept { return assigned.find(col); }
    bool changed(size_t col) const noexcept { return assigned.find(col) != nullptr; }

    const std::vector<automation::Variant>* underlying() const noexcept {
        return extra && !extra->underlying.empty() ? &extra->underlying : nullptr;
    }
};

// The rows' changes by row number. An edit stays where it is while others are added or removed
// (references to it remain good until it is itself erased), and the place of an erased one is
// used again. The memory comes in blocks that are kept for the next recordset's edits when these
// end: touching fresh memory costs a fault per page, more than editing the rows on it.
class RowEdits {
  public:
    RowEdits() = default;
    RowEdits(const RowEdits&) = delete;
    RowEdits& operator=(const RowEdits&) = delete;
    ~RowEdits();

    RowEdit* find(uint32_t row) noexcept {
        const uint32_t s = slotOf(row);
        return s ? &at(s - 1) : nullptr;
    }
    const RowEdit* find(uint32_t row) const noexcept {
        const uint32_t s = slotOf(row);
        return s ? &at(s - 1) : nullptr;
    }
    bool contains(uint32_t row) const noexcept { return slotOf(row) != 0; }
    // Ask the processor to fetch a row's edit, or the texts of an edit that is fetched already,
    // ahead of their use (a batch goes through the rows while the engine's work evicts them).
    void prefetch(uint32_t row) const noexcept {
        if (const uint32_t s = slotOf(row)) {
            const auto* e = reinterpret_cast<const char*>(&at(s - 1));
            __builtin_prefetch(e);
            __builtin_prefetch(e + sizeof(RowEdit) - 1);
        }
    }
    void prefetchTexts(uint32_t row) const noexcept {
        if (const RowEdit* e = find(row))
            for (const AssignedValues::Entry& a : e->assigned)
                if (a.textAt) __builtin_prefetch(textBlocks_[(a.textAt - 1) / kBlockBytes] + (a.textAt - 1) % kBlockBytes);
    }
    // The row's edit, added empty when it has none.
    RowEdit& get(uint32_t row) {
        if (RowEdit* e = find(row)) return *e;
        return add(row);
    }
    // An empty edit for a row that has none.
    RowEdit& add(uint32_t row) {
        // Mostly the row's slot block is there and the next slot lies in a chunk at hand.
        if (row < rowsHeld_ && used_ < quickEnd_) return handOut(slotRef(row));
        return addSlow(row);
    }
    // An empty edit for a row that has none, when its slot is at hand (as in add); null when the row
    // has an edit or making one takes more (get or add then does it).
    RowEdit* addIfNone(uint32_t row) noexcept {
        if (row >= rowsHeld_ || used_ >= quickEnd_) return nullptr;
        uint32_t& s = slotRef(row);
        return s ? nullptr : &handOut(s);
    }
    // A copy of an edit that stands on its own (its texts held as Variants).
    RowEdit copyOf(const RowEdit& e) const;
    // Replaces the row's edit with `e`, which stands on its own (a copy made by copyOf).
    void restore(uint32_t row, RowEdit&& e);

    // Assigns `v` to a column of the row's edit. `v` may be left with what it replaced.
    void put(RowEdit& e, size_t col, automation::Variant& v);
    // Assigns a String Variant to a column of the row's edit.
    void putText(RowEdit& e, size_t col, const automation::Variant& text) {
        // Mostly a short text (copied without a call) for a column after those assigned, with room
        // for it in the last block of the store and little waste in it: kept there, in the entry
        // added for it (which holds nothing).
        const std::string& s = text.stringRef();
        if (s.size() <= kQuickText && wasted_ <= kCompactAt && fitsAtEnd(s.size())) {
            if (AssignedValues::Entry* added = e.assigned.next(col)) {
                added->textAt = keepAtEnd(s);
                return;
            }
        }
        putTextAt(e, col, text);
    }
    // Assigns a value that holds nothing to let go (a number, a date, a Boolean, Null or Empty);
    // as put with a copy of `v`, without the checks a text or an object needs.
    void putPlain(RowEdit& e, size_t col, const automation::Variant& v) {
        if (AssignedValues::Entry* added = e.assigned.next(col)) {
            // Nothing to let go there (no text, nothing spilled, and an Empty Variant ends without
            // a destructor's work): the value is made in its place.
            std::construct_at(&added->value, v);
            return;
        }
        putPlainAt(e, col, v);
    }
    // The assigned value of a column as a Variant to change in place (added Empty when the column
    // was not assigned).
    automation::Variant& assigned(RowEdit& e, size_t col);
    // What a resync or a refused write leaves on the row's edit (made when it has none).
    RowEdit::Extra& extraOf(RowEdit& e) {
        plain_ = false;
        if (!e.extra) e.extra = std::make_unique<RowEdit::Extra>();
        return *e.extra;
    }
    // The text of a text entry; good until the next assignment.
    std::string_view textOf(const AssignedValues::Entry& a) const noexcept {
        const size_t at = a.textAt - 1;
        const char* p = textBlocks_[at / kBlockBytes] + at % kBlockBytes;
        uint32_t n;
        std::memcpy(&n, p, sizeof n);
        return {p + sizeof n, n};
    }
    // An entry's value as a Variant of its own.
    automation::Variant valueOf(const AssignedValues::Entry& a) const {
        return a.textAt ? automation::Variant(textOf(a)) : a.value;
    }

    void erase(uint32_t row);
    // Erases the edits of `rows` (rows without one are passed over).
    void erase(const std::vector<uint32_t>& rows);
    void clear() noexcept;
    bool empty() const noexcept { return count_ == 0; }

    // Calls fn(row, edit) for every row with an edit, in row order.
    template <class Fn>
    void forEach(Fn&& fn) {
        for (size_t b = 0; b < slotBlocks_.size(); ++b)
            for (uint32_t i = 0; i < kSlotsPerBlock; ++i)
                if (const uint32_t s = slotBlocks_[b][i]) fn(static_cast<uint32_t>(b * kSlotsPerBlock + i), at(s - 1));
    }
    template <class Fn>
    void forEach(Fn&& fn) const {
        for (size_t b = 0; b < slotBlocks_.size(); ++b)
            for (uint32_t i = 0; i < kSlotsPerBlock; ++i)
                if (const uint32_t s = slotBlocks_[b][i]) fn(static_cast<uint32_t>(b * kSlotsPerBlock + i), at(s - 1));
    }
    size_t memoryUsed() const noexcept;

  private:
    static constexpr size_t kBlockBytes = 32 * 1024;
    static constexpr uint32_t kSlotsPerBlock = kBlockBytes / sizeof(uint32_t);
    static constexpr unsigned kChunkShift = 8;
    static constexpr uint32_t kChunk = 1u << kChunkShift;

    uint32_t slotOf(uint32_t row) const noexcept {
        const size_t b = row / kSlotsPerBlock;
        return b < slotBlocks_.size() ? slotBlocks_[b][row % kSlotsPerBlock] : 0;
    }
    uint32_t& slotRef(uint32_t row) noexcept { return slotBlocks_[row / kSlotsPerBlock][row % kSlotsPerBlock]; }
    RowEdit& at(uint32_t slot) noexcept { return chunks_[slot >> kChunkShift][slot & (kChunk - 1)]; }
    const RowEdit& at(uint32_t slot) const noexcept { return chunks_[slot >> kChunkShift][slot & (kChunk - 1)]; }
    RowEdit& addSlow(uint32_t row);
    // The next slot, from a chunk at hand, for the row whose slot entry is `s`.
    RowEdit& handOut(uint32_t& s) noexcept {
        const uint32_t slot = used_++;
        s = slot + 1;
        ++count_;
        return at(slot);
    }
    // Empties an edit for its slot to be used again.
    void reset(RowEdit& e) noexcept;
    // Texts longer than this are held by their Variant rather than copied.
    static constexpr size_t kLongestKept = 1024;
    // The longest text that putText keeps without a call.
    static constexpr size_t kQuickText = 255;
    // The store is compacted when its waste passes this much and half of it.
    static constexpr size_t kCompactAt = 1024 * 1024;
    // Keeps a text in the store; returns its textAt, or 0 when the store is full.
    uint32_t keep(std::string_view s);
    // Whether a text of `n` bytes fits in the last block of the store.
    bool fitsAtEnd(size_t n) const noexcept {
        return textEnd_ + sizeof(uint32_t) + n <= textBlocks_.size() * kBlockBytes;
    }
    // keep, when the last block has room for the text (a short one copied without a call).
    uint32_t keepAtEnd(std::string_view s) noexcept {
        const size_t at = textEnd_;
        char* p = textBlocks_[at / kBlockBytes] + at % kBlockBytes;
        const auto n = static_cast<uint32_t>(s.size());
        std::memcpy(p, &n, sizeof n);
        copyBytes(p + sizeof n, s.data(), n);
        textEnd_ = at + sizeof n + n;
        return static_cast<uint32_t>(at + 1);
    }
    // putText, for any text and any entry.
    void putTextAt(RowEdit& e, size_t col, const automation::Variant& text);
    // putPlain to an entry that may hold something.
    void putPlainAt(RowEdit& e, size_t col, const automation::Variant& v);
    // keep, when the text does not fit in the last block.
    uint32_t keepInNewBlock(std::string_view s);
    // Lets go of an entry's kept text (it stays behind as waste).
    void drop(AssignedValues::Entry& a) noexcept {
        if (!a.textAt) return;
        wasted_ += sizeof(uint32_t) + textOf(a).size();
        a.textAt = 0;
    }
    // Copies the live texts into new blocks when most of the store is waste.
    void compactTexts();
    void releaseTexts() noexcept;

    std::vector<uint32_t*> slotBlocks_;  // by row: its edit's slot + 1, 0 when it has none
    std::vector<RowEdit*> chunks_;       // kChunk edits each
    uint32_t used_ = 0;                  // slots handed out; those on free_ are to be used again
    std::vector<uint32_t> free_;
    // What add's quick path may do, asked with two comparisons: hand out the slots below quickEnd_
    // (the made chunks' end while no slot is free, else 0) to rows below rowsHeld_ (those with a
    // slot block). Set again by refreshQuick whenever blocks, chunks or free slots change.
    size_t quickEnd_ = 0;
    size_t rowsHeld_ = 0;
    void refreshQuick() noexcept {
        quickEnd_ = free_.empty() ? chunks_.size() * kChunk : 0;
        rowsHeld_ = slotBlocks_.size() * kSlotsPerBlock;
    }
    size_t count_ = 0;
    // The texts of the edits, each a 4-byte length and its bytes (a text never spans two blocks).
    // Replaced and erased texts stay behind as waste until the store is compacted or emptied.
    std::vector<char*> textBlocks_;
    size_t textEnd_ = 0;  // where the next text goes, counted over all blocks
    size_t wasted_ = 0;
    // No edit holds anything to let go (every value is a kept text, a number, a date, Null or
    // Empty; nothing spilled, no extra), so that the edits can all end without visiting them.
    bool plain_ = true;
};

}  // namespace kx::ado::detail
