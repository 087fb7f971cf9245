// The detail-entry parser, its small helpers and the per-session cache of field types.
#include "connector/session/DetailParser.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "connector/data/cDAL.h"
#include "connector/session/Application.h"
#include "connector/session/SessionProcedures.h"
#include "connector/session/SessionState.h"
#include "connector/util/cLangPack.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateFunctions.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/AutomationError.h"
#include "platform/text/DateText.h"
#include "platform/text/Strings.h"

namespace kx::connector {

using namespace kx::automation;

namespace {

constexpr double kOpenEnd = 1e100;
constexpr const char* kOpenDate = "31.12.2070";
constexpr int32_t kMaxFieldTypes = 5000;

// Field type columns in the order of the cache query.
enum FldArtColumn { kDsn = 0, kTyp, kBewopt, kSortierung, kKuerzel, kGruppen };
constexpr const char* kFldArtQuery = "Select DSN,TYP,BEWOPT,SORTIERUNG,KÜRZEL,GRUPPEN From FLDART";

// A product that leaves the range of a Double is an overflow, as in BASIC arithmetic.
double checked(double value) {
    if (!std::isfinite(value)) throw AutomationError::runtime(6);
    return value;
}

double minDbl(double a, double b) {
    return a >= b ? b : a;
}

double clamp(double x, double low, double high) {
    if (!(x >= low)) return low;  // also a NaN
    if (x > high) return high;
    return x;
}

std::string firstChar(const std::string& text) {
    return text::left(text, 1);
}

std::string beforeFirst(const std::string& text, std::string_view marker) {
    const size_t at = text.find(marker);
    return at == std::string::npos ? text : text.substr(0, at);
}

// " BIS " first, " - " second; the split of text around the first one found.
bool splitRange(const std::string& text, std::string& before, std::string& after) {
    for (std::string_view marker : {std::string_view(" BIS "), std::string_view(" - ")}) {
        const size_t at = text.find(marker);
        if (at != std::string::npos) {
            before = text.substr(0, at);
            after = text.substr(at + marker.size());
            return true;
        }
    }
    return false;
}

bool isOneOf(const std::string& word, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (word == w) return true;
    return false;
}

std::string abbreviation(const char* source) {
    Dispatch pack(threadLanguagePack());
    return beforeFirst(pack.call("TranslateString", {Variant(source)}).toString(), "%@%");
}

// The currency step of type 1: strips the code from entry and returns the factor into the default
// currency (1 for the default currency and an amount without a code).
double currencyStep(std::string& entry, bool bMsg, std::string& display, const EntryEnvironment& env) {
    if (entry.compare(0, env.waehrung.size(), env.waehrung) == 0) {
        // The default currency: its code and the blank meant to follow it go.
        if (!env.waehrung.empty()) entry = text::mid(entry, text::len(env.waehrung) + 2);
        return 1;
    }
    double factor = 1;
    bool unknown = false;
    const size_t blank = entry.find(' ');
    if (blank != std::string::npos) {
        std::optional<double> f;
        if (env.currencyFactor) f = env.currencyFactor(entry.substr(0, blank));
        if (f)
            factor = *f;
        else
            unknown = true;
    }
    // An unknown code stays in front of the amount, so no number is read from the entry.
    if (!unknown && blank != std::string::npos) entry = entry.substr(blank + 1);
    if (bMsg && (blank == std::string::npos || unknown)) {
        const std::string code = env.displayWaehrung ? env.displayWaehrung() : std::string();
        display = code + " " + display;
    }
    return factor;
}

void rangeSteps(const std::string& entry, int16_t typ, double factor, DetailRange& out) {
    const size_t blank = entry.find(' ');
    const std::string firstWord = blank == std::string::npos ? std::string() : entry.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : entry.substr(blank + 1);

    bool oneSided = false;
    bool range = false;
    if (isOneOf(firstWord, {"VON", "AB", "GR", ">=", ">", "GRÖßER"})) {
        out.vonStr = rest;
        oneSided = true;
    } else if (isOneOf(firstWord, {"BIS", "-", "<", "<=", "KL", "KLEINER"})) {
        out.bisStr = rest;
        oneSided = true;
    } else if (splitRange(entry, out.vonStr, out.bisStr)) {
        range = true;
        oneSided = true;  // an empty or zero upper value leaves the range open
    } else {
        out.vonStr = entry;
    }

    if (typ != 5) {
        const double ownLower = GetUnitFactor(out.vonStr);
        double upper = GetUnitFactor(out.bisStr);
        double lower = ownLower;
        // A unit written on one side only applies to both.
        if (lower == 1) lower = upper;
        if (upper == 1) upper = lower;
        const double von = StrToDbl(out.vonStr);
        out.vonNum = checked(von * lower);
        out.bisNum = checked(StrToDbl(out.bisStr) * upper);
        // "500 - 2 MRD" means 500 to 2e9: the borrowed unit must not lift the lower end above the upper.
        if (out.vonNum > out.bisNum) out.vonNum = checked(von * ownLower);
        if (oneSided && out.bisNum == 0) out.bisNum = kOpenEnd;
    } else {
        out.vonNum = ParseDate(out.vonStr);
        if (oneSided) {
            if ((out.bisStr == "*" || !range) && !out.vonStr.empty()) out.bisStr = kOpenDate;
            out.bisNum = ParseDate(out.bisStr);
        }
    }

    out.vonNum = minDbl(checked(factor * out.vonNum), kOpenEnd);
    out.bisNum = minDbl(checked(factor * out.bisNum), kOpenEnd);
    if (out.bisNum == 0) out.bisNum = out.vonNum;
    if (out.bisStr.empty()) out.bisStr = out.vonStr;
}

// The STD row of the logged-on session, read the way the parser always has: through the
// Application that loaded the settings (602 without a logged-on user).
Ptr<ado::Recordset> stdRow() {
    Application::CheckUser();
    auto* app = dynamic_cast<Application*>(session().gApplication.get());
    if (!app) throw AutomationError::runtime(91);
    Ptr<ado::Recordset> rs = app->STDRS();
    if (!rs) throw AutomationError::runtime(91);
    return rs;
}

// The factor of a currency code from table DEV: 1 / ENTSPRECHEN. A failed lookup counts as an
// unknown code; a row with ENTSPRECHEN 0 or Null raises (11 or 94).
std::optional<double> sessionCurrencyFactor(const std::string& code) {
    SessionState& s = session();
    if (!s.gDAL) throw AutomationError::runtime(91);
    bool found = false;
    Ptr<ado::Recordset> rs = s.gDAL->OpenTableWert(s.gConnect, "DEV", "KÜRZEL", Variant(code), found);
    std::optional<double> factor;
    if (found && rs) {
        const Variant entsprechen = rs->Fields()->Item(Variant("ENTSPRECHEN"))->Value();
        if (entsprechen.isNull()) {
            rs->Close();
            throw AutomationError::runtime(94);
        }
        const double d = entsprechen.toDouble();
        if (d == 0) {
            rs->Close();
            throw AutomationError::runtime(11);
        }
        factor = 1.0 / d;
    }
    if (rs) rs->Close();
    return factor;
}

Variant fieldValue(const Ptr<ado::Recordset>& rs, const char* column) {
    return rs->Fields()->Item(Variant(column))->Value();
}

}  // namespace

// --- small procedures -----------------------------------------------------------------------------

std::string TrimSpaces(const std::string& text) {
    std::string out = text::trim(text);
    for (size_t at = out.find("  "); at != std::string::npos; at = out.find("  ", at)) out.erase(at, 1);
    return out;
}

double StrToDbl(const std::string& text) {
    const auto isDigit = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    size_t end = 0;
    while (end < text.size() &&
           std::string_view("0123456789+-'., ").find(text[end]) != std::string_view::npos)
        ++end;
    // An exponent right behind the digits belongs to the number, as the regional conversion
    // reads it: "1E5" is 100000 and "1E400" a number, not 1.
    if (end > 0 && isDigit(end - 1) && end < text.size() && (text[end] == 'E' || text[end] == 'e')) {
        size_t at = end + 1;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        if (isDigit(at)) {
            while (isDigit(at)) ++at;
            end = at;
        }
    }
    bool beyondRange = false;
    const std::optional<double> value =
        text::parseNumber(std::string_view(text).substr(0, end), &beyondRange);
    // A number beyond the range of a Double is an overflow, never read as some other number.
    if (beyondRange) throw AutomationError::runtime(6);
    return value ? *value : 0;
}

double GetUnitFactor(const std::string& text) {
    struct Unit {
        const char* source;
        double factor;
    };
    static constexpr Unit kUnits[] = {
        {"MRD%@%Abkürzung für Milliarden", 1e9},
        {"T%@%Abkürzung für Tausend", 1000},
        {"M%@%Abkürzung für Millionen", 1e6},
    };
    for (const Unit& unit : kUnits) {
        const std::string abbr = abbreviation(unit.source);
        if (text.find(abbr) != std::string::npos) return unit.factor;
    }
    return 1;
}

double ParseDate(const std::string& input) {
    std::string text = text::trim(text::uCase(input));
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        return clamp(std::floor(Today()) + StrToDbl(text), 100, 50000);
    text = text::replace(text::replace(text, "+", ":"), "-", " ");
    if (text.empty()) return 0;
    if (const std::optional<double> date = text::parseDate(text)) return *date;
    // Not a date: a small number is no date at all, a larger one a day count.
    if (Val(text) <= 1000) return -1;
    const std::optional<double> whole = text::parseNumber(text);
    if (whole && *whole <= 2958465) return Val(text);
    return 0;
}

// --- the parser -----------------------------------------------------------------------------------

std::string parseEntry(const std::string& text, int16_t typ, bool bMsg, const EntryEnvironment& env,
                       DetailRange& out) {
    out = DetailRange{};
    std::string display;
    if (bMsg) display = TrimSpaces(beforeFirst(text, "~"));

    std::string entry = env.keepApostrophe ? text : beforeFirst(text, "'");
    entry = text::trim(text::uCase(entry));

    const std::string head = text::left(entry, 3);
    if (head == "???" || head == "EGA") return display;

    switch (typ) {
        case 0:
        case 7:
        case 10:
            out.vonStr = out.bisStr = entry;
            break;
        case 3:
        case 6:
            if (!splitRange(entry, out.vonStr, out.bisStr)) out.vonStr = out.bisStr = entry;
            break;
        case 4: {
            const std::string first = firstChar(entry);
            const bool yes = StrToDbl(entry) != 0 || isOneOf(first, {"J", "X", "V", "Y", "O", "S"});
            out.vonNum = out.bisNum = yes ? 1 : 0;
            out.vonStr = yes ? "Ja" : "Nein";
            break;
        }
        case 1: {
            const double factor = currencyStep(entry, bMsg, display, env);
            rangeSteps(entry, typ, factor, out);
            break;
        }
        default:
            rangeSteps(entry, typ, 1, out);
            break;
    }
    return bMsg ? display : std::string();
}

std::string ParseEingabe(const std::string& text, double& vonNum, double& bisNum, std::string& vonStr,
                         std::string& bisStr, int16_t typ, bool bMsg) {
    vonNum = bisNum = 0;
    vonStr.clear();
    bisStr.clear();

    EntryEnvironment env;
    const Ptr<ado::Recordset> stdRs = stdRow();
    env.keepApostrophe = text::uCase(NzStr(fieldValue(stdRs, "LAND")).toString()) == "CHE";
    env.waehrung = session().gWaehrung;
    env.displayWaehrung = [] {
        const Ptr<ado::Recordset>& rs = session().gSTDRS;
        if (!rs) throw AutomationError::runtime(91);
        return NzStr(fieldValue(rs, "WÄHRUNG")).toString();
    };
    env.currencyFactor = sessionCurrencyFactor;

    DetailRange range;
    std::string result = parseEntry(text, typ, bMsg, env, range);
    vonNum = range.vonNum;
    bisNum = range.bisNum;
    vonStr = std::move(range.vonStr);
    bisStr = std::move(range.bisStr);
    return result;
}

// --- field types ----------------------------------------------------------------------------------

std::string GetFldArt(const std::string& dsn, int16_t& typ, std::string& sortierung, int16_t& bewopt,
                      std::string& gruppen) {
    SessionState& s = session();
    const auto load = [&s] {
        if (!s.gDAL) throw AutomationError::runtime(91);
        Ptr<ado::Recordset> rs = s.gDAL->GetRecordset(s.gConnect, kFldArtQuery);
        if (!rs) throw AutomationError::runtime(91);
        // An empty table has no rows to take; the cache stays unloaded and the lookup fails below.
        Variant rows = (rs->BOF() && rs->EndOfFile()) ? Variant() : rs->GetRows(kMaxFieldTypes);
        rs->Close();
        if (!rows.isArray()) throw AutomationError::runtime(9);
        s.gFldArtRows = rows;
        s.gFldArtLoaded = true;
    };
    const auto find = [&]() -> std::optional<std::string> {
        const Array& rows = s.gFldArtRows.arrayRef();
        for (int32_t i = rows.lbound(2); i <= rows.ubound(2); ++i) {
            const Variant key = rows.get(kDsn, i);
            if (key.isNull() || key.toString() != dsn) continue;
            typ = rows.get(kTyp, i).toInteger();
            // Nobody here needs the evaluation option; a type made without one reads as 0.
            const Variant option = rows.get(kBewopt, i);
            bewopt = option.isNull() ? int16_t{0} : option.toInteger();
            sortierung = NzStr(rows.get(kSortierung, i)).toString();
            gruppen = NzStr(rows.get(kGruppen, i)).toString();
            return rows.get(kKuerzel, i).toString();
        }
        return std::nullopt;
    };
    const bool fresh = !s.gFldArtLoaded;
    if (fresh) load();
    if (auto kuerzel = find()) return *kuerzel;
    // A field type added since the cache was filled: read the table once more.
    if (!fresh) {
        load();
        if (auto kuerzel = find()) return *kuerzel;
    }
    throw AutomationError::runtime(9);
}

// --- the row --------------------------------------------------------------------------------------

std::string parseAndFillRow(const Ptr<ado::Recordset>& rsDets, int16_t typ, bool bMsg) {
    if (!rsDets) throw AutomationError::runtime(91);
    if (typ < 0) {
        // A Null key cannot name a field type (94, as reading it as text raises).
        const Variant key = fieldValue(rsDets, "FLDART_DSN");
        if (key.isNull()) throw AutomationError::runtime(94);
        std::string sortierung, gruppen;
        int16_t bewopt = 0;
        GetFldArt(key.toString(), typ, sortierung, bewopt, gruppen);
    }
    const std::string entry = NzStr(fieldValue(rsDets, "EINGABE")).toString();

    double vonNum = 0, bisNum = 0;
    std::string vonStr, bisStr;
    std::string result = ParseEingabe(entry, vonNum, bisNum, vonStr, bisStr, typ, bMsg);

    const Ptr<ado::Fields> fields = rsDets->Fields();
    fields->Item(Variant("VON_NUM"))->setValue(Variant(vonNum));
    fields->Item(Variant("BIS_NUM"))->setValue(Variant(bisNum));
    for (auto [column, value] : {std::pair<const char*, const std::string*>{"VON_STR", &vonStr},
                                 std::pair<const char*, const std::string*>{"BIS_STR", &bisStr}}) {
        const auto field = fields->Item(Variant(column));
        field->setValue(Variant(text::left(*value, field->DefinedSize())));
    }
    return result;
}

}  // namespace kx::connector
