// cUtil: calendar arithmetic: recurrences and their descriptions, date and time texts in the
// regional format, comparisons to the minute, period overlap, calendar weeks, date placeholders.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "connector/util/cUtil.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateFunctions.h"
#include "platform/base/AutomationError.h"
#include "platform/base/DateSerial.h"
#include "platform/text/Format.h"
#include "platform/text/Strings.h"

namespace kx::connector {

using namespace kx::automation;

namespace {

[[noreturn]] void overflow() {
    throw AutomationError::runtime(6);
}

// A date from year, month and day numbers with rollover into neighbouring months and years. The
// numbers are 16-bit values and the result must be a valid date; both failures are overflows.
double buildDate(int64_t y, int64_t m, int64_t d) {
    auto check16 = [](int64_t v) {
        if (v < INT16_MIN || v > INT16_MAX) overflow();
    };
    check16(y);
    check16(m);
    check16(d);
    try {
        return dateSerial(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
    } catch (const AutomationError& e) {
        if (e.number() == 5) overflow();
        throw;
    }
}

// Adds the time of day that every recurrence keeps; the result must stay a valid date.
double withTime(double date, double time) {
    const double r = combineDateTime(date, time);
    if (r > kMaxDate || r < kMinDate) overflow();
    return r;
}

// The first day on or after `from` (a whole day) with weekday `wd` (Sunday 1).
double firstWeekdayFrom(double from, int wd) {
    return from + ((wd - weekday(from) + 7) % 7);
}

// Which occurrence (1 to 5) of its weekday a day of the month is.
int occurrenceInMonth(int day) {
    return (day - 1) / 7 + 1;
}

std::string weekdayName(double serial) {
    return kx::text::formatDate(serial, "dddd");
}

}  // namespace

cUtil::Date cUtil::PeriodeVerschieben(Date dateBasis, prelaPeriodenart periodenart, int32_t intervall) {
    const int64_t n = intervall < 1 ? 1 : intervall;
    // The whole day and the time of day as automation reads them; every result keeps the time.
    const double day = datePart(dateBasis.serial);
    const double time = timePart(dateBasis.serial);
    const DateParts p = splitDate(day);
    const int64_t Y = p.year, M = p.month, D = p.day;
    switch (periodenart) {
        case prelaperiodetag:
            return Date{withTime(buildDate(Y, M, D + n), time)};
        case prelaperiodemofr: {
            // A result on a weekend moves forward a day at a time to the following Monday.
            int64_t shift = 0;
            double r = buildDate(Y, M, D + n);
            while (weekday(r) == 1 || weekday(r) == 7) r = buildDate(Y, M, D + ++shift + n);
            return Date{withTime(r, time)};
        }
        case prelaperiodewoche:
            return Date{withTime(buildDate(Y, M, D + 7 * n), time)};
        case prelaperiodemonat:
            return Date{withTime(buildDate(Y, M + n, D), time)};
        case prelaPeriodeNteWochentagimMonat: {
            // The same occurrence of the weekday n months on; a fifth occurrence that the target
            // month lacks runs on into the following month.
            const int k = occurrenceInMonth(p.day);
            const double first = firstWeekdayFrom(buildDate(Y, M + n, 1), weekday(day));
            return Date{withTime(first + 7.0 * (k - 1), time)};
        }
        case prelaPeriodeLetzterWochentagImMonat: {
            // Step back from the first of the following month before testing, so that first day is
            // never taken even when it has the weekday.
            const int wd = weekday(day);
            double r = buildDate(Y, M + n + 1, 1) - 1;
            r -= (weekday(r) - wd + 7) % 7;
            return Date{withTime(r, time)};
        }
        case prelaperiodequartal:
            return Date{withTime(buildDate(Y, M + 3 * n, D), time)};
        case prelaperiodejahr:
            return Date{withTime(buildDate(Y + n, M, D), time)};
        default:
            return Date{0};
    }
}

std::string cUtil::GeneralDate(Date datum) {
    // The formatting rounds a time to the second; date and time are both taken from the value so
    // rounded, so a time that rounds up to midnight shows the next day, not the day before it.
    const DateParts p = splitDate(datum.serial);
    const Date rounded{
        combineDateTime(dateSerial(p.year, p.month, p.day), timeSerial(p.hour, p.minute, p.second))};
    const double day = CDay(rounded).serial;
    std::string out;
    if (day > 0) out = kx::text::formatDate(day, "Short Date");
    if (CTime(rounded).serial > 0) out += " " + GetShortTime(rounded);
    return kx::text::trim(out);
}

std::string cUtil::GetShortTime(Date zeit) {
    // A long time form with an AM/PM marker means the user reads 12-hour times.
    if (kx::text::formatDate(zeit.serial, "Long Time").find('M') != std::string::npos)
        return kx::text::formatDate(zeit.serial, "H:MM AM/PM");
    return kx::text::formatDate(zeit.serial, "Short Time");
}

cUtil::Date cUtil::GetNWeekdayofMonth(Date dayStart, int32_t lngweekday, int32_t nr) {
    // No such day exists for these arguments; say so at once instead of searching to the end of
    // the date range.
    if (nr < 1 || lngweekday < 1 || lngweekday > 7) overflow();
    const DateParts p = splitDate(datePart(dayStart.serial));
    const double r = firstWeekdayFrom(buildDate(p.year, p.month, 1), lngweekday) + 7.0 * (nr - 1.0);
    if (r > kMaxDate) overflow();
    return Date{r};
}

std::string cUtil::GetPeriodenInfo(Date datum, prelaPeriodenart lngPeriodenart, int32_t lngintervall) {
    const double day = CDay(datum).serial;
    std::string out;
    switch (lngPeriodenart) {
        case prelaperiodekeine:
            out = translate("Keine Periode");
            break;
        case prelaperiodetag:
            out = translate("Tag");
            break;
        case prelaperiodemofr:
            out = "Mo-Fr";
            break;
        case prelaperiodewoche:
            out = day != 0 ? weekdayName(day) : translate("Woche");
            break;
        case prelaperiodemonat:
            out = day > 0 ? std::to_string(splitDate(day).day) + "." : translate("Monat");
            break;
        case prelaPeriodeNteWochentagimMonat:
            if (day > 0)
                out = std::to_string(occurrenceInMonth(splitDate(day).day)) + ". " + weekdayName(day);
            break;
        case prelaPeriodeLetzterWochentagImMonat:
            if (day > 0) out = translate("Letzte") + " " + weekdayName(day);
            break;
        case prelaperiodequartal:
            out = translate("Quartal");
            break;
        case prelaperiodejahr:
            out = translate("Jahr");
            break;
        default:
            break;
    }
    if (lngintervall > 1) out += " (" + std::to_string(lngintervall) + ")";
    return out;
}

bool cUtil::CompareDate(Date date1, const std::string& strCompareMode, Date date2) {
    const double a = RoundDate(date1).serial, b = RoundDate(date2).serial;
    if (strCompareMode == ">") return a > b;
    if (strCompareMode == ">=") return a >= b;
    if (strCompareMode == "<") return a < b;
    if (strCompareMode == "<=") return a <= b;
    if (strCompareMode == "=") return a == b;
    return false;
}

bool cUtil::DatesTestAufUeberlappen(Date dateStart1, Date dateEnde1, Date dateStart2, Date dateEnde2) {
    // An end without a time means the whole day. Comparing to the minute rounds 23:59:59 up to the
    // next midnight, so a whole day does not overlap a period that begins at that midnight.
    auto normaliseEnd = [this](Date start, Date end) {
        if (end.serial == 0) end = start;
        if (CTime(end).serial == 0) end.serial += timeSerial(23, 59, 59);
        return end;
    };
    dateEnde1 = normaliseEnd(dateStart1, dateEnde1);
    dateEnde2 = normaliseEnd(dateStart2, dateEnde2);
    return !(CompareDate(dateEnde1, "<=", dateStart2) || CompareDate(dateEnde2, "<=", dateStart1));
}

bool cUtil::isWeekend(Date datum) {
    const int wd = weekday(datum.serial);
    return wd == 1 || wd == 7;
}

bool cUtil::isTimeGerade(Date time, Date timeEinheit) {
    const int32_t unit = Seconds(timeEinheit);
    if (unit == 0) throw AutomationError::runtime(11);
    return Seconds(time) % unit == 0;
}

cUtil::Date cUtil::CDay(Date d) {
    return Date{std::floor(d.serial)};
}

cUtil::Date cUtil::CTime(Date d) {
    return Date{d.serial - std::floor(d.serial)};
}

int32_t cUtil::KLW(Date datum) {
    // ISO 8601: the week belongs to the year that holds its Thursday.
    const double day = CDay(datum).serial;
    const int isoWeekday = (weekday(day) + 5) % 7 + 1;  // Monday 1 ... Sunday 7
    const double thursday = day - isoWeekday + 4;
    const double jan1 = dateSerial(splitDate(thursday).year, 1, 1);
    return static_cast<int32_t>((thursday - jan1) / 7) + 1;
}

cUtil::Date cUtil::RoundDate(Date datum) {
    return Date{std::floor(datum.serial * 1440 + 0.5) / 1440};
}

int32_t cUtil::Seconds(Date time) {
    const DateParts p = splitDate(time.serial);
    return p.hour * 3600 + p.minute * 60 + p.second;
}

std::string cUtil::ReplaceDateFields(const std::string& strFormat) {
    // One reading of the clock for all placeholders, so a call just before midnight cannot mix
    // two days (or, on New Year's Eve, two years).
    const DateParts now = splitDate(Now());
    char buf[16];
    std::string s = strFormat;
    auto put = [&](const char* placeholder, const std::string& value) {
        std::string search = placeholder, rep = value;
        s = replace(s, search, rep);
    };
    std::snprintf(buf, sizeof buf, "%04d", now.year);
    put("{Jahr}", buf);
    std::snprintf(buf, sizeof buf, "%02d", now.month);
    put("{Monat}", buf);
    std::snprintf(buf, sizeof buf, "%02d", now.day);
    put("{Tag}", buf);
    put("{Quartal}", std::to_string((now.month - 1) / 3 + 1));
    return s;
}

bool cUtil::isDateExt(std::string& strDate, std::string& Fmt) {
    try {
        const Variant text(strDate);
        if (!IsDate(text)) return false;
        return kx::text::formatDate(text.toDate(), Fmt) == strDate;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace kx::connector
