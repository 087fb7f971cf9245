// clsTools: placeholder replacement. "{JETZT}" and "{HEUTE}" are resolved here; every other name
// goes to the main program's Get_Platzhalter, so it works only when bound to the main program.
#include <vector>

#include "developer/Application.h"
#include "developer/clsBase.h"
#include "developer/clsTools.h"
#include "platform/automation/DateFunctions.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/AutomationError.h"
#include "platform/os/Clock.h"
#include "platform/text/Format.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"

namespace kx::developer {

using namespace kx::automation;

namespace {

constexpr int32_t kPlaceholderError = static_cast<int32_t>(0x80040065u);
constexpr const char* kSource = "GetSinglePlatzhalter";
// The first build of the main program that answers Get_Platzhalter.
constexpr int32_t kFirstBuild = 133;

}  // namespace

std::string clsTools::ReplacePlatzhalter(const std::string& strText, const Variant& rs, const std::string& strSQL,
                                         bool blnHtml, const std::string& strDefault) {
    std::string result;
    std::string buffer;
    bool inside = false;
    bool closed = false;
    // Characters are whole UTF-8 sequences; the markers are all ASCII, so bytes serve.
    for (char c : strText) {
        if (inside && (c == ' ' || c == '\r')) {
            result += buffer;
            buffer.clear();
            inside = false;
        }
        if (c == '{' && !inside)
            inside = true;
        else if (c == '}' && inside)
            closed = true;
        if (inside && !closed) {
            buffer += c;
        } else if (!closed) {
            result += c;
        } else {
            inside = false;
            closed = false;
            Variant html(blnHtml);
            std::string fallback = strDefault;
            result += GetSinglePlatzhalter(buffer.substr(1), rs, strSQL, html, fallback);
            buffer.clear();
        }
    }
    return result + buffer;
}

std::string clsTools::GetSinglePlatzhalter(const std::string& strPlatzhalter, const Variant& rs,
                                           const std::string& strSQL, Variant& blnHtml, std::string& strDefault) {
    const std::string name = kx::text::upper(strPlatzhalter);
    std::string value;
    if (name == "JETZT") {
        value = app().util().call("GeneralDate", {Variant(Date{kx::os::now()})}).toString();
    } else if (name == "HEUTE") {
        value = kx::text::shortDateText(Today());
    } else {
        Application& a = app();
        // Only the main program can resolve a name. Before the first binding that is the library's
        // 601; once a binding was released, the answer of a connector binding.
        if (a.Kexaro_InitType() == INITTYPE_NONE && !a.hasBeenBound()) raiseNotInitialized();
        if (a.Kexaro_InitType() != INITTYPE_APPLICATION)
            throw AutomationError(kPlaceholderError, kSource,
                                  "Die Funktion 'GetSinglePlatzhalter' steht in der Connectorinitialisierung "
                                  "nicht zur Verfügung");
        Dispatch program(a.Kexaro_Application());
        if (program.call("VersionBuild").toLong() < kFirstBuild)
            throw AutomationError(kPlaceholderError, kSource,
                                  "Die Funktion 'GetSinglePlatzhalter' benötigt mind. Kexaro Build133");
        std::vector<Variant> args{rs, Variant(strPlatzhalter), Variant(strSQL)};
        value = program.call("Get_Platzhalter", args).toString();
        if (!blnHtml.isNull() && !blnHtml.isEmpty() && blnHtml.toDouble() == -1)
            value = kx::text::replace(value, "\r\n", "<br>");
    }
    if (value.empty()) value = strDefault;
    return value;
}

}  // namespace kx::developer
