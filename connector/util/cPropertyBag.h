#pragma once
// cPropertyBag: a small typed key/value store with a text form ("KXConnector.cPropertyBag").
//
// The user object keeps its calendar options in one: the text column is read into the bag through
// ContainerString, single options are read and written through Item (the default member).
//
// Text form (the container string): for each entry, in the bag's order, the entry text's length in
// UTF-16 code units as decimal digits, "|", and the entry text. An entry text is the value's type
// code with two digits, the key, "|" and the value text:
//   "03" Long (an Integer is stored as Long), "07" Date (its serial, invariant short form),
//   "08" String (may hold "|"), "11" Boolean ("1"/"0"), "00" Empty (no value text).
// Example: A = 5, then B = "x|y" gives "5|03A|57|08B|x|y".
//
// Keys are matched without regard to case; an entry keeps the spelling it was last written with.
// Writing a key moves its entry to the end; assigning Null removes it.
//
// Refused on write: a key containing "|" (error 5; it could not be read back) and a value whose type
// the text form cannot carry, such as Double, Currency, Byte, arrays and objects (error 13; storing
// it empty would lose the value without a word). Reading a container string never raises: a damaged
// text yields the entries that can be read and the rest is skipped.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace kx::connector {

class cPropertyBag : public kx::automation::Object {
  public:
    using Variant = kx::automation::Variant;

    cPropertyBag();
    const kx::automation::ClassInfo& classInfo() const override;

    // --- the interface, in order ----------------------------------------------------------------
    void Clear();
    // Reads a container string into the bag (the bag is not cleared first: keys of the text replace
    // the bag's entries of the same key and move to the end; a key held twice, the later one wins).
    void setContainerString(const std::string& value);
    int32_t Count();
    // The value of the key, decoded by its type code; Null when the key is not in the bag.
    Variant Item(const std::string& key);
    void setItem(const std::string& key, const Variant& value);
    std::string ContainerString();
    // Item of the key, or vntDefault when that is Null.
    Variant ItemDefault(const std::string& key, const Variant& vntDefault);
    // The key of the entry at Index (from 1); "" when there is none.
    std::string key(int32_t Index);

  private:
    struct Entry {
        std::string key;   // as last written
        std::string text;  // type code + key + "|" + value text
    };
    // Removes the entry of the key (any case), if there is one.
    void remove(const std::string& key);
    void append(std::string key, std::string text);

    std::string separator_;
    std::vector<Entry> entries_;
};

}  // namespace kx::connector
