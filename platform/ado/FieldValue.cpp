#include "platform/ado/FieldValue.h"

#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/ado/AdoConstants.h"
#include "platform/ado/AdoError.h"
#include "platform/base/AutomationError.h"
#include "platform/base/DateSerial.h"
#include "platform/text/Unicode.h"

namespace kx::ado::detail {

using automation::Currency;
using automation::Variant;

static_assert(adBSTR == 8 && adChar == 129 && adWChar == 130 && adVarChar == 200 && adLongVarChar == 201 &&
              adVarWChar == 202 && adLongVarWChar == 203);
static_assert(adBinary == 128 && adVarBinary == 204 && adLongVarBinary == 205);
static_assert(adDate == 7 && adDBDate == 133 && adDBTime == 134 && adDBTimeStamp == 135);
bool isNumericType(int32_t t) {
    switch (t) {
        case adSmallInt:
        case adInteger:
        case adSingle:
        case adDouble:
        case adCurrency:
        case adDecimal:
        case adTinyInt:
        case adUnsignedTinyInt:
        case adUnsignedSmallInt:
        case adUnsignedInt:
        case adBigInt:
        case adUnsignedBigInt:
        case adNumeric:
        case adVarNumeric:
        case adBoolean:
            return true;
        default:
            return false;
    }
}

size_t charCount(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

namespace {

std::string numberText(double d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

std::vector<uint8_t> toByteVector(std::string_view b) {
    return std::vector<uint8_t>(b.begin(), b.end());
}

std::string guidFromBytes(std::string_view b) {
    static const char* hex = "0123456789ABCDEF";
    // The first three groups are little-endian, as the engines store a uniqueidentifier.
    static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string s = "{";
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        unsigned char c = static_cast<unsigned char>(b[static_cast<size_t>(order[i])]);
        s += hex[c >> 4];
        s += hex[c & 15];
    }
    return s + "}";
}

// An integer Variant of the narrowest type the field promises, or a Double when it does not fit.
Variant integerFor(int32_t type, int64_t i) {
    switch (type) {
        case adSmallInt:
        case adTinyInt:
            if (i >= std::numeric_limits<int16_t>::min() && i <= std::numeric_limits<int16_t>::max())
                return Variant(static_cast<int16_t>(i));
            break;
        case adUnsignedTinyInt:
            if (i >= 0 && i <= 255) return Variant(static_cast<uint8_t>(i));
            break;
        default:
            if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max())
                return Variant(static_cast<int32_t>(i));
    }
    return Variant(static_cast<double>(i));
}

bool isIntegerType(int32_t t) {
    return t == adSmallInt || t == adInteger || t == adTinyInt || t == adUnsignedTinyInt ||
           t == adUnsignedSmallInt || t == adUnsignedInt || t == adBigInt || t == adUnsignedBigInt;
}

// Text of a number as the engine would write it.
std::string integerText(int64_t i) {
    return std::to_string(i);
}

[[noreturn]] void conversionFailed(const FieldInfo& f, const std::string& why) {
    raise(err::DB_E_ERRORSOCCURRED, "Field",
          standardText(err::DB_E_ERRORSOCCURRED) + " (" + f.name + ": " + why + ")");
}

bool validGuid(std::string_view s, std::string& normalized) {
    if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
    if (s.size() != 36) return false;
    std::string out = "{";
    for (size_t i = 0; i < 36; ++i) {
        char c = s[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    normalized = out + "}";
    return true;
}

// "YYYY-MM-DD HH:MM:SS" (or with 'T' between date and time), the form every date is stored in,
// read eight characters at a time: a walk reads one per date cell. False when `s` is not of that
// form (parseStoredDate then reads it place by place).
bool fixedDateParts(std::string_view s, int& y, int& mo, int& d, int& h, int& mi, int& se) {
    if (std::endian::native != std::endian::little || s.size() != 19) return false;
    uint64_t a, b, c = 0;
    std::memcpy(&a, s.data(), 8);       // YYYY-MM-
    std::memcpy(&b, s.data() + 8, 8);   // DD HH:MM
    std::memcpy(&c, s.data() + 15, 4);  // M:SS
    constexpr uint64_t kZeros = 0x3030303030303030ull;
    // A byte is a digit when, xor '0', its high half is clear and adding 6 sets none there.
    auto digits = [](uint64_t t, uint64_t places) {
        return ((t | (t + 0x0606060606060606ull)) & 0xF0F0F0F0F0F0F0F0ull & places) == 0;
    };
    const uint64_t ta = (a ^ kZeros) & 0x00FFFF00FFFFFFFFull;
    const uint64_t tb = (b ^ kZeros) & 0xFFFF00FFFF00FFFFull;
    const uint64_t tc = (c ^ kZeros) & 0x00000000FFFF0000ull;
    const int between = static_cast<int>((b >> 16) & 0xFF);
    if (!digits(ta, 0x00FFFF00FFFFFFFFull) || !digits(tb, 0xFFFF00FFFF00FFFFull) ||
        !digits(tc, 0xFFFF0000ull) || (a & 0xFF0000FF00000000ull) != 0x2D00002D00000000ull ||
        (between != ' ' && between != 'T') || ((b >> 40) & 0xFF) != ':' || ((c >> 8) & 0xFF) != ':')
        return false;
    // Each pair of digits into the byte of its first one: tens * 10 + ones.
    const uint64_t pa = ta * 10 + (ta >> 8);
    const uint64_t pb = tb * 10 + (tb >> 8);
    const uint64_t pc = tc * 10 + (tc >> 8);
    auto at = [](uint64_t v, int byte) { return static_cast<int>((v >> (8 * byte)) & 0xFF); };
    y = at(pa, 0) * 100 + at(pa, 2);
    mo = at(pa, 5);
    d = at(pb, 0);
    h = at(pb, 3);
    mi = at(pb, 6);
    se = at(pc, 2);
    return true;
}

}  // namespace

namespace {

// Writes the stored text form of a date (kStoredDateLength characters) to `s`.
void writeStoredDate(double serial, char* s) {
    automation::DateParts p = automation::splitDate(serial);
    std::memcpy(s, "0000-00-00 00:00:00", kStoredDateLength);
    auto put = [&](size_t at, int v, int digits) {
        for (int i = digits - 1; i >= 0; --i, v /= 10)
            s[at + static_cast<size_t>(i)] = static_cast<char>('0' + v % 10);
    };
    put(0, p.year, 4);
    put(5, p.month, 2);
    put(8, p.day, 2);
    put(11, p.hour, 2);
    put(14, p.minute, 2);
    put(17, p.second, 2);
}

}  // namespace

std::string formatStoredDate(double serial) {
    std::string s(kStoredDateLength, '0');
    writeStoredDate(serial, s.data());
    return s;
}

namespace {

// serialOfParts for a date outside the years of the common case, which dateSerial may refuse.
[[gnu::noinline]] bool serialOfOtherParts(int y, int mo, int d, int h, int mi, int se, double frac, double& serial) {
    // dateSerial reads the years 0 to 99 as two-digit years (29 as 2029); a stored year is always
    // written with four digits, and no date lies before the year 100.
    if (y < 100) return false;
    try {
        double date = automation::dateSerial(y, mo, d);
        double time = automation::timeSerial(h, mi, se) + frac / 86400.0;
        serial = automation::combineDateTime(date, time);
    } catch (const automation::AutomationError&) {
        return false;
    }
    return true;
}

// The serial of a date read in parts; false when a part is out of its range.
inline bool serialOfParts(int y, int mo, int d, int h, int mi, int se, double frac, double& serial) {
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59) return false;
    // A day past its month's end names no date: it is refused, never rolled into the next month
    // (the text of such a cell is its value, as for any other text that is no date).
    if (d > 28 && d > automation::daysInMonth(y, mo)) return false;
    if (!automation::isCommonDate(y, mo)) return serialOfOtherParts(y, mo, d, h, mi, se, frac, serial);
    // In the common years every day left is a valid date: nothing to raise.
    const double date = static_cast<double>(automation::daysOfCommonDate(y, mo, d));
    serial = automation::combineDateTime(date, automation::timeSerial(h, mi, se) + frac / 86400.0);
    return true;
}

// The forms other than the fixed one, read place by place.
[[gnu::noinline]] bool parseOtherDate(std::string_view s, double& serial) {
    auto num = [&](size_t& pos, size_t digits, int& out) {
        if (pos + digits > s.size()) return false;
        out = 0;
        for (size_t i = 0; i < digits; ++i) {
            char c = s[pos + i];
            if (c < '0' || c > '9') return false;
            out = out * 10 + (c - '0');
        }
        pos += digits;
        return true;
    };
    size_t p = 0;
    int y, mo, d, h = 0, mi = 0, se = 0;
    double frac = 0;
    if (!num(p, 4, y) || p >= s.size() || s[p++] != '-' || !num(p, 2, mo) || p >= s.size() || s[p++] != '-' ||
        !num(p, 2, d))
        return false;
    if (p < s.size()) {
        if (s[p] != ' ' && s[p] != 'T') return false;
        ++p;
        if (!num(p, 2, h) || p >= s.size() || s[p++] != ':' || !num(p, 2, mi)) return false;
        if (p < s.size() && s[p] == ':') {
            ++p;
            if (!num(p, 2, se)) return false;
            if (p < s.size() && s[p] == '.') {
                ++p;
                double scale = 0.1;
                while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
                    frac += (s[p] - '0') * scale;
                    scale /= 10;
                    ++p;
                }
            }
        }
        if (p != s.size()) return false;
    }
    return serialOfParts(y, mo, d, h, mi, se, frac, serial);
}

}  // namespace

namespace {
// The last date of the stored form this thread read, and its serial. A row often holds one date in
// several columns (created and last changed, when the record was not changed since), and rows
// stamped by one batch hold the same time: such a date is not read again.
struct LastStoredDate {
    uint64_t text[3];  // bytes 0-7, 8-15 and 11-18 of the text
    double serial;
    bool valid;
};
thread_local LastStoredDate lastStoredDate;
}  // namespace

bool parseStoredDate(std::string_view s, double& serial) {
    if (s.size() == kStoredDateLength) {
        LastStoredDate& last = lastStoredDate;
        uint64_t text[3];
        std::memcpy(&text[0], s.data(), 8);
        std::memcpy(&text[1], s.data() + 8, 8);
        std::memcpy(&text[2], s.data() + 11, 8);
        if (last.valid && ((text[0] ^ last.text[0]) | (text[1] ^ last.text[1]) | (text[2] ^ last.text[2])) == 0) {
            serial = last.serial;
            return true;
        }
        int y, mo, d, h, mi, se;
        if (fixedDateParts(s, y, mo, d, h, mi, se)) {
            if (!serialOfParts(y, mo, d, h, mi, se, 0, serial)) return false;
            std::memcpy(last.text, text, sizeof text);
            last.serial = serial;
            last.valid = true;
            return true;
        }
    }
    return parseOtherDate(s, serial);
}

Variant integerCellToVariant(int32_t t, int64_t i) {
    if (t == adBoolean) return Variant(i != 0);
    if (t == adCurrency) {
        if (i > std::numeric_limits<int64_t>::max() / 10000 ||
            i < std::numeric_limits<int64_t>::min() / 10000)
            return Variant(static_cast<double>(i));
        return Variant::currency(i * 10000);
    }
    if (t == adSingle) return Variant(static_cast<float>(i));
    if (t == adDouble || t == adNumeric || t == adDecimal || t == adVarNumeric)
        return Variant(static_cast<double>(i));
    if (isDateType(t)) return Variant::date(static_cast<double>(i));
    if (isTextType(t) || t == adGUID) return Variant(integerText(i));
    if (isBinaryType(t)) {
        // A row version counter: eight bytes, most significant first.
        std::vector<uint8_t> b(8);
        for (int k = 0; k < 8; ++k)
            b[static_cast<size_t>(k)] = static_cast<uint8_t>(static_cast<uint64_t>(i) >> (56 - 8 * k));
        return Variant(std::move(b));
    }
    return integerFor(t, i);
}

Variant realCellToVariant(int32_t t, double d) {
    if (t == adBoolean) return Variant(d != 0);
    if (t == adCurrency) {
        try {
            return Variant(Currency::fromDouble(d));
        } catch (const automation::AutomationError&) {
            return Variant(d);
        }
    }
    if (t == adSingle) return Variant(static_cast<float>(d));
    if (isDateType(t)) return Variant::date(d);
    if (isTextType(t) || t == adGUID) return Variant(numberText(d));
    if (isIntegerType(t) && d == std::floor(d) && std::fabs(d) < 9.2e18)
        return integerFor(t, static_cast<int64_t>(d));
    return Variant(d);
}

Variant textCellToVariant(const FieldInfo& f, std::string_view s) {
    const int32_t t = f.type;
    if (isTextType(t) || t == adGUID) return Variant(s);
    if (isDateType(t)) {
        double serial;
        if (parseStoredDate(s, serial)) return Variant::date(serial);
        return Variant(s);
    }
    if (isBinaryType(t)) return Variant(toByteVector(s));
    if (isNumericType(t)) {
        try {
            return coerceToField(f, Variant(s));
        } catch (const automation::AutomationError&) {
            return Variant(s);
        }
    }
    return Variant(s);
}

Variant blobCellToVariant(int32_t t, std::string_view b) {
    if (t == adGUID && b.size() == 16) return Variant(guidFromBytes(b));
    if (isTextType(t)) return Variant(b);
    return Variant(toByteVector(b));
}

// A text of no more bytes than the defined size fits without counting its characters.
bool fitsField(const FieldInfo& f, std::string_view s) {
    return (f.attributes & adFldLong) || f.definedSize <= 0 || f.type == adBSTR ||
           s.size() <= static_cast<size_t>(f.definedSize) || charCount(s) <= static_cast<size_t>(f.definedSize);
}

Variant coerceToField(const FieldInfo& f, const Variant& in) {
    const int32_t t = f.type;
    // A value that already has the field's type (the common assignment) is taken as it is; this
    // is what the conversions below would make of it.
    if (in.isString()) {
        if (isTextType(t) && fitsField(f, in.stringRef())) return in;
    } else if (hasFieldType(f, in)) {
        return in;
    }
    Variant v = in.resolved();
    if (v.isNull() || v.isEmpty()) return v;
    try {
        if (isIntegerType(t)) {
            if (t == adBigInt || t == adUnsignedBigInt) {
                double d = v.toDouble();
                if (d != std::nearbyint(d) || std::fabs(d) > 9.2e18) conversionFailed(f, "out of range");
                return integerFor(t, static_cast<int64_t>(d));
            }
            int32_t l = v.toLong();
            int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
            if (t == adSmallInt) lo = -32768, hi = 32767;
            if (t == adTinyInt) lo = -128, hi = 127;
            if (t == adUnsignedTinyInt) lo = 0, hi = 255;
            if (t == adUnsignedSmallInt) lo = 0, hi = 65535;
            if (l < lo || l > hi) conversionFailed(f, "out of range");
            return integerFor(t, l);
        }
        switch (t) {
            case adBoolean:
                return Variant(v.toBool());
            case adSingle:
                return Variant(v.toSingle());
            case adDouble:
            case adNumeric:
            case adDecimal:
            case adVarNumeric:
                return Variant(v.toDouble());
            case adCurrency:
                return Variant(v.toCurrency());
            case adDate:
            case adDBDate:
            case adDBTime:
            case adDBTimeStamp: {
                // The stored (ISO) form is taken as well as every form CDate reads.
                double serial;
                if (v.isString() && parseStoredDate(v.stringRef(), serial)) return Variant::date(serial);
                return Variant::date(v.toDate());
            }
            case adGUID: {
                std::string g;
                if (!validGuid(v.toString(), g)) conversionFailed(f, "not a GUID");
                return Variant(std::move(g));
            }
            default:
                break;
        }
        if (isTextType(t)) {
            // Text is shared, not copied; anything else is converted.
            Variant text = v.isString() ? std::move(v) : Variant(v.toString());
            if (!fitsField(f, text.stringRef()))
                conversionFailed(f, "text longer than " + std::to_string(f.definedSize) + " characters");
            return text;
        }
        if (isBinaryType(t)) {
            std::vector<uint8_t> b = v.toBytes();
            if (!(f.attributes & adFldLong) && f.definedSize > 0 &&
                b.size() > static_cast<size_t>(f.definedSize))
                conversionFailed(f, "value longer than " + std::to_string(f.definedSize) + " bytes");
            return Variant(std::move(b));
        }
        return v;
    } catch (const automation::AutomationError& e) {
        if (e.number() == err::DB_E_ERRORSOCCURRED) throw;
        conversionFailed(f, e.description());
    }
}

db::Value toDbValue(const FieldInfo& f, const Variant& v) {
    BindRoom room;
    const db::CellView c = toCellView(f, v, room);
    // What the view borrows is copied, so the value stands on its own.
    switch (c.type) {
        case db::Value::Type::Integer:
            return db::Value(c.integer);
        case db::Value::Type::Real:
            return db::Value(c.real);
        case db::Value::Type::Text:
            return db::Value::text(std::string(c.bytes));
        case db::Value::Type::Blob:
            return db::Value::blob(std::string(c.bytes));
        default:
            return db::Value::null();
    }
}

namespace {
db::CellView integerCell(int64_t i) {
    db::CellView c;
    c.type = db::Value::Type::Integer;
    c.integer = i;
    return c;
}
db::CellView realCell(double d) {
    db::CellView c;
    c.type = db::Value::Type::Real;
    c.real = d;
    return c;
}
db::CellView bytesCell(db::Value::Type t, std::string_view b) {
    db::CellView c;
    c.type = t;
    c.bytes = b;
    return c;
}
}  // namespace

db::CellView toCellViewSlow(const FieldInfo& f, const Variant& v, BindRoom& room) {
    static_assert(sizeof room.date >= kStoredDateLength);
    switch (v.type()) {
        case automation::vbEmpty:
        case automation::vbNull:
            return db::CellView();
        case automation::vbBoolean:
            return integerCell(v.rawBool() ? 1 : 0);
        case automation::vbInteger:
            return integerCell(v.rawInteger());
        case automation::vbLong:
            return integerCell(v.rawLong());
        case automation::vbByte:
            return integerCell(v.rawByte());
        case automation::vbSingle:
            return realCell(static_cast<double>(v.rawSingle()));
        case automation::vbDouble:
            if (isIntegerType(f.type)) return integerCell(static_cast<int64_t>(v.rawDouble()));
            return realCell(v.rawDouble());
        case automation::vbCurrency:
            return realCell(static_cast<double>(v.rawCurrency()) / 10000.0);
        case automation::vbDate: {
            const auto bits = std::bit_cast<uint64_t>(v.rawDouble());
            if (!room.filled || room.serialBits != bits) {
                writeStoredDate(v.rawDouble(), room.date);
                room.serialBits = bits;
                room.filled = true;
            }
            return bytesCell(db::Value::Type::Text, std::string_view(room.date, kStoredDateLength));
        }
        case automation::vbString:
            return bytesCell(db::Value::Type::Text, v.stringRef());
        case automation::vbArray: {
            const auto& bytes = v.arrayRef().byteData();
            return bytesCell(db::Value::Type::Blob,
                             std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        }
        default:
            room.text = v.toString();
            return bytesCell(db::Value::Type::Text, room.text);
    }
}

}  // namespace kx::ado::detail
