#pragma once
// Collection: BASIC's ordered collection. Items count from 1; an item may carry a text key,
// matched without regard to case (umlauts included). Adding a key that is already there raises 457,
// so callers can use Add to detect duplicates.
//
// Errors: a position outside 1..Count raises 9, an unknown key 5, Before and After together 5.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/automation/ClassInfo.h"

namespace kx::automation {

class Collection : public Object {
  public:
    Collection() = default;

    // Adds item at the end, or before / after the item at that position or key.
    void Add(Variant item, Variant key = Variant::missing(), Variant before = Variant::missing(),
             Variant after = Variant::missing());
    int32_t Count() const noexcept { return static_cast<int32_t>(entries_.size()); }
    // The item at a 1-based position (a number) or under a key (a text). The default member.
    Variant Item(const Variant& index) const;
    void Remove(const Variant& index);

    // For C++ callers: whether a key is present (no error), and the items in order.
    bool Contains(std::string_view key) const;
    std::vector<Variant> Items() const;

    const ClassInfo& classInfo() const override;

  private:
    struct Entry {
        Variant item;
        std::string foldedKey;
        bool keyed = false;
    };
    size_t position(const Variant& index) const;  // 0-based, raises 9 / 5

    std::vector<std::shared_ptr<Entry>> entries_;
    std::unordered_map<std::string, std::shared_ptr<Entry>> byKey_;
};

}  // namespace kx::automation
