// kx: the command-line client.
//
//   kx demo [--replace] [folder]
//       creates a complete demo installation in `folder` (default "kexaro-demo" in the current
//       folder) and reads its addresses the way client programs do: the connector's classes by
//       ProgID, the connection string from the login file, a disconnected recordset; then shows
//       the whole system at work on it: two users' views of one query and a script through the
//       developer object (WholeSystemDemo.h). A folder that already holds an installation is
//       refused unless --replace is given, which makes its database anew.
//   kx query [--installation DIR] --user NAME [--password P] [--format table|csv|json] "SELECT ..."
//       logs on to the installation through "KXConnector.Application" and prints the rows of the
//       query that the user may read (QueryOutput.h).
//   kx save [--installation DIR] --user NAME [--password P] TABLE KEY COLUMN=VALUE
//       logs on, reads the row with that key (DSN) as the user may read it, changes one column and
//       saves it through the session's rights layer; a row the user may not change stays as it
//       is, and kx says so. The value is read by the column's type (CommandLineValue.h); key
//       columns (DSN, the table's primary key) are not changed. The save runs the session's own
//       rules (stamps, Null numbers saved as 0, codes in their stored form): kx names every other
//       column they changed, and says so when the column keeps its stored value.
//   kx pictures [--installation DIR] --user NAME [--password P] RECORD [DIALOG [N]]
//       lists the pictures and documents of a property record, or opens one of its picture dialogs
//       on the terminal as the main program does (PictureDialogs.h).
//   kx help, kx --help
//       prints the usage.
//
// The installation defaults to "kexaro-demo". kx keeps its class registrations in a store of its
// own in the user's private temporary folder (unless KX_CLASS_STORE names one), so running kx
// changes neither the user's store nor the installation folder. Failures print the error number
// and its text and end with exit code 1; a save the rights layer put back ends with 3; wrong usage
// (and a value or column that cannot be used) with 2.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/kx/CommandLineValue.h"
#include "apps/kx/DemoInstallation.h"
#include "apps/kx/PictureDialogs.h"
#include "apps/kx/QueryOutput.h"
#include "apps/kx/WholeSystemDemo.h"
#include "connector/util/FixedSettings.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/AutomationError.h"
#include "platform/os/TempFolder.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"

namespace {

using namespace kx::automation;

constexpr const char* kUsage =
    "usage: kx demo [--replace] [folder]\n"
    "       kx query [--installation DIR] --user NAME [--password P] [--format table|csv|json] \"SELECT "
    "...\"\n"
    "       kx save [--installation DIR] --user NAME [--password P] TABLE KEY COLUMN=VALUE\n"
    "       kx pictures [--installation DIR] --user NAME [--password P] RECORD [DIALOG [N]]\n"
    "       kx help\n"
    "\n"
    "The installation defaults to kexaro-demo. kx save reads numbers with a decimal point (1234.5),\n"
    "dates as 2026-12-15 or 2026-12-15 09:30, Booleans as true or false; an empty value is Null.\n"
    "It does not change key columns (DSN), and it lists the other columns the save's rules set.\n"
    "kx pictures lists a property record's pictures (RECORD: its DSN or code, OBJ1) or opens one of\n"
    "its picture dialogs on the terminal: add, add-online, add-document, save-as N, rename N, options N.\n";
constexpr int kUsageError = 2, kPutBack = 3;

// The number of a query the rights layer refused (vbObjectError + 514).
constexpr int32_t kQueryRefused = static_cast<int32_t>(0x80040202u);
// The provider's "Multiple-step operation generated errors": a value its column cannot hold.
constexpr int32_t kValueDoesNotFit = static_cast<int32_t>(0x80040E21u);

struct UsageError {
    std::string text;
    bool withUsage = true;
};

std::string absoluteFolder(const std::string& folder) {
    return std::filesystem::absolute(folder).lexically_normal().string();
}

// Makes the connector's classes creatable. Unless the caller chose a registration store, kx keeps
// its own in the user's private temporary folder: neither the user's store nor the installation
// folder changes.
void registerConnector() {
    if (!std::getenv("KX_CLASS_STORE")) setClassStorePath(kx::os::tempFolder() + "kx-classes");
    registerServer(std::string(KX_LIB_DIR) + "/libkxconnector.so");
}

std::string fieldText(Dispatch& fields, const Variant& index) {
    const Variant v = Dispatch(fields.item(index)).get("Value");
    return v.isNull() ? std::string() : v.toString();
}

// The text filled with blanks to `width` characters (not bytes: names carry umlauts).
std::string padded(const std::string& s, int64_t width) {
    const int64_t n = kx::text::len(s);
    return n >= width ? s : s + std::string(static_cast<size_t>(width - n), ' ');
}

// Reads the addresses through cDBUtil and cDAL and prints them; the number of rows.
int printAddresses(const std::string& folder) {
    const std::string loginFile = folder + "\\sql\\sql.ini";
    Dispatch dbUtil = createObject("KXConnector.cDBUtil");
    const std::string connect =
        dbUtil.call("GetConnectString", {Variant(loginFile), Variant(kx::connector::loginFileKey())})
            .toString();

    Dispatch dal = createObject("KXConnector.cDAL");
    dal.call("Init", {Variant(loginFile)});
    Dispatch rs =
        dal.call("GetRecordset", {Variant(connect), Variant("SELECT KENNUNG, FIRMA, NAME, Ort FROM AD "
                                                            "WHERE fArchiv = 0 ORDER BY KENNUNG")});
    std::printf("Addresses (%d):\n", rs.get("RecordCount").toLong());
    int rows = 0;
    for (; !rs.get("EOF").toBool(); rs.call("MoveNext")) {
        Dispatch fields = rs.get("Fields");
        std::printf("  %s | %s | %s | %s\n", fieldText(fields, Variant("KENNUNG")).c_str(),
                    padded(fieldText(fields, Variant("FIRMA")), 24).c_str(),
                    padded(fieldText(fields, Variant("NAME")), 20).c_str(),
                    fieldText(fields, Variant("Ort")).c_str());
        ++rows;
    }
    return rows;
}

// Whether the folder holds an installation (its login file or its database).
bool holdsInstallation(const std::string& folder) {
    std::error_code ec;
    return std::filesystem::exists(folder + "/sql/sql.ini", ec) || std::filesystem::exists(folder + "/db/kexaro.db", ec);
}

int demo(int argc, char** argv) {
    bool replace = false;
    std::vector<std::string> folders;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--replace")
            replace = true;
        else if (a.rfind("--", 0) == 0)
            throw UsageError{"kx: unknown option " + a};
        else
            folders.push_back(a);
    }
    if (folders.size() > 1) throw UsageError{"kx: demo takes one folder"};
    const std::string folder = absoluteFolder(folders.empty() ? "kexaro-demo" : folders[0]);
    if (holdsInstallation(folder) && !replace) {
        std::fprintf(stderr,
                     "kx: %s already holds an installation; nothing was changed.\n"
                     "    kx demo --replace '%s' makes it anew, and every change made in it since is lost.\n",
                     folder.c_str(), folder.c_str());
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "kx: cannot create the folder %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    registerConnector();
    if (replace && holdsInstallation(folder)) std::printf("Replacing the installation in %s\n", folder.c_str());
    kx::apps::createDemoInstallation(folder, KX_SCHEMA_DIR);
    std::printf("Demo installation: %s\n", folder.c_str());
    if (printAddresses(folder) == 0) return 1;
    return kx::apps::showWholeSystem(folder);
}

// The options of query and save, and what is left of the arguments.
struct Session {
    std::string installation = "kexaro-demo";
    std::string user;
    std::string password;
    kx::apps::OutputFormat format = kx::apps::OutputFormat::Table;
    std::vector<std::string> rest;
};

Session parseSession(int argc, char** argv, bool withFormat) {
    Session s;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError{"kx: " + a + " needs a value"};
            return argv[++i];
        };
        if (a == "--installation") {
            s.installation = value();
        } else if (a == "--user") {
            s.user = value();
        } else if (a == "--password") {
            s.password = value();
        } else if (a == "--format" && withFormat) {
            const std::string name = value();
            const auto format = kx::apps::outputFormatNamed(name);
            if (!format) throw UsageError{"kx: --format is table, csv or json, not " + name};
            s.format = *format;
        } else if (a.rfind("--", 0) == 0) {
            throw UsageError{"kx: unknown option " + a};
        } else {
            s.rest.push_back(a);
        }
    }
    if (s.user.empty()) throw UsageError{"kx: --user is missing"};
    return s;
}

// Logs on to the installation through the session class, as client programs do.
Dispatch logon(const Session& s) {
    const std::string folder = absoluteFolder(s.installation);
    if (!std::filesystem::is_regular_file(folder + "/sql/sql.ini"))
        throw AutomationError(53, "kx", "No installation in " + folder + " (sql/sql.ini is missing)");
    registerConnector();
    Dispatch app = createObject("KXConnector.Application");
    app.call("Logon", {Variant(folder), Variant(s.user), Variant(s.password)});
    return app;
}

int query(int argc, char** argv) {
    const Session s = parseSession(argc, argv, true);
    if (s.rest.size() != 1) throw UsageError{"kx: query needs exactly one SELECT text"};
    if (kx::text::trim(s.rest[0]).empty()) throw UsageError{"kx: the query is empty"};
    Dispatch app = logon(s);
    Dispatch rs = app.call("GetRecordset", {Variant(s.rest[0])});
    kx::apps::printRows(rs, s.format);
    return 0;
}

// A table name as the rights layer knows them: letters (umlauts too), digits and "_".
bool plainName(const std::string& name) {
    if (name.empty()) return false;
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

// Every column's value as text, Null as NULL, in column order.
std::vector<std::pair<std::string, std::string>> rowValues(Dispatch& rs) {
    Dispatch fields = rs.get("Fields");
    std::vector<std::pair<std::string, std::string>> out;
    const int32_t n = fields.get("Count").toLong();
    for (int32_t i = 0; i < n; ++i) {
        Dispatch f = fields.item(Variant(i));
        const Variant v = f.get("Value");
        out.emplace_back(f.get("Name").toString(), v.isNull() ? "NULL" : kx::apps::wholeText(v));
    }
    return out;
}

int save(int argc, char** argv) {
    const Session s = parseSession(argc, argv, false);
    if (s.rest.size() != 3) throw UsageError{"kx: save needs TABLE KEY COLUMN=VALUE"};
    const std::string& table = s.rest[0];
    const std::string& key = s.rest[1];
    const size_t eq = s.rest[2].find('=');
    if (!plainName(table)) throw UsageError{"kx: not a table name: " + table};
    if (eq == std::string::npos || eq == 0) throw UsageError{"kx: the change must read COLUMN=VALUE"};
    const std::string column = s.rest[2].substr(0, eq);
    const std::string typed = s.rest[2].substr(eq + 1);

    Dispatch app = logon(s);
    std::string literal = "'";
    for (char c : key) literal += c == '\'' ? std::string("''") : std::string(1, c);
    literal += "'";
    Dispatch rs = app.call("GetRecordset", {Variant("SELECT * FROM " + table + " WHERE DSN = " + literal)});
    const std::optional<Dispatch> found = columnOf(rs, column);
    if (!found) throw UsageError{"kx: " + table + " has no column " + column + ". Nothing was saved.", false};
    Dispatch field = *found;
    const std::string name = field.get("Name").toString();
    // A row is found again by its key: a changed key would save a different row, or none.
    if (isKeyColumn(field))
        throw UsageError{"kx: " + name + " is a key column of " + table +
                             ", which kx save does not change. Nothing was saved.",
                         false};
    if (rs.get("EOF").toBool()) {
        std::fprintf(stderr, "kx: %s has no row %s that %s may read\n", table.c_str(), key.c_str(), s.user.c_str());
        return 1;
    }
    Variant value;
    try {
        value = kx::apps::valueForColumn(name, field.get("Type").toLong(), typed,
                                         field.get("DefinedSize").toLong());
    } catch (const kx::apps::ValueError& e) {
        throw UsageError{e.what(), false};
    }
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
        throw UsageError{
            "kx: " + name + " cannot take '" + typed + "': " + e.description() + ". Nothing was saved.",
            false};
    }
    try {
        app.call("UpdateRecordSet", {rs.variant()});
    } catch (const AutomationError& e) {
        // The provider's refusal of a value that does not fit (too long, out of range).
        if (e.number() != kValueDoesNotFit) throw;
        throw UsageError{
            "kx: " + name + " cannot take '" + typed + "': " + e.description() + ". Nothing was saved.",
            false};
    }

    const auto after = rowValues(rs);
    const Variant stored = field.get("Value");
    const std::string shown = stored.isNull() ? "NULL" : kx::apps::wholeText(stored);
    size_t at = 0;
    while (at < after.size() && kx::text::upper(after[at].first) != kx::text::upper(name)) ++at;
    const bool same = at < after.size() && at < before.size() && after[at] == before[at];
    if (same && after == before && !mayChange.value_or(false)) {
        // Put back by the rights layer: the row holds its stored values again, stamps included.
        std::printf("%s %s: %s = %s (not saved: %s may not change this row)\n", table.c_str(), key.c_str(),
                    name.c_str(), shown.c_str(), s.user.c_str());
        return kPutBack;
    }
    std::printf("%s %s: %s = %s (%s)\n", table.c_str(), key.c_str(), name.c_str(), shown.c_str(),
                same ? "nothing changed: the stored value is the same" : "saved");
    // The save's own rules may change other columns too (stamps, a Null number saved as 0, an empty
    // text or zero date saved as Null): say which.
    for (size_t i = 0; i < after.size() && i < before.size(); ++i) {
        if (i == at || after[i] == before[i]) continue;
        std::printf("  also changed by the save: %s = %s (was %s)\n", after[i].first.c_str(),
                    after[i].second.c_str(), before[i].second.c_str());
    }
    return 0;
}

// What the rights layer accepts, for a user whose query it refused.
constexpr const char* kAcceptedQueries =
    "kx: the rights layer accepts one SELECT on one known table (SELECT KENNUNG, FIRMA FROM AD WHERE Ort = 'Berlin'),\n"
    "    a detail table joined to its master, its ACL among the columns, as\n"
    "    SELECT OBJ.KENNUNG, OBJDET.VON_NUM, OBJDET.ACL FROM OBJ INNER JOIN OBJDET ON OBJ.dsn = OBJDET.OBJ_dsn,\n"
    "    and the archive as SELECT * FROM ARCHIV [WHERE ...] (schema/README.md).\n";

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc >= 2 ? argv[1] : "";
    try {
        if (command == "help" || command == "--help" || command == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
        if (command == "demo") return demo(argc, argv);
        if (command == "query") return query(argc, argv);
        if (command == "save") return save(argc, argv);
        if (command == "pictures") {
            const Session s = parseSession(argc, argv, false);
            if (s.rest.empty()) throw UsageError{"kx: pictures needs the property record (its DSN or code)"};
            kx::apps::PictureDialogRequest request{absoluteFolder(s.installation), s.rest[0], {}, {}};
            try {
                kx::apps::parsePictureDialog(request,
                                             std::vector<std::string>(s.rest.begin() + 1, s.rest.end()));
                Dispatch app = logon(s);
                return kx::apps::runPictureDialog(app, request, stdout);
            } catch (const kx::apps::PictureRequestError& e) {
                throw UsageError{e.text, false};
            }
        }
        throw UsageError{command.empty() ? "kx: which command?" : "kx: unknown command " + command};
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s\n%s", e.text.c_str(), e.withUsage ? kUsage : "");
        return kUsageError;
    } catch (const AutomationError& e) {
        std::fprintf(stderr, "kx: error %d (0x%s): %s\n", e.number(), Hex(Variant(e.number())).toString().c_str(),
                     e.description().c_str());
        if (e.number() == kQueryRefused && command == "query") std::fprintf(stderr, "%s", kAcceptedQueries);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kx: %s\n", e.what());
    }
    return 1;
}
