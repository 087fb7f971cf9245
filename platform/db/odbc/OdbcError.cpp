/*
 * Turns ODBC diagnostic records into DbError values. readDiagnostics collects every record a
 * handle holds, errorFromRecords picks the record that speaks for the failure and maps its
 * SQLSTATE through mapSqlState, and redact strips the secret from the text before it goes into the
 * error.
 */
#include "platform/db/odbc/OdbcError.h"

#include <sqlext.h>

#include "platform/db/odbc/OdbcText.h"

namespace kx::db::odbc {

std::vector<DiagRecord> readDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::vector<DiagRecord> out;
    if (handle == SQL_NULL_HANDLE) return out;
    // Records are numbered from 1; the loop ends at the first call that does not succeed, which
    // past the last record is SQL_NO_DATA.
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        WideString message(512, 0);
        SQLRETURN r = SQLGetDiagRecW(handleType, handle, i, state, &native, message.data(),
                                     static_cast<SQLSMALLINT>(message.size()), &length);
        // The reported length is the whole message in characters. When it did not fit the 512-unit
        // buffer, the same record is read again into a buffer one longer.
        if (r == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            message.assign(static_cast<size_t>(length) + 1, 0);
            r = SQLGetDiagRecW(handleType, handle, i, state, &native, message.data(),
                               static_cast<SQLSMALLINT>(message.size()), &length);
        }
        if (!SQL_SUCCEEDED(r)) break;
        message.resize(
            std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), message.size()));
        DiagRecord rec;
        rec.state = fromWide(state, 5);
        // A state shorter than five characters leaves NULs from the zeroed buffer, and such a
        // state counts as none.
        if (rec.state.find('\0') != std::string::npos) rec.state.clear();
        rec.nativeError = native;
        rec.message = fromWideBuffer(message.data(), message.size());
        out.push_back(std::move(rec));
    }
    return out;
}

SqlStateMapping mapSqlState(std::string_view state) {
    auto starts = [&](std::string_view prefix) { return state.substr(0, prefix.size()) == prefix; };
    // 42S02 is tested before the general 42 class so an unknown table keeps its own number. An
    // empty state matches no prefix and ends as a non-transient kFail.
    if (starts("28")) return {hresult::kLoginFailed, false};
    if (state == "42S02") return {hresult::kUnknownTable, false};
    if (starts("42") || starts("37")) return {hresult::kCommandText, false};  // 37000: ODBC 2 syntax error
    if (state == "HYT00" || state == "HYT01" || state == "S1T00") return {hresult::kTimeout, false};
    if (starts("08") || state == "40001") return {hresult::kFail, true};
    if (starts("23")) return {hresult::kIntegrity, false};
    if (starts("22")) return {hresult::kCantConvert, false};
    return {hresult::kFail, false};
}

std::string redact(std::string text, std::string_view secret) {
    if (secret.empty()) return text;
    auto replaceAll = [&](std::string_view what) {
        // Searching resumes three characters past the start of the inserted "***", so the
        // replacement itself is never matched again.
        for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 3))
            text.replace(pos, what.size(), "***");
    };
    // The brace-quoted form first: it contains the plain one when the secret has no "}".
    std::string quoted = "{";
    // A '}' inside is doubled as in a braced connection-string value, so p}w becomes {p}}w}.
    for (char c : secret) {
        quoted += c;
        if (c == '}') quoted += '}';
    }
    quoted += '}';
    replaceAll(quoted);
    replaceAll(secret);
    return text;
}

DbError errorFromRecords(const std::vector<DiagRecord>& records, std::string_view fallback,
                         std::string_view secret) {
    const DiagRecord* primary = nullptr;
    for (const DiagRecord& r : records) {
        if (!r.state.starts_with("01")) {  // class 01 holds warnings that accompany the real error
            primary = &r;
            break;
        }
    }
    // When every record is a warning the first one speaks. With no records at all, kFail and the
    // fallback text are used.
    if (primary == nullptr && !records.empty()) primary = &records.front();
    if (primary == nullptr) return DbError(hresult::kFail, redact(std::string(fallback), secret));
    const SqlStateMapping m = mapSqlState(primary->state);
    // An empty driver message falls back to the caller's text, which is redacted like any other.
    std::string text = primary->message.empty() ? std::string(fallback) : primary->message;
    return DbError(m.number, redact(std::move(text), secret), m.transient, primary->nativeError);
}

DbError errorFromDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, std::string_view fallback,
                             std::string_view secret) {
    return errorFromRecords(readDiagnostics(handleType, handle), fallback, secret);
}

}  // namespace kx::db::odbc
