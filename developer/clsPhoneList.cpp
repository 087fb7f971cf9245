// clsPhoneList: the member table in interface order.
#include "developer/clsPhoneList.h"

#include "developer/NotBuilt.h"

namespace kx::developer {

using namespace kx::automation;

const ClassInfo& clsPhoneList::classInfo() const {
    static const ClassInfo info("clsPhoneList", {
                                                    notBuiltMember<clsPhoneList>("AsString"),
                                                    notBuiltMember<clsPhoneList>("Clear"),
                                                    notBuiltMember<clsPhoneList>("Count"),
                                                    notBuiltMember<clsPhoneList>("Add"),
                                                    notBuiltMember<clsPhoneList>("Remove"),
                                                    notBuiltMember<clsPhoneList>("GetItem"),
                                                    notBuiltMember<clsPhoneList>("SetItem"),
                                                    notBuiltMember<clsPhoneList>("Phone1"),
                                                    notBuiltMember<clsPhoneList>("Phone2"),
                                                    notBuiltMember<clsPhoneList>("PhoneComment"),
                                                });
    return info;
}

}  // namespace kx::developer
