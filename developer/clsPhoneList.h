#pragma once
// clsPhoneList ("KXDeveloper.clsPhoneList"): the phone numbers of one address as a list of entries
// (Phone1, Phone2, PhoneComment) and its text form, the content of AD.TELEFON. The connector's
// phone index is rebuilt from that text whenever an address is saved, so a field that could not be
// written into it unchanged (a TAB, CR or LF) is refused with error 5 (TabbedEntryList.h).
//
// Reading an entry outside 1 to Count gives three empty texts; changing or removing one raises 9.
#include <cstdint>
#include <string>

#include "developer/TabbedEntryList.h"
#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace kx::developer {

class clsPhoneList : public kx::automation::Object {
  public:
    using Variant = kx::automation::Variant;

    const kx::automation::ClassInfo& classInfo() const override;

    // --- the interface, in order ----------------------------------------------------------------
    std::string AsString() const { return list_.asString(); }
    void setAsString(const std::string& value) { list_.setAsString(value); }
    void Clear() { list_.clear(); }
    int16_t Count() const { return list_.count(); }
    void Add(const std::string& strPhone1, const std::string& strPhone2, const std::string& strPhoneComment);
    // Always the empty variant.
    Variant Remove(int16_t Index);
    void GetItem(int16_t Index, Variant& strPhone1, Variant& strPhone2, Variant& strPhoneComment) const;
    void SetItem(int16_t Index, const std::string& strPhone1, const std::string& strPhone2,
                 const std::string& strPhoneComment);
    std::string Phone1(int16_t Index) const { return list_.item(Index)[0]; }
    std::string Phone2(int16_t Index) const { return list_.item(Index)[1]; }
    std::string PhoneComment(int16_t Index) const { return list_.item(Index)[2]; }
    void setPhone1(int16_t Index, const std::string& value) { list_.setField(Index, 0, value); }
    void setPhone2(int16_t Index, const std::string& value) { list_.setField(Index, 1, value); }
    void setPhoneComment(int16_t Index, const std::string& value) { list_.setField(Index, 2, value); }

  private:
    TabbedEntryList list_;
};

}  // namespace kx::developer
