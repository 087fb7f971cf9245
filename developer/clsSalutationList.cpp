// clsSalutationList: the member table in interface order.
#include "developer/clsSalutationList.h"

#include "developer/NotBuilt.h"

namespace kx::developer {

using namespace kx::automation;

const ClassInfo& clsSalutationList::classInfo() const {
    static const ClassInfo info("clsSalutationList",
                                {
                                    notBuiltMember<clsSalutationList>("AsString"),
                                    notBuiltMember<clsSalutationList>("Count"),
                                    notBuiltMember<clsSalutationList>("FindByShort"),
                                    notBuiltMember<clsSalutationList>("GetItem"),
                                    notBuiltMember<clsSalutationList>("ReplaceSalutationLetterTag"),
                                    notBuiltMember<clsSalutationList>("SalutationShort"),
                                    notBuiltMember<clsSalutationList>("SalutationLong"),
                                    notBuiltMember<clsSalutationList>("SalutationLetter"),
                                    notBuiltMember<clsSalutationList>("Clear"),
                                    notBuiltMember<clsSalutationList>("Add"),
                                    notBuiltMember<clsSalutationList>("Remove"),
                                    notBuiltMember<clsSalutationList>("SetItem"),
                                });
    return info;
}

}  // namespace kx::developer
