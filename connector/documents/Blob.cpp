// Blob: the member table, construction and Init.
#include "connector/documents/Blob.h"

#include "connector/data/cDAL.h"
#include "connector/util/cUtil.h"

namespace kx::connector {

using namespace kx::automation;

const ClassInfo& Blob::classInfo() const {
    static const ClassInfo info("Blob", {
                                            method("Init", &Blob::Init),
                                        });
    return info;
}

Blob::Blob() : dal_(make<cDAL>()), util_(make<cUtil>()) {}

Blob::~Blob() = default;

void Blob::Init(const std::string& strConnect, ObjectPtr& oBenutzer) {
    connect_ = strConnect;
    user_ = oBenutzer;
}

}  // namespace kx::connector
