#include "platform/text/DateText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/automation/DateSerial.h"
#include "platform/text/Regional.h"

namespace kx::text {

using namespace kx::automation;

std::string formatGeneralDate(double serial) {
    const DateParts p = splitDate(serial);
    const bool hasDate = std::trunc(serial) != 0;
    const bool hasTime = p.hour || p.minute || p.second;
    char buf[64];
    std::string out;
    if (hasDate || !hasTime) {
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", p.day, p.month, p.year);
        out = buf;
    }
    if (hasTime) {
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.hour, p.minute, p.second);
        if (!out.empty()) out += ' ';
        out += buf;
    }
    return out;
}

std::optional<double> parseDate(std::string_view text) {
    std::string s(text);
    int d = 0, m = 0, y = 0, hh = 0, mm = 0, ss = 0;
    int n = 0;
    if (std::sscanf(s.c_str(), "%d.%d.%d %n", &d, &m, &y, &n) == 3) {
        std::sscanf(s.c_str() + n, "%d:%d:%d", &hh, &mm, &ss);
        if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
        return combineDateTime(dateSerial(y, m, d), timeSerial(hh, mm, ss));
    }
    if (std::sscanf(s.c_str(), "%d:%d:%d", &hh, &mm, &ss) >= 2) return timeSerial(hh, mm, ss);
    return std::nullopt;
}

std::string formatNumber(double value) {
    char buf[64];
    for (int prec = 1; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, value);
        if (std::strtod(buf, nullptr) == value) break;
    }
    std::string out = buf;
    for (char& c : out)
        if (c == '.') c = regional().decimal[0];
    return out;
}

std::optional<double> parseNumber(std::string_view text) {
    std::string s;
    for (char c : text) {
        if (std::string(1, c) == regional().group) continue;
        s += std::string(1, c) == regional().decimal ? '.' : c;
    }
    const char* begin = s.c_str();
    char* end = nullptr;
    double v = std::strtod(begin, &end);
    if (end == begin) return std::nullopt;
    while (*end == ' ') ++end;
    if (*end) return std::nullopt;
    return v;
}

}  // namespace kx::text
