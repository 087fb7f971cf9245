// cUtil: filling a recordset field from text by the field's type.
#include <cmath>
#include <exception>

#include "connector/util/cUtil.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateFunctions.h"
#include "platform/automation/Dispatch.h"
#include "platform/text/Strings.h"

namespace kx::connector {

using namespace kx::automation;

namespace {

// ADO field types that decide how the text is prepared.
enum : int32_t {
    adSingle = 4,
    adDouble = 5,
    adUnsignedTinyInt = 17,
    adChar = 129,
    adWChar = 130,
    adDBTimeStamp = 135,
    adVarChar = 200,
    adVarWChar = 202,
};

// The text a date field receives to be cleared.
constexpr const char* kNoDate = "01.01.4501";

}  // namespace

void cUtil::FillField_byDefSize(ObjectPtr& dbField, const std::string& strValue) {
    // Callers fill many fields in a row from outside text and rely on this never raising: a value
    // that the field cannot take (or a field that cannot be written) leaves the field as it was.
    // The field is reached by member name, so any object with Type, DefinedSize and Value serves.
    try {
        const Dispatch field(dbField);
        Variant value;
        switch (field.get("Type").toLong()) {
            case adSingle:
            case adDouble:
                value = Val(strValue);  // the leading number, "." as the decimal point
                break;
            case adUnsignedTinyInt:
                value = std::fabs(Val(strValue));
                break;
            case adChar:
            case adWChar:
            case adVarChar:
            case adVarWChar:
                value = kx::text::left(strValue, field.get("DefinedSize").toLong());
                break;
            case adDBTimeStamp:
                if (strValue.empty())
                    value = Variant::date(Now());
                else if (strValue == kNoDate)
                    value = Variant::null();
                else
                    value = strValue;
                break;
            default:
                value = strValue;
                break;
        }
        field.let("Value", value);
    } catch (const std::exception&) {
        // swallowed by design, see above
    }
}

}  // namespace kx::connector
