// clsTools: the member table, the list parser, formats, working days and holidays, the country
// list and the wrappers for scripts. Placeholders: clsTools_placeholders.cpp.
#include "developer/clsTools.h"

#include "developer/Application.h"
#include "developer/clsBase.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/Conversions.h"
#include "platform/text/Format.h"
#include "platform/text/Strings.h"

namespace kx::developer {

using namespace kx::automation;

namespace {
[[noreturn]] void notBuilt() { throw AutomationError::runtime(445, "KXDeveloper"); }
}  // namespace

const ClassInfo& clsTools::classInfo() const {
    const Variant dflt(int32_t{-2});
    static const ClassInfo info(
        "clsTools",
        {
            method("StrList_DeleteFirst", &clsTools::StrList_DeleteFirst, {Variant("|")}),
            method("FormatCurrencyKX", &clsTools::FormatCurrencyKX, {Variant(""), Variant(int32_t{1})}),
            method("FormatNumber", &clsTools::FormatNumber, {Variant(int32_t{-1}), dflt, dflt, dflt}),
            method("FormatCurrency", &clsTools::FormatCurrency, {Variant(int32_t{-1}), dflt, dflt, dflt}),
            method("FormatPercent", &clsTools::FormatPercent, {Variant(int32_t{-1}), dflt, dflt, dflt}),
            method("FormatDateTime", &clsTools::FormatDateTime, {Variant(int32_t{0})}),
            method("MoveDate", &clsTools::MoveDate, {Variant(true), Variant(true)}),
            method("IsArbeitstag", &clsTools::IsArbeitstag, {Variant(true), Variant(true), Variant(true)}),
            method("IsFeiertag", &clsTools::IsFeiertag),
            method("ReplacePlatzhalter", &clsTools::ReplacePlatzhalter, {Variant(false), Variant("")}),
            method("GetSinglePlatzhalter", &clsTools::GetSinglePlatzhalter, {Variant(false), Variant("")}),
            method("GetLandRS", &clsTools::GetLandRS),
            method("vbVal", &clsTools::vbVal),
            method("vbStr", &clsTools::vbStr),
            method("vbDir", &clsTools::vbDir, {Variant(""), Variant(int32_t{0})}),
            method("vbLike", &clsTools::vbLike),
        });
    return info;
}

Application& clsTools::app() const {
    if (!mApp) throw AutomationError::runtime(91);
    return *mApp;
}

std::string clsTools::deleteFirst(std::string& buffer, std::string_view delim) {
    const size_t at = buffer.find(delim);
    if (at == std::string::npos) return std::exchange(buffer, std::string());
    std::string first = buffer.substr(0, at);
    buffer.erase(0, at + delim.size());
    return first;
}

std::string clsTools::StrList_DeleteFirst(Variant& varBuffer, const std::string& strDelim) {
    std::string buffer = varBuffer.toString();
    std::string first = deleteFirst(buffer, strDelim);
    varBuffer = Variant(std::move(buffer));
    return first;
}

std::string clsTools::FormatCurrencyKX(double, const std::string&, int32_t) { notBuilt(); }
std::string clsTools::FormatNumber(double, int32_t, int32_t, int32_t, int32_t) { notBuilt(); }
std::string clsTools::FormatCurrency(double, int32_t, int32_t, int32_t, int32_t) { notBuilt(); }
std::string clsTools::FormatPercent(double, int32_t, int32_t, int32_t, int32_t) { notBuilt(); }
std::string clsTools::FormatDateTime(Date, int32_t) { notBuilt(); }
Variant clsTools::MoveDate(const Variant&, Date, Date, Variant&, Variant&) { notBuilt(); }
bool clsTools::IsArbeitstag(Date, Variant&, Variant&, Variant&) { notBuilt(); }
std::string clsTools::IsFeiertag(Date) { notBuilt(); }
clsTools::RecordsetPtr clsTools::GetLandRS() { notBuilt(); }
double clsTools::vbVal(const std::string&) { notBuilt(); }
std::string clsTools::vbStr(const Variant&) { notBuilt(); }
std::string clsTools::vbDir(const std::string&, int32_t) { notBuilt(); }
bool clsTools::vbLike(const std::string&, const std::string&) { notBuilt(); }
std::string clsTools::ReplacePlatzhalter(const std::string&, const Variant&, const std::string&, bool,
                                         const std::string&) {
    notBuilt();
}
std::string clsTools::GetSinglePlatzhalter(const std::string&, const Variant&, const std::string&, Variant&,
                                           std::string&) {
    notBuilt();
}

}  // namespace kx::developer
