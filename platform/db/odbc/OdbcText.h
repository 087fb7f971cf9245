#pragma once
// UTF-8 <-> UTF-16 for the wide ODBC calls. The driver always gets UTF-16 (SQLWCHAR), so that
// identifiers and values with umlauts reach the server whatever its client character set is.
#include <sql.h>

#include <string>
#include <string_view>

namespace kx::db::odbc {

using WideString = std::basic_string<SQLWCHAR>;

// Malformed UTF-8 becomes U+FFFD; the result never contains a NUL unless the input did.
WideString toWide(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string fromWide(const SQLWCHAR* text, size_t units);
inline std::string fromWide(const WideString& text) {
    return fromWide(text.data(), text.size());
}
// A name, message or setting the driver manager wrote into `buffer` (a NUL ends it) with `units`
// as its reported length. For a driver without wide functions unixODBC reports the length of the
// driver's narrow (UTF-8) text, which is longer than the UTF-16 text where it holds umlauts: the
// text ends at the first NUL within the reported length.
std::string fromWideBuffer(const SQLWCHAR* buffer, size_t units);

}  // namespace kx::db::odbc
