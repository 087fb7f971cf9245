#pragma once
// TabbedEntryList: the storage behind the phone list and the salutation list. Both hold entries of
// three text fields, each entry kept as its one-line entry text (field 1, TAB, field 2, TAB,
// field 3), and both read and write the same text form: the entry texts in order, separated by
// CR LF, with no separator after the last one and no quoting.
//
// Because nothing is quoted, a field that holds a TAB, a CR or a LF could not be read back (and
// would break the stored text and whatever is built from it), so such a field is refused with
// error 5 and the list stays as it was. Reading a text form takes its lines as they stand.
//
// Positions count from 1; Count and positions are 16-bit as the automation interfaces declare
// them, so a list holds at most 32,767 entries (one more raises 6).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx::developer {

class TabbedEntryList {
  public:
    using Fields = std::array<std::string, 3>;

    // The text form of the whole list.
    std::string asString() const;
    // Clears the list, then adds one entry per line of the text. A CR LF at the very end adds no
    // entry; two CR LF in a row give an empty entry.
    void setAsString(std::string_view text);
    void clear() { entries_.clear(); }
    int16_t count() const { return static_cast<int16_t>(entries_.size()); }

    void add(const Fields& fields);
    // Raises 9 for a position outside 1 to count().
    void remove(int16_t index);
    void setItem(int16_t index, const Fields& fields);
    // The fields of the entry; three empty texts for a position outside 1 to count().
    Fields item(int16_t index) const;
    // The same, but a position outside 1 to count() raises 9.
    Fields existingItem(int16_t index) const;
    // Replaces one field (0, 1 or 2) of an existing entry; the other two stay.
    void setField(int16_t index, size_t field, const std::string& value);

  private:
    bool inRange(int16_t index) const { return index >= 1 && index <= count(); }
    void checkRange(int16_t index) const;
    static std::string entryText(const Fields& fields);

    std::vector<std::string> entries_;
};

}  // namespace kx::developer
