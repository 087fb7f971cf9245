#include "developer/clsPhoneList.h"

namespace kx::developer {

using namespace kx::automation;

const ClassInfo& clsPhoneList::classInfo() const {
    static const ClassInfo info("clsPhoneList", {
                                                    propGet("AsString", &clsPhoneList::AsString),
                                                    propLet("AsString", &clsPhoneList::setAsString),
                                                    method("Clear", &clsPhoneList::Clear),
                                                    method("Count", &clsPhoneList::Count),
                                                    method("Add", &clsPhoneList::Add),
                                                    method("Remove", &clsPhoneList::Remove),
                                                    method("GetItem", &clsPhoneList::GetItem),
                                                    method("SetItem", &clsPhoneList::SetItem),
                                                    propGet("Phone1", &clsPhoneList::Phone1),
                                                    propGet("Phone2", &clsPhoneList::Phone2),
                                                    propGet("PhoneComment", &clsPhoneList::PhoneComment),
                                                    propLet("Phone1", &clsPhoneList::setPhone1),
                                                    propLet("Phone2", &clsPhoneList::setPhone2),
                                                    propLet("PhoneComment", &clsPhoneList::setPhoneComment),
                                                });
    return info;
}

void clsPhoneList::Add(const std::string& strPhone1, const std::string& strPhone2,
                       const std::string& strPhoneComment) {
    list_.add({strPhone1, strPhone2, strPhoneComment});
}

Variant clsPhoneList::Remove(int16_t Index) {
    list_.remove(Index);
    return Variant();
}

void clsPhoneList::GetItem(int16_t Index, Variant& strPhone1, Variant& strPhone2, Variant& strPhoneComment) const {
    auto fields = list_.item(Index);
    strPhone1 = Variant(std::move(fields[0]));
    strPhone2 = Variant(std::move(fields[1]));
    strPhoneComment = Variant(std::move(fields[2]));
}

void clsPhoneList::SetItem(int16_t Index, const std::string& strPhone1, const std::string& strPhone2,
                           const std::string& strPhoneComment) {
    list_.setItem(Index, {strPhone1, strPhone2, strPhoneComment});
}

}  // namespace kx::developer
