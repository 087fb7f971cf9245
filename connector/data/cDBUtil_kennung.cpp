// cDBUtil: Kennung codes.
//
// A code is letters and a number, right-aligned in ten characters ("ABC      1"). Because of the
// alignment the text order of the codes of one prefix is their numeric order, and every code of a
// prefix sorts at or below the prefix followed by ":" (blanks and digits sort below ":"), so the
// highest code so far is the first row of a descending query bounded by prefix + ":".
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "connector/data/cDBUtil.h"
#include "connector/data/dalSupport.h"
#include "connector/util/cUtil.h"
#include "platform/ado/Recordset.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"

namespace kx::connector {

using namespace kx::automation;

namespace {

// Upper-case letters, umlauts, digits, "/", "_" and the blank.
constexpr std::string_view kAllowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZÖÄÜß0123456789/_ ";

// The digits of `s` read as one decimal number, plus 1, in decimal without leading zeros. Done on
// the digit text itself, so that no length of number can overflow.
std::string digitsPlusOne(std::string_view s) {
    std::string digits;
    for (char c : s)
        if (c >= '0' && c <= '9') digits += c;
    const size_t first = digits.find_first_not_of('0');
    digits = first == std::string::npos ? std::string() : digits.substr(first);
    if (digits.empty()) return "1";
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return digits;
        }
        digits[i] = '0';
    }
    return "1" + digits;
}

bool startsWithNoCase(const std::string& s, const std::string& start) {
    return text::len(s) >= text::len(start) && text::equalsNoCase(text::left(s, text::len(start)), start);
}

bool endsWithNoCase(const std::string& s, const std::string& end) {
    return text::len(s) >= text::len(end) && text::equalsNoCase(text::right(s, text::len(end)), end);
}

std::string removeAll(const std::string& s, const std::string& what) {
    if (what.empty()) return s;
    std::string out;
    size_t from = 0;
    for (size_t p; (p = s.find(what, from)) != std::string::npos; from = p + what.size())
        out.append(s, from, p - from);
    return out + s.substr(from);
}

}  // namespace

std::string cDBUtil::valid_kennung(std::string& a, std::string& zul) {
    std::string out;
    const std::u32string chars = text::toCodePoints(a);
    for (char32_t c : chars) {
        std::string one;
        text::appendUtf8(one, c);
        if (zul.find(text::uCase(one)) != std::string::npos) out += one;
    }
    return out;
}

std::string cDBUtil::mdb_make_kennung(std::string& strConnectionString, ObjectPtr& tb, const std::string& a,
                                      std::string& strTabName) {
    return makeKennung(strConnectionString, tb, a, strTabName, {});
}

std::string cDBUtil::makeKennung(const std::string& strConnectionString, ObjectPtr& tb, const std::string& a,
                                 const std::string& strTabName, const std::vector<std::string>& handedOut) {
    std::string code = a;
    if (code.find('#') != std::string::npos && tb) {
        const size_t hash = code.find('#');
        const std::string prefix = text::trim(code.substr(0, hash));
        const std::string suffix = prefix.empty() ? text::trim(code.substr(hash + 1)) : std::string();
        const std::string& bound = prefix.empty() ? suffix : prefix;
        const std::string table = strTabName.empty() ? srcTable(tb) : strTabName;

        std::string number = "1";
        const std::string sql = "Select TOP 1 Kennung From " + table +
                                " Where Kennung<=" + util_->SqlStr(bound + ":") + " Order By Kennung DESC";
        // A time-out raises here rather than giving no row: numbering must never restart at 1 only
        // because the database was slow.
        Ptr<ado::Recordset> rs = data_detail::openOrRaise(strConnectionString, sql);
        // The highest code so far is the database's or one handed out for rows not written yet,
        // whichever sorts higher below the bound.
        std::optional<std::string> highest;
        if (!rs->EndOfFile()) {
            Variant v = rs->Fields()->Item(Variant("Kennung"))->Value();
            highest = util_->k(v).toString();
        }
        const std::string limit = text::uCase(bound + ":");
        for (const std::string& given : handedOut) {
            const std::string upper = text::uCase(given);
            if (upper <= limit && (!highest || upper > text::uCase(*highest))) highest = given;
        }
        if (highest) {
            const std::string& last = *highest;
            if (!prefix.empty() && startsWithNoCase(last, prefix))
                number = digitsPlusOne(last);
            else if (endsWithNoCase(last, bound))
                number = digitsPlusOne(removeAll(last, bound));
        }
        rs->Close();
        code = prefix.empty() ? number + suffix : prefix + number;
    }

    std::string allowed(kAllowed);
    const std::u32string chars = text::toCodePoints(code);
    size_t split = chars.size();
    for (size_t i = 0; i < chars.size(); ++i)
        if (chars[i] >= U'1' && chars[i] <= U'9') {
            split = i;
            break;
        }
    if (split == chars.size()) {
        std::string trimmed = text::trim(code);
        return valid_kennung(trimmed, allowed);
    }
    const std::string left = text::trim(text::fromCodePoints(std::u32string_view(chars).substr(0, split)));
    const std::string right = text::trim(text::fromCodePoints(std::u32string_view(chars).substr(split)));
    const int64_t blanks = 10 - text::len(left) - text::len(right);
    std::string laidOut = left + text::space(blanks > 0 ? blanks : 0) + right;
    return valid_kennung(laidOut, allowed);
}

}  // namespace kx::connector
