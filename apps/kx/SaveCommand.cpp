#include "apps/kx/SaveCommand.h"

#include <cctype>
#include <cstdio>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "apps/kx/CommandLineValue.h"
#include "apps/kx/QueryOutput.h"
#include "apps/kx/RecordCode.h"
#include "apps/kx/VisibleText.h"
#include "connector/session/cSQLRestriktion.h"
#include "platform/ado/AdoConstants.h"
#include "platform/base/AutomationError.h"
#include "platform/text/Unicode.h"

namespace kx::apps {

using namespace kx::automation;

namespace {

constexpr int kPutBack = 3;

// The provider's "Multiple-step operation generated errors": a value its column cannot hold.
constexpr int32_t kValueDoesNotFit = static_cast<int32_t>(0x80040E21u);
// ADO's "Either BOF or EOF is True": the row asked for is not there.
constexpr int32_t kNoCurrentRow = 3021;

// A table name as the rights layer knows them: letters (umlauts too), digits and "_".
bool plainName(const std::string& name) {
    if (name.empty() || !kx::text::isValidUtf8(name)) return false;
    for (unsigned char c : name)
        if (!(c >= 0x80 || c == '_' || std::isalnum(c))) return false;
    return true;
}

// The field of that column (names without regard to case, umlauts included); nothing when the row
// has no such column.
std::optional<Dispatch> columnOf(Dispatch& rs, const std::string& column) {
    Dispatch fields = rs.get("Fields");
    const int32_t n = fields.get("Count").toLong();
    const std::string wanted = kx::text::upper(column);
    for (int32_t i = 0; i < n; ++i) {
        Dispatch f = fields.item(Variant(i));
        if (kx::text::upper(f.get("Name").toString()) == wanted) return f;
    }
    return std::nullopt;
}

// Whether the column is the row's key: DSN, or a column the driver reports as part of the table's key.
bool isKeyColumn(Dispatch& field) {
    if (kx::text::upper(field.get("Name").toString()) == "DSN") return true;
    try {
        return Dispatch(Dispatch(field.get("Properties")).item(Variant("KEYCOLUMN"))).get("Value").toBool();
    } catch (const std::exception&) {
        return false;
    }
}

bool isRowVersion(Dispatch& field) {
    return (field.get("Attributes").toLong() & kx::ado::adFldRowVersion) != 0;
}

// Every column's value as text, Null as NULL, in column order.
std::vector<std::pair<std::string, std::string>> rowValues(Dispatch& rs) {
    Dispatch fields = rs.get("Fields");
    std::vector<std::pair<std::string, std::string>> out;
    const int32_t n = fields.get("Count").toLong();
    for (int32_t i = 0; i < n; ++i) {
        Dispatch f = fields.item(Variant(i));
        const Variant v = f.get("Value");
        out.emplace_back(f.get("Name").toString(), v.isNull() ? "NULL" : wholeText(v));
    }
    return out;
}

std::string keyLiteral(const std::string& key) {
    std::string literal = "'";
    for (char c : key) literal += c == '\'' ? std::string("''") : std::string(1, c);
    return literal + "'";
}

}  // namespace

void checkSaveRequest(const SaveRequest& r) {
    if (!plainName(r.table)) throw UsageError{"kx: not a table name: " + visible(r.table)};
    if (!kx::text::isValidUtf8(r.key)) throw UsageError{"kx: the key is not UTF-8 text"};
    const size_t eq = r.change.find('=');
    if (eq == std::string::npos || eq == 0) throw UsageError{"kx: the change must read COLUMN=VALUE"};
    if (!kx::text::isValidUtf8(r.change.substr(0, eq))) throw UsageError{"kx: the column name is not UTF-8 text"};
}

int saveOneColumn(Dispatch& app, const SaveRequest& r, const TimeOutWatch& watch) {
    const size_t eq = r.change.find('=');
    const std::string column = r.change.substr(0, eq);
    const std::string typed = r.change.substr(eq + 1);
    const std::string& table = r.table;

    Dispatch rs = watch.run("Reading the row ran out of time. Nothing was saved.", [&] {
        return app.call("GetRecordset", {Variant("SELECT * FROM " + table + " WHERE DSN = " + keyLiteral(r.key))});
    });
    const std::optional<Dispatch> found = columnOf(rs, column);
    if (!found) throw UsageError{"kx: " + table + " has no column " + visible(column) + ". Nothing was saved.", false};
    Dispatch field = *found;
    const std::string name = field.get("Name").toString();
    // A row is found again by its key: a changed key would save a different row, or none.
    if (isKeyColumn(field))
        throw UsageError{"kx: " + name + " is a key column of " + table +
                             ", which kx save does not change. Nothing was saved.",
                         false};
    if (isRowVersion(field))
        throw UsageError{"kx: " + name + " is the row version of " + table +
                             ", which the database sets on every save. Nothing was saved.",
                         false};
    // The save would put its own value there and report the row as saved: refuse it by name.
    const std::string setBySave = kx::connector::cSQLRestriktion::ColumnSetBySave(table, name);
    if (!setBySave.empty())
        throw UsageError{"kx: " + name + " of " + table + " is set by the save itself (" + setBySave +
                             "), so kx save does not change it. Nothing was saved.",
                         false};
    if (rs.get("EOF").toBool())
        throw AutomationError(kNoCurrentRow, "kx",
                              table + " has no row " + visible(r.key) + " that " + visible(r.user) +
                                  " may read. Nothing was saved.");
    Variant value;
    try {
        value = valueForColumn(name, field.get("Type").toLong(), typed, field.get("DefinedSize").toLong());
    } catch (const ValueError& e) {
        throw UsageError{e.what(), false};
    }
    // Codes are unique: a second row under a code would make the code name two records. Checked
    // against every row of the table, also those the user may not read, which are not named.
    if (text::upper(name) == "KENNUNG" && !value.isNull() && !compactCode(value.toString()).empty() &&
        !rowsHoldingCode(r.installation, table, r.key, value.toString()).empty())
        throw UsageError{"kx: another row of " + table + " already has the code " + quoted(value.toString()) +
                             " (codes are unique, compared without blanks and capitals). Nothing was saved.",
                         false};
    // Whether the rights layer lets the user change this row, to tell a row it put back from a save
    // that left every value as it was.
    std::optional<bool> mayChange;
    try {
        mayChange = app.call("CurrentUser_is_berechtigt_ändern", {rs.variant()}).toBool();
    } catch (const std::exception&) {
    }
    const auto before = rowValues(rs);
    try {
        field.let("Value", value);
    } catch (const AutomationError& e) {
        throw UsageError{"kx: " + name + " cannot take " + quoted(typed) + ": " + e.description() + ". Nothing was saved.",
                         false};
    }
    try {
        watch.run("The save ran out of time before it ended; kx query shows what the row holds now.",
                  [&] { return app.call("UpdateRecordSet", {rs.variant()}); });
    } catch (const AutomationError& e) {
        // The provider's refusal of a value that does not fit (too long, out of range).
        if (e.number() != kValueDoesNotFit) throw;
        throw UsageError{"kx: " + name + " cannot take " + quoted(typed) + ": " + e.description() + ". Nothing was saved.",
                         false};
    }

    const auto after = rowValues(rs);
    const Variant stored = field.get("Value");
    // Values as the user gave them, a line break or a tab of a text included, shown visibly.
    const std::string shown = stored.isNull() ? "NULL" : visible(wholeText(stored));
    const std::string key = visible(r.key);
    size_t at = 0;
    while (at < after.size() && kx::text::upper(after[at].first) != kx::text::upper(name)) ++at;
    const bool same = at < after.size() && at < before.size() && after[at] == before[at];
    if (same && after == before && !mayChange.value_or(false)) {
        // Put back by the rights layer: the row holds its stored values again, stamps included.
        printVisible(stdout, "%s %s: %s = %s (not saved: %s may not change this row)\n", table.c_str(), key.c_str(),
                     visible(name).c_str(), shown.c_str(), visible(r.user).c_str());
        return kPutBack;
    }
    printVisible(stdout, "%s %s: %s = %s (%s)\n", table.c_str(), key.c_str(), visible(name).c_str(), shown.c_str(),
                 same ? "saved; it already held this value" : "saved");
    // The save's own rules change other columns too (stamps, a Null number saved as 0, an empty
    // text or zero date saved as Null): say which.
    for (size_t i = 0; i < after.size() && i < before.size(); ++i) {
        if (i == at || after[i] == before[i]) continue;
        printVisible(stdout, "  also changed by the save: %s = %s (was %s)\n", visible(after[i].first).c_str(),
                     visible(after[i].second).c_str(), visible(before[i].second).c_str());
    }
    return 0;
}

}  // namespace kx::apps
