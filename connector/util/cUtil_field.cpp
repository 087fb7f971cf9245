// cUtil: filling a recordset field from text by the field's type.
#include "connector/util/cUtil.h"
#include "connector/util/cUtil_internal.h"

namespace kx::connector {

void cUtil::FillField_byDefSize(ObjectPtr& dbField, const std::string& strValue) {
    util_detail::notAvailable("FillField_byDefSize");
}

}  // namespace kx::connector
