#include "apps/kx/QueryOutput.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/DateSerial.h"
#include "platform/text/DisplayWidth.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"

namespace kx::apps {

using namespace kx::automation;

namespace {

constexpr int64_t kMaxColumnWidth = 40;

bool isBytes(const Variant& v) {
    return v.isArray() && v.arrayRef().elementType() == vbByte;
}

std::string hex(const std::vector<uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out = "0x";
    for (uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::string isoDate(double serial) {
    const DateParts p = splitDate(serial);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    return buf;
}

// The shortest text that reads back as the same double, with a decimal point.
std::string number(double d) {
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, d).ptr;
    return std::string(buf, end);
}

std::string currency(Currency c) {
    const bool negative = c.scaled < 0;
    const uint64_t magnitude =
        negative ? 0 - static_cast<uint64_t>(c.scaled) : static_cast<uint64_t>(c.scaled);
    std::string out = (negative ? "-" : "") + std::to_string(magnitude / 10000);
    std::string fraction = std::to_string(10000 + magnitude % 10000).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return fraction.empty() ? out : out + "." + fraction;
}

bool isNumeric(const Variant& v) {
    switch (v.type()) {
        case vbInteger:
        case vbLong:
        case vbSingle:
        case vbDouble:
        case vbCurrency:
        case vbByte:
            return true;
        default:
            return false;
    }
}

// Whether the UTF-8 text holds a C1 control character (U+0080 to U+009F: C2 80 to C2 9F) at `at`.
// U+009B is the 8-bit CSI, which starts an escape sequence on many terminals.
bool c1ControlAt(const std::string& s, size_t at) {
    return static_cast<unsigned char>(s[at]) == 0xC2 && at + 1 < s.size() &&
           static_cast<unsigned char>(s[at + 1]) >= 0x80 && static_cast<unsigned char>(s[at + 1]) <= 0x9F;
}

// A text as one line of the table: control characters (line breaks, tabs, escapes; C1 as C0) as
// blanks, so that no value or column name moves the terminal's cursor.
std::string oneLine(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (c1ControlAt(s, i)) {
            out += ' ';
            ++i;
        } else {
            out += b < 0x20 || b == 0x7F ? ' ' : s[i];
        }
    }
    return out;
}

// A value as one line of a table cell: as the regional settings write it, NULL for Null; long
// texts cut.
std::string tableCell(const Variant& v) {
    if (v.isNull()) return "NULL";
    const std::string s = oneLine(v.isEmpty() ? std::string() : isBytes(v) ? hex(v.toBytes()) : v.toString());
    return kx::text::displayWidth(s) > kMaxColumnWidth ? kx::text::cutToWidth(s, kMaxColumnWidth - 3) + "..."
                                                       : s;
}

std::string csvField(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return "";
    const std::string s = wholeText(v);
    const bool quote =
        s.empty() || s.find_first_of(",\"\r\n\t") != std::string::npos || s.front() == ' ' || s.back() == ' ';
    if (!quote) return s;
    return "\"" + kx::text::replace(s, "\"", "\"\"") + "\"";
}

// A JSON string; every control character, C1 and DEL included, as \u escape (the same text to a
// JSON reader, and nothing that acts on a terminal the output is shown on).
std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c1ControlAt(s, i)) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(s[++i]));
            out += buf;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string jsonValue(const Variant& v) {
    if (v.isNull()) return "null";
    if (v.type() == vbBoolean || isNumeric(v)) return wholeText(v);
    return jsonString(wholeText(v));
}

// Whether a name shows anything but blanks and control characters.
bool showsSomething(const std::string& name) {
    return std::any_of(name.begin(), name.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b > 0x20 && b != 0x7F;
    });
}

// The base table of a column ("" when the driver knows none).
std::string baseTable(Dispatch& field) {
    try {
        const Variant v =
            Dispatch(Dispatch(field.get("Properties")).item(Variant("BASETABLENAME"))).get("Value");
        return v.isNull() || v.isEmpty() ? std::string() : v.toString();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

std::vector<std::string> columnNames(Dispatch& fields) {
    const int32_t columns = fields.get("Count").toLong();
    std::vector<std::string> names, tables;
    for (int32_t c = 0; c < columns; ++c) {
        Dispatch f = fields.item(Variant(c));
        std::string name = f.get("Name").toString();
        // An expression without a name (COUNT(*) without AS), or with one that shows nothing, is
        // named by its place in the result.
        if (!showsSomething(name)) name = "column" + std::to_string(c + 1);
        names.push_back(std::move(name));
        tables.push_back(baseTable(f));
    }
    auto count = [](const std::vector<std::string>& list, const std::string& name) {
        return std::count_if(list.begin(), list.end(), [&](const std::string& n) {
            return kx::text::upper(n) == kx::text::upper(name);
        });
    };
    // A name that columns of several tables share (a join) is qualified by its table, as the query
    // would write it; columns of one table keep their name.
    auto ofSeveralTables = [&](size_t c) {
        for (size_t o = 0; o < names.size(); ++o)
            if (!tables[o].empty() && kx::text::upper(names[o]) == kx::text::upper(names[c]) &&
                kx::text::upper(tables[o]) != kx::text::upper(tables[c]))
                return true;
        return false;
    };
    std::vector<std::string> out = names;
    for (size_t c = 0; c < names.size(); ++c)
        if (!tables[c].empty() && ofSeveralTables(c)) out[c] = tables[c] + "." + names[c];
    // Still the same (one table's column twice, a table joined twice, computed columns): numbered
    // from the second on.
    for (size_t c = 0; c < out.size(); ++c) {
        const std::vector<std::string> before(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c));
        if (count(before, out[c]) == 0) continue;
        for (int n = 2;; ++n) {
            const std::string candidate = out[c] + "_" + std::to_string(n);
            if (count(out, candidate) == 0) {
                out[c] = candidate;
                break;
            }
        }
    }
    return out;
}

std::optional<OutputFormat> outputFormatNamed(const std::string& name) {
    if (name == "table") return OutputFormat::Table;
    if (name == "csv") return OutputFormat::Csv;
    if (name == "json") return OutputFormat::Json;
    return std::nullopt;
}

std::string wholeText(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return {};
    if (isBytes(v)) return hex(v.toBytes());
    switch (v.type()) {
        case vbBoolean:
            return v.toBool() ? "true" : "false";
        case vbDate:
            return isoDate(v.toDate());
        case vbCurrency:
            return currency(v.toCurrency());
        case vbSingle:
        case vbDouble:
            return number(v.toDouble());
        case vbInteger:
        case vbLong:
        case vbByte:
            return std::to_string(v.toLong());
        default:
            return v.toString();
    }
}

size_t printRows(Dispatch& rs, OutputFormat format) {
    Dispatch fields = rs.get("Fields");
    const int32_t columns = fields.get("Count").toLong();
    const std::vector<std::string> names = columnNames(fields);
    auto value = [&](int32_t c) { return Dispatch(fields.item(Variant(c))).get("Value"); };

    size_t count = 0;
    if (format == OutputFormat::Csv) {
        std::string line;
        for (int32_t c = 0; c < columns; ++c) line += (c ? "," : "") + csvField(Variant(names[c]));
        std::printf("%s\r\n", line.c_str());
        for (; !rs.get("EOF").toBool(); rs.call("MoveNext"), ++count) {
            line.clear();
            for (int32_t c = 0; c < columns; ++c) line += (c ? "," : "") + csvField(value(c));
            std::printf("%s\r\n", line.c_str());
        }
        return count;
    }
    if (format == OutputFormat::Json) {
        std::printf("[");
        for (; !rs.get("EOF").toBool(); rs.call("MoveNext"), ++count) {
            std::string row = count ? ",\n  {" : "\n  {";
            for (int32_t c = 0; c < columns; ++c)
                row += (c ? ", " : "") + jsonString(names[c]) + ": " + jsonValue(value(c));
            std::printf("%s}", row.c_str());
        }
        std::printf(count ? "\n]\n" : "]\n");
        return count;
    }

    // Columns line up by the width the texts take on the terminal (wide characters take two).
    std::vector<std::string> header;
    std::vector<int64_t> widths;
    for (const std::string& n : names) {
        header.push_back(oneLine(n));
        widths.push_back(kx::text::displayWidth(header.back()));
    }
    std::vector<std::vector<std::string>> rows;
    for (; !rs.get("EOF").toBool(); rs.call("MoveNext")) {
        std::vector<std::string> row;
        for (int32_t c = 0; c < columns; ++c) {
            row.push_back(tableCell(value(c)));
            widths[c] = std::max(widths[c], kx::text::displayWidth(row.back()));
        }
        rows.push_back(std::move(row));
    }
    auto line = [&](const std::vector<std::string>& values) {
        std::string out;
        for (int32_t c = 0; c < columns; ++c)
            out +=
                (c ? " | " : "") + (c + 1 < columns ? kx::text::padToWidth(values[c], widths[c]) : values[c]);
        std::printf("%s\n", out.c_str());
    };
    line(header);
    std::string rule;
    for (int32_t c = 0; c < columns; ++c)
        rule += (c ? "-+-" : "") + std::string(static_cast<size_t>(widths[c]), '-');
    std::printf("%s\n", rule.c_str());
    for (const auto& r : rows) line(r);
    std::printf("(%zu %s)\n", rows.size(), rows.size() == 1 ? "row" : "rows");
    return rows.size();
}

}  // namespace kx::apps
