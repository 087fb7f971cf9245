#include "developer/clsSalutationList.h"

#include "platform/text/Strings.h"

namespace kx::developer {

using namespace kx::automation;

const ClassInfo& clsSalutationList::classInfo() const {
    using C = clsSalutationList;
    static const ClassInfo info("clsSalutationList", {
                                                         propGet("AsString", &C::AsString),
                                                         propLet("AsString", &C::setAsString),
                                                         method("Count", &C::Count),
                                                         method("FindByShort", &C::FindByShort),
                                                         method("GetItem", &C::GetItem),
                                                         method("ReplaceSalutationLetterTag",
                                                                +[](C&, const std::string& letter,
                                                                    const std::string& title,
                                                                    const std::string& first,
                                                                    const std::string& family) {
                                                                    return C::ReplaceSalutationLetterTag(
                                                                        letter, title, first, family);
                                                                }),
                                                         propGet("SalutationShort", &C::SalutationShort),
                                                         propGet("SalutationLong", &C::SalutationLong),
                                                         propGet("SalutationLetter", &C::SalutationLetter),
                                                         propLet("SalutationShort", &C::setSalutationShort),
                                                         propLet("SalutationLong", &C::setSalutationLong),
                                                         propLet("SalutationLetter", &C::setSalutationLetter),
                                                         method("Clear", &C::Clear),
                                                         method("Add", &C::Add),
                                                         method("Remove", &C::Remove),
                                                         method("SetItem", &C::SetItem),
                                                     });
    return info;
}

int16_t clsSalutationList::FindByShort(const std::string& strSalutationShort) const {
    const std::string wanted = text::uCase(strSalutationShort);
    for (int16_t i = 1; i <= list_.count(); ++i)
        if (text::uCase(list_.item(i)[0]) == wanted) return i;
    return -1;
}

void clsSalutationList::GetItem(int16_t Index, Variant& strSalutationShort, Variant& strSalutationLong,
                                Variant& strSalutationLetter) const {
    auto fields = list_.existingItem(Index);
    strSalutationShort = Variant(std::move(fields[0]));
    strSalutationLong = Variant(std::move(fields[1]));
    strSalutationLetter = Variant(std::move(fields[2]));
}

std::string clsSalutationList::ReplaceSalutationLetterTag(const std::string& strSalutationLetter,
                                                          const std::string& strTitle,
                                                          const std::string& strFirstName,
                                                          const std::string& strFamilyName) {
    std::string out =
        text::replace(strSalutationLetter, "{NACHNAME}", text::trim(strTitle + " " + strFamilyName));
    out = text::replace(out, "{VORNAME}", text::trim(strFirstName));
    return text::replace(out, "/", "\r\n");
}

void clsSalutationList::Add(const std::string& strSalutationShort, const std::string& strSalutationLong,
                            const std::string& strSalutationLetter) {
    list_.add({strSalutationShort, strSalutationLong, strSalutationLetter});
}

Variant clsSalutationList::Remove(int16_t Index) {
    list_.remove(Index);
    return Variant();
}

void clsSalutationList::SetItem(int16_t Index, const std::string& strSalutationShort,
                                const std::string& strSalutationLong, const std::string& strSalutationLetter) {
    list_.setItem(Index, {strSalutationShort, strSalutationLong, strSalutationLetter});
}

}  // namespace kx::developer
