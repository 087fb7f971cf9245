// kx: the command-line client.
//
//   kx demo [folder]
//       creates a complete demo installation in `folder` (default "kexaro-demo" in the current
//       folder) and reads its addresses the way client programs do: the connector's classes by
//       ProgID, the connection string from the login file, a disconnected recordset; then shows
//       the whole system at work on it: two users' views of one query and a script through the
//       developer object (WholeSystemDemo.h).
//   kx query [--installation DIR] --user NAME [--password P] "SELECT ..."
//       logs on to the installation through "KXConnector.Application" and prints the rows of the
//       query that the user may read, as a table.
//   kx save [--installation DIR] --user NAME [--password P] TABLE KEY COLUMN=VALUE
//       logs on, reads the row with that key (DSN) as the user may read it, changes one column and
//       saves it through the session's rights layer; a row the user may not change stays as it
//       is, and kx says so.
//
// The installation defaults to "kexaro-demo". Failures print the error number and its text and
// end with exit code 1; a save the rights layer put back ends with 3; wrong usage with 2.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apps/kx/DemoInstallation.h"
#include "apps/kx/WholeSystemDemo.h"
#include "connector/util/FixedSettings.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dispatch.h"
#include "platform/text/Strings.h"

namespace {

using namespace kx::automation;

constexpr const char* kUsage =
    "usage: kx demo [folder]\n"
    "       kx query [--installation DIR] --user NAME [--password P] \"SELECT ...\"\n"
    "       kx save [--installation DIR] --user NAME [--password P] TABLE KEY COLUMN=VALUE\n";
constexpr int kUsageError = 2, kPutBack = 3;
constexpr int64_t kMaxColumnWidth = 40;

struct UsageError {
    std::string text;
};

std::string absoluteFolder(const std::string& folder) {
    return std::filesystem::absolute(folder).lexically_normal().string();
}

// Makes the connector's classes creatable. Unless the caller chose a registration store, the
// installation keeps its own, so running kx leaves the user's store alone.
void registerConnector(const std::string& folder) {
    if (!std::getenv("KX_CLASS_STORE")) setClassStorePath(folder + "/classes");
    registerServer(std::string(KX_LIB_DIR) + "/libkxconnector.so");
}

// The text filled with blanks to `width` characters (not bytes: names carry umlauts).
std::string padded(const std::string& s, int64_t width) {
    const int64_t n = kx::text::len(s);
    return n >= width ? s : s + std::string(static_cast<size_t>(width - n), ' ');
}

// A value as one line of a table cell: Null as "", line breaks and tabs as blanks, long texts cut.
std::string cell(const Variant& v) {
    std::string s = v.isNull() || v.isEmpty() ? std::string() : v.toString();
    for (char& c : s)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    return kx::text::len(s) > kMaxColumnWidth ? kx::text::left(s, kMaxColumnWidth - 3) + "..." : s;
}

std::string fieldText(Dispatch& fields, const Variant& index) {
    const Variant v = Dispatch(fields.item(index)).get("Value");
    return v.isNull() ? std::string() : v.toString();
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

int demo(const std::string& requestedFolder) {
    const std::string folder = absoluteFolder(requestedFolder);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "kx: cannot create the folder %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    registerConnector(folder);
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
    std::vector<std::string> rest;
};

Session parseSession(int argc, char** argv) {
    Session s;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError{"kx: " + a + " needs a value"};
            return argv[++i];
        };
        if (a == "--installation")
            s.installation = value();
        else if (a == "--user")
            s.user = value();
        else if (a == "--password")
            s.password = value();
        else if (a.rfind("--", 0) == 0)
            throw UsageError{"kx: unknown option " + a};
        else
            s.rest.push_back(a);
    }
    if (s.user.empty()) throw UsageError{"kx: --user is missing"};
    return s;
}

// Logs on to the installation through the session class, as client programs do.
Dispatch logon(const Session& s) {
    const std::string folder = absoluteFolder(s.installation);
    if (!std::filesystem::is_regular_file(folder + "/sql/sql.ini"))
        throw AutomationError(53, "kx", "No installation in " + folder + " (sql/sql.ini is missing)");
    registerConnector(folder);
    Dispatch app = createObject("KXConnector.Application");
    app.call("Logon", {Variant(folder), Variant(s.user), Variant(s.password)});
    return app;
}

void printTable(Dispatch& rs) {
    Dispatch fields = rs.get("Fields");
    const int32_t columns = fields.get("Count").toLong();
    std::vector<std::string> names;
    std::vector<int64_t> widths;
    for (int32_t c = 0; c < columns; ++c) {
        names.push_back(Dispatch(fields.item(Variant(c))).get("Name").toString());
        widths.push_back(kx::text::len(names.back()));
    }
    std::vector<std::vector<std::string>> rows;
    for (; !rs.get("EOF").toBool(); rs.call("MoveNext")) {
        std::vector<std::string> row;
        for (int32_t c = 0; c < columns; ++c) {
            row.push_back(cell(Dispatch(fields.item(Variant(c))).get("Value")));
            widths[c] = std::max(widths[c], kx::text::len(row.back()));
        }
        rows.push_back(std::move(row));
    }
    auto line = [&](const std::vector<std::string>& values) {
        std::string out;
        for (int32_t c = 0; c < columns; ++c)
            out += (c ? " | " : "") + (c + 1 < columns ? padded(values[c], widths[c]) : values[c]);
        std::printf("%s\n", out.c_str());
    };
    line(names);
    std::string rule;
    for (int32_t c = 0; c < columns; ++c) rule += (c ? "-+-" : "") + std::string(static_cast<size_t>(widths[c]), '-');
    std::printf("%s\n", rule.c_str());
    for (const auto& r : rows) line(r);
    std::printf("(%zu %s)\n", rows.size(), rows.size() == 1 ? "row" : "rows");
}

int query(int argc, char** argv) {
    const Session s = parseSession(argc, argv);
    if (s.rest.size() != 1) throw UsageError{"kx: query needs exactly one SELECT text"};
    Dispatch app = logon(s);
    Dispatch rs = app.call("GetRecordset", {Variant(s.rest[0])});
    printTable(rs);
    return 0;
}

// A table name as the rights layer knows them: letters (umlauts too), digits and "_".
bool plainName(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!(c >= 0x80 || c == '_' || std::isalnum(c))) return false;
    return true;
}

int save(int argc, char** argv) {
    const Session s = parseSession(argc, argv);
    if (s.rest.size() != 3) throw UsageError{"kx: save needs TABLE KEY COLUMN=VALUE"};
    const std::string& table = s.rest[0];
    const std::string& key = s.rest[1];
    const size_t eq = s.rest[2].find('=');
    if (!plainName(table)) throw UsageError{"kx: not a table name: " + table};
    if (eq == std::string::npos || eq == 0) throw UsageError{"kx: the change must read COLUMN=VALUE"};
    const std::string column = s.rest[2].substr(0, eq);
    const std::string value = s.rest[2].substr(eq + 1);

    Dispatch app = logon(s);
    std::string literal = "'";
    for (char c : key) literal += c == '\'' ? std::string("''") : std::string(1, c);
    literal += "'";
    Dispatch rs = app.call("GetRecordset", {Variant("SELECT * FROM " + table + " WHERE DSN = " + literal)});
    if (rs.get("EOF").toBool()) {
        std::fprintf(stderr, "kx: %s has no row %s that %s may read\n", table.c_str(), key.c_str(), s.user.c_str());
        return 1;
    }
    Dispatch field = Dispatch(rs.get("Fields")).item(Variant(column));
    const std::string before = cell(field.get("Value"));
    field.let("Value", Variant(value));
    app.call("UpdateRecordSet", {rs.variant()});

    // A row the rights layer puts back holds its stored value again; a saved one holds what was
    // written (the new value, as the save's own rules left it).
    const std::string after = cell(field.get("Value"));
    if (after != before || cell(Variant(value)) == before) {
        std::printf("%s %s: %s = %s (saved)\n", table.c_str(), key.c_str(), column.c_str(), after.c_str());
        return 0;
    }
    std::printf("%s %s: %s = %s (not saved: %s may not change this row)\n", table.c_str(), key.c_str(),
                column.c_str(), after.c_str(), s.user.c_str());
    return kPutBack;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc >= 2 ? argv[1] : "";
    try {
        if (command == "demo" && argc <= 3) return demo(argc == 3 ? argv[2] : "kexaro-demo");
        if (command == "query") return query(argc, argv);
        if (command == "save") return save(argc, argv);
        std::fprintf(stderr, "%s", kUsage);
        return kUsageError;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s\n%s", e.text.c_str(), kUsage);
        return kUsageError;
    } catch (const AutomationError& e) {
        std::fprintf(stderr, "kx: error %d (0x%s): %s\n", e.number(), Hex(Variant(e.number())).toString().c_str(),
                     e.description().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kx: %s\n", e.what());
    }
    return 1;
}
