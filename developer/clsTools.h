#pragma once
// clsTools: the utility object of the developer library, one per Application (Application.oTools):
// the list parser that every comma and pipe list of the library goes through, number, currency and
// date formatting, working days and legal holidays, the country list, placeholder replacement and
// plain wrappers of text, number and file-name functions for scripts.
//
// Members that need no host work before any binding; FormatCurrencyKX without a currency,
// GetLandRS and the main program's placeholders need a bound application.
//
// Files: clsTools.cpp (member table, lists, formats, dates, wrappers), clsTools_placeholders.cpp.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/ado/Recordset.h"
#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace kx::developer {

class Application;

class clsTools : public kx::automation::Object {
  public:
    using Variant = kx::automation::Variant;
    using ObjectPtr = kx::automation::ObjectPtr;
    using Date = kx::automation::Date;
    using RecordsetPtr = kx::automation::Ptr<kx::ado::Recordset>;

    clsTools() = default;
    const kx::automation::ClassInfo& classInfo() const override;

    // --- library use ----------------------------------------------------------------------------
    // Keeps the application (not counted: the application owns this object and calls Done when it
    // goes); called at every binding.
    void Init(Application* app) { mApp = app; }
    void Done() { mApp = nullptr; }

    // --- the interface, in order ------------------------------------------------------------------
    std::string StrList_DeleteFirst(Variant& varBuffer, const std::string& strDelim);
    std::string FormatCurrencyKX(double dblWert, const std::string& strCurrency, int32_t lngPos);
    std::string FormatNumber(double dblNumber, int32_t NumDigitsAfterDecimal, int32_t IncludeLeadingDigit,
                             int32_t UseParensForNegativeNumbers, int32_t GroupDigits);
    std::string FormatCurrency(double dblNumber, int32_t NumDigitsAfterDecimal, int32_t IncludeLeadingDigit,
                               int32_t UseParensForNegativeNumbers, int32_t GroupDigits);
    std::string FormatPercent(double dblNumber, int32_t NumDigitsAfterDecimal, int32_t IncludeLeadingDigit,
                              int32_t UseParensForNegativeNumbers, int32_t GroupDigits);
    std::string FormatDateTime(Date datDate, int32_t NamedFormat);
    // Flags count as set only when they hold True (-1).
    Variant MoveDate(const Variant& varDate, Date datStartDate, Date datRefDate, Variant& blnWochenende,
                     Variant& blnFeiertag);
    bool IsArbeitstag(Date datDate, Variant& blnFeiertag, Variant& blnSaturday, Variant& blnSunday);
    // The holiday's name, "" for none. The holiday calendar of the standard-class library is needed
    // for it: when that class cannot be created, 429 naming the class is raised (and so by
    // IsArbeitstag and MoveDate with their holiday flag set) instead of a day without holidays.
    std::string IsFeiertag(Date datDate);
    std::string ReplacePlatzhalter(const std::string& strText, const Variant& rs, const std::string& strSQL,
                                   bool blnHtml, const std::string& strDefault);
    std::string GetSinglePlatzhalter(const std::string& strPlatzhalter, const Variant& rs,
                                     const std::string& strSQL, Variant& blnHtml, std::string& strDefault);
    RecordsetPtr GetLandRS();
    double vbVal(const std::string& strText);
    std::string vbStr(const Variant& varNumber);
    std::string vbDir(const std::string& strPath, int32_t lngAttributes);
    bool vbLike(const std::string& strText, const std::string& strPattern);

    // --- C++ only -------------------------------------------------------------------------------
    // StrList_DeleteFirst on a text: the item before the first delim (exact comparison); the buffer
    // keeps what follows it, or becomes "" when there is no delim.
    static std::string deleteFirst(std::string& buffer, std::string_view delim);
    // The owning application; 91 before the first Init.
    Application& app() const;

  private:
    Application* mApp = nullptr;
    // Holiday calendars by year, created on first use and kept.
    std::map<int32_t, ObjectPtr> mHolidays;
};

}  // namespace kx::developer
