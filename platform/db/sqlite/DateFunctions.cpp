// The server's date functions and the clock.
#include "platform/db/sqlite/FunctionSupport.h"

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/AutomationError.h"
#include "platform/db/StoredDate.h"
#include "platform/text/Unicode.h"

namespace kx::db::sqlite::fn {

void getdateFn(sqlite3_context* ctx, int, sqlite3_value**) {
    resultText(ctx, nowText());
}
void curdateFn(sqlite3_context* ctx, int, sqlite3_value**) {
    resultText(ctx, nowText().substr(0, 10) + " 00:00:00");
}
void curtimeFn(sqlite3_context* ctx, int, sqlite3_value**) {
    resultText(ctx, nowText().substr(11));
}


std::string datePartName(std::string_view s) {
    std::string u = kx::text::upper(s);
    if (u == "YY" || u == "YYYY" || u == "YEAR") return "year";
    if (u == "QQ" || u == "Q" || u == "QUARTER") return "quarter";
    if (u == "MM" || u == "M" || u == "MONTH") return "month";
    if (u == "DY" || u == "Y" || u == "DAYOFYEAR") return "dayofyear";
    if (u == "DD" || u == "D" || u == "DAY") return "day";
    if (u == "WK" || u == "WW" || u == "WEEK") return "week";
    if (u == "DW" || u == "W" || u == "WEEKDAY") return "weekday";
    if (u == "HH" || u == "HOUR") return "hour";
    if (u == "MI" || u == "N" || u == "MINUTE") return "minute";
    if (u == "SS" || u == "S" || u == "SECOND") return "second";
    if (u == "MS" || u == "MILLISECOND") return "millisecond";
    if (u == "ISOWK" || u == "ISOWW" || u == "ISO_WEEK") return "iso_week";
    return {};
}

void unknownPart(sqlite3_context* ctx, sqlite3_value* part, const char* function) {
    fail(ctx, hresult::kCommandText,
         "'" + std::string(argText(part)) + "' is not a recognized " + function + " option.");
}

void dateaddFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    const std::string part = datePartName(argText(argv[0]));
    if (part.empty() || part == "iso_week") return unknownPart(ctx, argv[0], "dateadd");
    auto d = argDate(argv[2]);
    if (!d) return badDate(ctx);
    // Beyond this no date stays in range; clamping keeps the arithmetic below exact.
    const int64_t n = std::clamp<int64_t>(sqlite3_value_int64(argv[1]), -4000000000LL, 4000000000LL);
    ServerDate r = *d;
    if (part == "year" || part == "quarter" || part == "month") {
        const int64_t months = part == "year" ? n * 12 : part == "quarter" ? n * 3 : n;
        const int64_t total = static_cast<int64_t>(d->year()) * 12 + (d->month() - 1) + months;
        if (total < 1753 * 12 || total > 9999 * 12 + 11)
            return fail(ctx, hresult::kCantConvert, "Adding a value to a 'datetime' column caused an overflow.");
        const int y = static_cast<int>(total / 12), m = static_cast<int>(total % 12) + 1;
        r = fromParts(y, m, std::min(d->dayOfMonth(), daysInMonthOf(y, m)), d->ms);
    } else if (part == "week" || part == "day" || part == "dayofyear" || part == "weekday") {
        r = fromDays(d->day + (part == "week" ? 7 * n : n), d->ms);
    } else {
        const int64_t unit = part == "hour" ? 3600000 : part == "minute" ? 60000 : part == "second" ? 1000 : 1;
        r = roundToDateTime(fromDays(d->day, d->ms + n * unit));
    }
    if (!inDateTimeRange(r))
        return fail(ctx, hresult::kCantConvert, "Adding a value to a 'datetime' column caused an overflow.");
    resultText(ctx, storedDateText(r));
}

void datediffFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    const std::string part = datePartName(argText(argv[0]));
    if (part.empty() || part == "iso_week") return unknownPart(ctx, argv[0], "datediff");
    auto a = argDate(argv[1]), b = argDate(argv[2]);
    if (!a || !b) return badDate(ctx);
    auto msOf = [](const ServerDate& s) { return s.day * 86400000 + s.ms; };
    int64_t r = 0;
    if (part == "year")
        r = b->year() - a->year();
    else if (part == "quarter")
        r = (b->year() - a->year()) * 4 + (b->month() - 1) / 3 - (a->month() - 1) / 3;
    else if (part == "month")
        r = (b->year() - a->year()) * 12 + b->month() - a->month();
    else if (part == "week")
        // Weeks always start on Sunday here, whatever DATEFIRST says: the Sundays crossed.
        r = (b->day + 1 - (b->weekday() % 7)) / 7 - (a->day + 1 - (a->weekday() % 7)) / 7;
    else if (part == "hour")
        r = msOf(*b) / 3600000 - msOf(*a) / 3600000;
    else if (part == "minute")
        r = msOf(*b) / 60000 - msOf(*a) / 60000;
    else if (part == "second")
        r = msOf(*b) / 1000 - msOf(*a) / 1000;
    else if (part == "millisecond")
        r = msOf(*b) - msOf(*a);
    else
        r = b->day - a->day;
    if (r < INT32_MIN || r > INT32_MAX)
        return fail(ctx, hresult::kCommandText,
                    "The datediff function resulted in an overflow. The number of dateparts separating two "
                    "date/time instances is too large. Try to use datediff with a less precise datepart.");
    sqlite3_result_int64(ctx, r);
}

int64_t datePartValue(const std::string& part, const ServerDate& d) {
    if (part == "year") return d.year();
    if (part == "quarter") return (d.month() - 1) / 3 + 1;
    if (part == "month") return d.month();
    if (part == "dayofyear") return d.day - fromParts(d.year(), 1, 1).day + 1;
    if (part == "day") return d.dayOfMonth();
    if (part == "weekday") return d.weekday();  // DATEFIRST 1: Monday is 1
    if (part == "week") {
        // Week 1 holds January 1; weeks start on Monday (DATEFIRST 1).
        const ServerDate jan1 = fromParts(d.year(), 1, 1);
        return (d.day - jan1.day + jan1.weekday() - 1) / 7 + 1;
    }
    if (part == "iso_week") {
        // The week of the Thursday of the date's Monday-based week, counted in that Thursday's year.
        const ServerDate thursday = fromDays(d.day - d.weekday() + 4, 0);
        return (thursday.day - fromParts(thursday.year(), 1, 1).day) / 7 + 1;
    }
    if (part == "hour") return d.hour();
    if (part == "minute") return d.minute();
    if (part == "second") return d.second();
    return d.millisecond();
}

void datepartFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    const std::string part = datePartName(argText(argv[0]));
    if (part.empty()) return unknownPart(ctx, argv[0], "datepart");
    auto d = argDate(argv[1]);
    if (!d) return badDate(ctx);
    sqlite3_result_int64(ctx, datePartValue(part, *d));
}

// DATENAME: the German names of months and days, the number as text for the other parts.
void datenameFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    const std::string part = datePartName(argText(argv[0]));
    if (part.empty()) return unknownPart(ctx, argv[0], "datename");
    auto d = argDate(argv[1]);
    if (!d) return badDate(ctx);
    if (part == "month") return resultText(ctx, std::string(monthName(d->month())));
    if (part == "weekday") return resultText(ctx, std::string(dayName(d->weekday())));
    resultText(ctx, std::to_string(datePartValue(part, *d)));
}

template <int Part>
void ymdFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    auto d = argDate(argv[0]);
    if (!d) return badDate(ctx);
    sqlite3_result_int(ctx, Part == 0 ? d->year() : Part == 1 ? d->month() : d->dayOfMonth());
}

// EOMONTH(date[, months]): the last day of the month, as a date.
void eomonthFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    auto d = argDate(argv[0]);
    if (!d) return badDate(ctx);
    const int64_t n = argc > 1 ? std::clamp<int64_t>(sqlite3_value_int64(argv[1]), -200000, 200000) : 0;
    const int64_t total = static_cast<int64_t>(d->year()) * 12 + (d->month() - 1) + n;
    if (total < 12 || total > 9999 * 12 + 11)
        return fail(ctx, hresult::kCantConvert, "Adding a value to a 'date' column caused an overflow.");
    const int y = static_cast<int>(total / 12), m = static_cast<int>(total % 12) + 1;
    resultText(ctx, storedDateText(fromParts(y, m, daysInMonthOf(y, m))));
}

// ISDATE(x[, type of x]): 1 when x reads as a datetime under the login's rules.
void isdateFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_NULL) return sqlite3_result_int(ctx, 0);
    const std::string source = argc > 1 ? kx::text::lower(argText(argv[1])) : std::string();
    if (source.starts_with("date") || source.starts_with("smalldatetime") || source == "time")
        return sqlite3_result_int(ctx, 1);
    if (t != SQLITE_TEXT) return sqlite3_result_int(ctx, 0);
    sqlite3_result_int(ctx, readDate(argText(argv[0]), DateType::DateTime).status == DateRead::Ok ? 1 : 0);
}

template void ymdFn<0>(sqlite3_context*, int, sqlite3_value**);
template void ymdFn<1>(sqlite3_context*, int, sqlite3_value**);
template void ymdFn<2>(sqlite3_context*, int, sqlite3_value**);

}  // namespace kx::db::sqlite::fn
