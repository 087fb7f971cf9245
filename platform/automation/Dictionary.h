#pragma once
// Dictionary: the scripting runtime's keyed store ("Scripting.Dictionary", also creatable by that
// ProgID). Keys are Variants: texts (binary or, with CompareMode 1, without regard to case),
// numbers (by value, whatever their type: 1 and 1.0 are one key, "1" is another) and objects (by
// reference). Items keep the order they were added in.
//
// Errors: Add of a present key raises 457; Remove or renaming (Key) of a missing key raises 32811
// "Element not found"; changing CompareMode while the dictionary holds items raises 5; a Null or
// array key raises 13. Reading Item of a missing key adds it with an Empty item, as the original
// does.
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/automation/ClassInfo.h"
#include "platform/automation/Conversions.h"

namespace kx::automation {

class Dictionary : public Object {
  public:
    Dictionary() = default;

    void Add(const Variant& key, Variant item);
    bool Exists(const Variant& key) const;
    // The item under key; a missing key is added with an Empty item.
    Variant Item(const Variant& key);
    void setItem(const Variant& key, Variant item);
    // Renames a key (Key(old) = new).
    void setKey(const Variant& oldKey, const Variant& newKey);
    void Remove(const Variant& key);
    void RemoveAll();
    int32_t Count() const noexcept { return static_cast<int32_t>(keys_.size()); }
    // The keys / items as 0-based Variant arrays.
    Variant Keys() const;
    Variant Items() const;
    int32_t CompareMode() const noexcept { return static_cast<int32_t>(mode_); }
    void setCompareMode(int32_t mode);

    // For C++ callers: the item or null, without adding.
    const Variant* find(const Variant& key) const;

    const ClassInfo& classInfo() const override;

  private:
    std::string hashKey(const Variant& key) const;
    size_t indexOf(const std::string& hash) const;

    CompareMethod mode_ = CompareMethod::Binary;
    std::vector<Variant> keys_;
    std::vector<Variant> items_;
    std::unordered_map<std::string, size_t> index_;  // hash key -> position
};

}  // namespace kx::automation
