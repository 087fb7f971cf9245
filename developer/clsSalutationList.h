#pragma once
// clsSalutationList ("KXDeveloper.clsSalutationList"): the salutations configured for the CRM
// (short form, long form, letter salutation) and their text form, the content of STD.ANREDE. The
// text form is the phone list's (TabbedEntryList.h); a field holding a TAB, CR or LF is refused
// with error 5. Every member that names a position outside 1 to Count raises 9.
//
// A letter salutation may carry the tags "{NACHNAME}" (title and family name), "{VORNAME}" (first
// name) and "/" (a line break); ReplaceSalutationLetterTag fills them in.
#include <cstdint>
#include <string>

#include "developer/TabbedEntryList.h"
#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace kx::developer {

class clsSalutationList : public kx::automation::Object {
  public:
    using Variant = kx::automation::Variant;

    const kx::automation::ClassInfo& classInfo() const override;

    // --- the interface, in order ----------------------------------------------------------------
    std::string AsString() const { return list_.asString(); }
    void setAsString(const std::string& value) { list_.setAsString(value); }
    int16_t Count() const { return list_.count(); }
    // Position of the first entry whose short form equals the text without regard to case; -1.
    int16_t FindByShort(const std::string& strSalutationShort) const;
    void GetItem(int16_t Index, Variant& strSalutationShort, Variant& strSalutationLong,
                 Variant& strSalutationLetter) const;
    static std::string ReplaceSalutationLetterTag(const std::string& strSalutationLetter,
                                                  const std::string& strTitle, const std::string& strFirstName,
                                                  const std::string& strFamilyName);
    std::string SalutationShort(int16_t Index) const { return list_.existingItem(Index)[0]; }
    std::string SalutationLong(int16_t Index) const { return list_.existingItem(Index)[1]; }
    std::string SalutationLetter(int16_t Index) const { return list_.existingItem(Index)[2]; }
    void setSalutationShort(int16_t Index, const std::string& value) { list_.setField(Index, 0, value); }
    void setSalutationLong(int16_t Index, const std::string& value) { list_.setField(Index, 1, value); }
    void setSalutationLetter(int16_t Index, const std::string& value) { list_.setField(Index, 2, value); }
    void Clear() { list_.clear(); }
    void Add(const std::string& strSalutationShort, const std::string& strSalutationLong,
             const std::string& strSalutationLetter);
    // Always the empty variant.
    Variant Remove(int16_t Index);
    void SetItem(int16_t Index, const std::string& strSalutationShort, const std::string& strSalutationLong,
                 const std::string& strSalutationLetter);

  private:
    TabbedEntryList list_;
};

}  // namespace kx::developer
