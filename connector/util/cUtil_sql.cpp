// cUtil: SQL literals, record keys and Null-safe values.
#include <sys/random.h>

#include <cerrno>
#include <cstdio>

#include "connector/util/cUtil.h"
#include "connector/util/cUtil_internal.h"
#include "connector/util/IssuedKeys.h"
#include "platform/base/AutomationError.h"
#include "platform/base/DateSerial.h"
#include "platform/text/Strings.h"

namespace kx::connector {

using namespace kx::automation;

namespace util_detail {

std::string doubleQuotes(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (char c : s) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

std::string replaceAll(std::string_view s, std::string_view find, std::string_view with) {
    if (find.empty()) return std::string(s);
    std::string out;
    size_t pos = 0;
    for (size_t hit; (hit = s.find(find, pos)) != std::string_view::npos; pos = hit + find.size()) {
        out.append(s.substr(pos, hit - pos));
        out.append(with);
    }
    out.append(s.substr(pos));
    return out;
}

}  // namespace util_detail

using util_detail::doubleQuotes;

namespace {

// The keys of the standard input masks by object-kind code: rent (kind of deal 1), everything else.
struct EmskKeys {
    const char* code;
    const char* rent;
    const char* other;
};
constexpr EmskKeys kEmskKeys[] = {
    {"01", "{7889567F-16D1-4299-ADCE-05237BDDAE64}", "{9AB30EBD-096C-492E-88E3-D4F779518E91}"},
    {"02", "{760AC559-F53A-4A3A-B958-4F5272C3CC4D}", "{DA42D4E4-D160-44A1-A69E-246A39095EFE}"},
    {"03", "{38E26EA6-0DF7-44E6-8A4F-347CC0649A36}", "{479CF1DE-F316-4CAD-88AA-8D34B207E7E0}"},
    {"04", "{2F70B9A2-0A32-45E9-8089-7122F89EF678}", "{2F70B9A2-0A32-45E9-8089-7122F89EF678}"},
    {"05", "{5F561A8B-10F2-41F0-A843-B8283FA7DEE5}", "{3DCF5C81-5E26-4626-AE27-642A5B1C0764}"},
    {"06", "{F2139EFC-D1AF-4DE0-A183-5739EE5027D5}", "{221C1E1C-02AF-44E1-91D5-8DAB16E565AA}"},
    {"07", "{A7E9B41F-A9A3-4B2D-BB77-416E683B13E0}", "{A5CD6679-9504-4647-82FB-E806383B4F73}"},
    {"08", "{8F342A56-9A96-46F9-8D43-BF480BAF8F18}", "{F2C5544A-9363-4FC2-B3B9-7DCDC1821711}"},
    {"09", "{909D6406-C71C-4305-A94B-083B8BC07724}", "{324228A9-28AC-4673-8E5D-732D9D833880}"},
    {"10", "{909D6406-C71C-4305-A94B-083B8BC07724}", "{324228A9-28AC-4673-8E5D-732D9D833880}"},
};

constexpr const char* kNeverGuid = "{77878700-2AF5-11D3-8A9A-0080C83B816D}";

}  // namespace

std::string cUtil::NewGUID() {
    // A version-4 key from the kernel's random source. A key that could repeat is worse than no key
    // (it would overwrite another record), so a failing source raises instead of returning less.
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw AutomationError(static_cast<int32_t>(0x80004005u), "cUtil.NewGUID",
                                  "Cannot create a record key: the system's random source failed");
        }
        got += static_cast<size_t>(n);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    char text[39];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    std::string key(text, 38);
    rememberIssuedKey(key);
    return key;
}

cUtil::Variant cUtil::k(Variant& fval) {
    if (fval.isNull()) return Variant(std::string());
    if (fval.type() == vbBoolean) return Variant(std::string(fval.rawBool() ? "-1" : "0"));
    return fval;
}

cUtil::Variant cUtil::d(const Variant& fval) {
    if (fval.isNull()) return Variant(int16_t{0});
    return fval;
}

bool cUtil::b(Currency wert) {
    return wert.scaled != 0;
}

int32_t cUtil::SqlBln(int32_t wert) {
    return wert != 0 ? 1 : 0;
}

std::string cUtil::SQLDate(Date datum) {
    // The blanks around the literal belong to it, so callers paste it between SQL words as it is.
    const double serial = datum.serial;
    if (serial != 0 && serial >= kMinDate && serial <= kMaxDate) {
        const DateParts p = splitDate(serial);
        char buf[64];
        std::snprintf(buf, sizeof buf, " {ts '%04d-%02d-%02d %02d:%02d:%02d'} ", p.year, p.month, p.day,
                      p.hour, p.minute, p.second);
        return buf;
    }
    return " {d '1900-01-01'} ";
}

std::string cUtil::SqlUid(const Variant& dsn) {
    if (dsn.isNull() || dsn.isEmpty() || (dsn.isString() && dsn.stringRef().empty())) return "Null";
    return "'" + doubleQuotes(dsn.toString()) + "'";
}

std::string cUtil::SqlExpr(const std::string& Feld, const std::string& inhalt) {
    return " (" + Feld + " '" + doubleQuotes(inhalt) + "') ";
}

std::string cUtil::SqlStr(const std::string& str) {
    return "'" + doubleQuotes(str) + "'";
}

cUtil::Variant cUtil::SQLStrNull(const std::string& str) {
    if (str.empty()) return Variant::null();
    return Variant(str);
}

std::string cUtil::NeverGuid() {
    return kNeverGuid;
}

std::string cUtil::ExtractGuid(const std::string& str) {
    const size_t open = str.find('{');
    if (open == std::string::npos) return {};
    const size_t close = str.find('}', open);
    if (close == std::string::npos) return {};
    return str.substr(open, close - open + 1);
}

bool cUtil::isGuid(const std::string& str) {
    return !str.empty() && str.front() == '{' && str.back() == '}' && kx::text::len(str) == 38;
}

std::string cUtil::TrimGuid(const std::string& strGuid) {
    std::string out;
    out.reserve(strGuid.size());
    for (char c : strGuid)
        if (c != '{' && c != '}' && c != '-') out += c;
    return out;
}

std::string cUtil::SQLDMOPath(const std::string& strPath) {
    // A text that holds "[" is taken as already bracketed by the caller. Otherwise the name goes
    // between brackets with every "]" doubled, so no name can close the brackets early.
    if (strPath.find('[') != std::string::npos) return strPath;
    return "[" + util_detail::replaceAll(strPath, "]", "]]") + "]";
}

cUtil::Variant cUtil::GetNewEMSKDsn(int32_t lART, const std::string& strObjartOpt) {
    const std::string code = kx::text::uCase(kx::text::left(strObjartOpt, 2));
    for (const EmskKeys& row : kEmskKeys)
        if (code == row.code) return Variant(std::string(lART == 1 ? row.rent : row.other));
    return Variant(std::string());
}

}  // namespace kx::connector
