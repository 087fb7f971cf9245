// clsTools: the member table, the list parser, formats, working days and holidays, the country
// list and the wrappers for scripts. Placeholders: clsTools_placeholders.cpp.
#include "developer/clsTools.h"

#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "developer/Application.h"
#include "developer/clsBase.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/AutomationError.h"
#include "platform/base/DateSerial.h"
#include "platform/os/FileSystem.h"
#include "platform/text/Format.h"
#include "platform/text/Strings.h"

namespace kx::developer {

using namespace kx::automation;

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

// --- formats ---------------------------------------------------------------------------------------

std::string clsTools::FormatCurrencyKX(double dblWert, const std::string& strCurrency, int32_t lngPos) {
    std::string currency = strCurrency;
    if (currency.empty()) {
        clsBase& base = *app().oBase();
        currency = base.k(clsBase::fieldValue(base.KX_STDRS(), "Währung"));
    }
    const std::string number = kx::text::vbFormatNumber(dblWert);
    if (lngPos == 0) return kx::text::trim(currency + " " + number);
    if (lngPos == 1) return kx::text::trim(number + " " + currency);
    return number;
}

std::string clsTools::FormatNumber(double dblNumber, int32_t NumDigitsAfterDecimal, int32_t IncludeLeadingDigit,
                                   int32_t UseParensForNegativeNumbers, int32_t GroupDigits) {
    return kx::text::vbFormatNumber(dblNumber, NumDigitsAfterDecimal, IncludeLeadingDigit,
                                    UseParensForNegativeNumbers, GroupDigits);
}

std::string clsTools::FormatCurrency(double dblNumber, int32_t NumDigitsAfterDecimal, int32_t IncludeLeadingDigit,
                                     int32_t UseParensForNegativeNumbers, int32_t GroupDigits) {
    return kx::text::vbFormatCurrency(dblNumber, NumDigitsAfterDecimal, IncludeLeadingDigit,
                                      UseParensForNegativeNumbers, GroupDigits);
}

std::string clsTools::FormatPercent(double dblNumber, int32_t NumDigitsAfterDecimal, int32_t IncludeLeadingDigit,
                                    int32_t UseParensForNegativeNumbers, int32_t GroupDigits) {
    return kx::text::vbFormatPercent(dblNumber, NumDigitsAfterDecimal, IncludeLeadingDigit,
                                     UseParensForNegativeNumbers, GroupDigits);
}

std::string clsTools::FormatDateTime(Date datDate, int32_t NamedFormat) {
    return kx::text::vbFormatDateTime(datDate.serial, NamedFormat);
}

// --- working days and holidays -----------------------------------------------------------------------

namespace {

constexpr const char* kHolidayClass = "prelastdc10.cLegalHolidays";

// A flag of the working-day members: set only when it holds True (-1).
bool isSet(const Variant& flag) {
    if (flag.isNull() || flag.isEmpty() || flag.isObject()) return false;
    try {
        return flag.toDouble() == -1;
    } catch (const AutomationError&) {
        return false;
    }
}

}  // namespace

std::string clsTools::IsFeiertag(Date datDate) {
    double day = 0;
    int32_t year = 0;
    try {
        day = datePart(datDate.serial);
        year = splitDate(day).year;
    } catch (const AutomationError&) {
        return "";
    }
    auto found = mHolidays.find(year);
    if (found == mHolidays.end()) {
        // A calendar that cannot be created is raised (429, naming the class): answering "no
        // holiday" would make every holiday a working day without a word.
        ObjectPtr calendar = createObject(kHolidayClass);
        if (!calendar)
            throw AutomationError(429, kHolidayClass,
                                  AutomationError::runtimeText(429) + ": " + kHolidayClass);
        found = mHolidays.emplace(year, calendar).first;
        try {
            std::vector<Variant> args{Variant(year)};
            Dispatch(calendar).call("Eintragen", args);
        } catch (const AutomationError&) {
        }
    }
    try {
        Dispatch calendar(found->second);
        const int32_t count = calendar.get("Count").toLong();
        for (int32_t i = 1; i <= count; ++i) {
            std::vector<Variant> index{Variant(i)};
            if (datePart(calendar.invoke("Day", CallKind::Get | CallKind::Method, index).toDate()) != day) continue;
            std::vector<Variant> again{Variant(i)};
            const std::string name =
                calendar.invoke("Description", CallKind::Get | CallKind::Method, again).toString();
            return name.empty() ? "???" : name;
        }
    } catch (const AutomationError&) {
    }
    return "";
}

bool clsTools::IsArbeitstag(Date datDate, Variant& blnFeiertag, Variant& blnSaturday, Variant& blnSunday) {
    switch (weekday(datDate.serial)) {
        case 1:
            return !isSet(blnSunday);
        case 7:
            return !isSet(blnSaturday);
        default:
            return !(isSet(blnFeiertag) && !IsFeiertag(datDate).empty());
    }
}

Variant clsTools::MoveDate(const Variant& varDate, Date datStartDate, Date datRefDate, Variant& blnWochenende,
                           Variant& blnFeiertag) {
    if (!IsDate(varDate)) return varDate;
    const double date = varDate.toDate();
    long n = static_cast<long>(std::floor(datePart(date)) - std::floor(datePart(datRefDate.serial)));
    // The new day is the start's; a date with a time of day keeps its own time on it.
    double s = combineDateTime(datePart(datStartDate.serial), timePart(date));
    auto working = [&](double d) {
        Variant weekend = blnWochenende;
        Variant weekend2 = blnWochenende;
        return IsArbeitstag(Date{d}, blnFeiertag, weekend, weekend2);
    };
    // A calendar year has at most 15 non-working days in a row; the bound only guards a calendar that
    // would report every day as a holiday.
    for (int guard = 0; !working(s) && guard < 366; ++guard) s += 1;
    while (n > 0) {
        s += 1;
        if (working(s)) --n;
    }
    return Variant(Date{s});
}

// --- the country list and the wrappers -----------------------------------------------------------------

clsTools::RecordsetPtr clsTools::GetLandRS() {
    return app().oBase()->KX_GetRecordset(
        "SELECT RIGHT(postorte.alort,4) AS Id, postorte.oname AS Land, postorte.ozusatz AS LandKurz, "
        "postplz.vorwahl As Vorwahl FROM postplz INNER JOIN postorte ON postplz.alort = postorte.alort "
        "WHERE postorte.alort LIKE 'land%' ORDER BY postorte.oname ");
}

double clsTools::vbVal(const std::string& strText) { return Val(strText); }

std::string clsTools::vbStr(const Variant& varNumber) { return Str(varNumber).toString(); }

namespace {

// The one Dir search of the process: the names still to hand out.
struct DirSearch {
    std::mutex mutex;
    bool started = false;
    std::vector<std::string> names;
    size_t next = 0;
};

DirSearch& dirSearch() {
    static DirSearch search;
    return search;
}

}  // namespace

std::string clsTools::vbDir(const std::string& strPath, int32_t lngAttributes) {
    DirSearch& search = dirSearch();
    std::lock_guard lock(search.mutex);
    if (strPath.empty()) {
        if (!search.started) throw AutomationError::runtime(5);
        if (search.next >= search.names.size()) return "";
        return search.names[search.next++];
    }
    search.started = true;
    search.names.clear();
    search.next = 0;
    if (lngAttributes == 8) return "";  // no volume labels here
    kx::os::FindOptions options;
    options.folders = (lngAttributes & 16) != 0;
    options.hidden = (lngAttributes & 2) != 0;
    for (auto& entry : kx::os::findFiles(strPath, options)) search.names.push_back(std::move(entry.name));
    if (search.names.empty()) return "";
    return search.names[search.next++];
}

bool clsTools::vbLike(const std::string& strText, const std::string& strPattern) {
    return kx::text::like(strText, strPattern);
}

}  // namespace kx::developer
