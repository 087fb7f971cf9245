#pragma once
// The functions and operators of the workbook connection's SQL, evaluated on the platform's own
// automation conversions, string, date and Format functions, so that a query gives what a script
// gets for the same values.
//
// The translation (WorkbookSqlTranslator) knows the type of every operand and passes it along:
// everything is evaluated by one engine function KXJ(name, types, arg...), where `types` holds one
// letter per argument: D date (the stored text form or a serial), B truth value, N number,
// L whole number, S text, V whatever the engine holds. Results come back as the engine keeps the
// type: dates in the stored text form, truth values as -1 and 0.
//
// Only functions the workbook provider evaluates are here; VBA functions that it does not know
// (Replace, Round, InStrRev, StrReverse, MonthName, WeekdayName, FormatNumber and its family, Nz
// and the other functions of the desktop application) are left out, so that a query naming one is
// refused as the provider refuses it.
#include <string_view>

struct sqlite3;

namespace kx::connector::sources_detail {

struct WbFunction {
    std::string_view name;  // upper case
    int minArgs;
    int maxArgs;
    // The result's type letter; '1' the type of the first argument, '*' worked out from the
    // arguments by the translation.
    char result;
};

// The function of that name (ASCII case ignored, a trailing "$" as in UCase$ allowed); null for
// one the provider does not know.
const WbFunction* findWbFunction(std::string_view name);

// Registers KXJ, the aggregates KXJ_FIRST, KXJ_LAST and KXJ_SINGLE (the value of a sub-query's
// only row) and KXJ_LIKE(text, pattern) on the connection. KXJ_LIKE reads % and _ as wildcards, [list] and [!list] as one character of (not of)
// the list; case is ignored.
void registerWbFunctions(sqlite3* db);

}  // namespace kx::connector::sources_detail
