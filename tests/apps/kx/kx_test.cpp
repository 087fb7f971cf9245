// The command-line client as a person types it: a demo installation, queries and saves under the
// demo users' rights, and clear failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "support/CrmDatabase.h"

extern char** environ;

namespace {

struct Outcome {
    int code = -1;
    std::string out;  // stdout and stderr
};

std::string quoted(const std::string& a) {
    std::string q = "'";
    for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs kx with stdin from /dev/null (it never waits for a password), `environment` put before the
// command ("KX_PASSWORD=x") and `output` as its redirections (by default stdout and stderr both
// captured).
Outcome kxWith(const std::string& environment, const std::vector<std::string>& args,
               const std::string& output = "2>&1") {
    std::string command = environment + " " + quoted(std::string(KX_BIN_DIR) + "/kx");
    for (const auto& a : args) command += " " + quoted(a);
    command += " </dev/null " + output;
    Outcome r;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

Outcome kx(const std::vector<std::string>& args) {
    return kxWith("", args);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string kAkt5 = "{DE000000-0006-4000-8000-000000000005}";

class KxClient : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("kx-client-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        folder_ = (dir_ / "demo").string();
        demo_ = kx({"demo", folder_});
        ASSERT_EQ(demo_.code, 0) << demo_.out;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // After a save given up on a lock: the activity's subject is as it was, and the same save,
    // once the lock is gone, is made.
    void expectUnsavedThenSaved(const std::vector<std::string>& save) {
        const Outcome subject = kx({"query", "--installation", folder_, "--user", "MUELLER", "--password", "mueller",
                                    "--format", "csv", "SELECT Subject FROM AKT WHERE DSN = '" + kAkt5 + "'"});
        EXPECT_EQ(subject.out, "Subject\r\nExposé an Schulz\r\n");
        const Outcome unlocked = kx(save);
        EXPECT_EQ(unlocked.code, 0) << unlocked.out;
        EXPECT_NE(unlocked.out.find("Subject = gesperrt (saved)"), std::string::npos) << unlocked.out;
    }
    std::filesystem::path dir_;
    std::string folder_;
    Outcome demo_;
};

TEST_F(KxClient, DemoShowsTwoUsersAndAScriptThroughTheDeveloperObject) {
    // The same query, two users: SCHMIDT's private activity is SCHMIDT's only.
    EXPECT_NE(demo_.out.find("MUELLER sees 3 activities"), std::string::npos) << demo_.out;
    EXPECT_NE(demo_.out.find("SCHMIDT sees 4 activities"), std::string::npos) << demo_.out;
    for (const char* step : {"address created:", "property object created:", "of type 'Termin Besichtigung'",
                             "document attached:        Besichtigung.txt", "changed and checked in",
                             "type      Termin Besichtigung", "checked out: no", "| Interessent: Familie Berg"})
        EXPECT_NE(demo_.out.find(step), std::string::npos) << step << "\n" << demo_.out;
}

TEST_F(KxClient, QueryShowsTheRowsTheUserMayRead) {
    const Outcome meier = kx({"query", "--installation", folder_, "--user", "MEIER", "--password", "meier",
                          "SELECT KENNUNG, FIRMA FROM AD ORDER BY KENNUNG"});
    EXPECT_EQ(meier.code, 0) << meier.out;
    EXPECT_NE(meier.out.find("KENNUNG    | FIRMA"), std::string::npos) << meier.out;
    EXPECT_NE(meier.out.find("(3 rows)"), std::string::npos) << meier.out;
    const Outcome admin = kx({"query", "--installation", folder_, "--user", "KXADMIN", "--password", "kxadmin",
                          "SELECT KENNUNG FROM AD"});
    EXPECT_EQ(admin.code, 0) << admin.out;
    EXPECT_NE(admin.out.find("(2 rows)"), std::string::npos) << admin.out;  // AD 1 and AD 2
    // The detail-table form of schema/README.md: the value only MUELLER may read is masked for MEIER.
    const std::string details =
        "SELECT OBJ.KENNUNG, OBJDET.VON_NUM, OBJDET.ACL FROM OBJ INNER JOIN OBJDET ON OBJ.dsn = OBJDET.OBJ_dsn "
        "ORDER BY OBJDET.DSN";
    const Outcome masked = kx({"query", "--installation", folder_, "--user", "MEIER", "--password", "meier", "--format",
                               "csv", details});
    EXPECT_EQ(masked.code, 0) << masked.out;
    EXPECT_NE(masked.out.find("OBJ      1,0,U{DE000000-0002-4000-8000-000000000002}X\r\n"), std::string::npos)
        << masked.out;
    const Outcome owner = kx({"query", "--installation", folder_, "--user", "MUELLER", "--password", "mueller",
                              "--format", "csv", details});
    EXPECT_EQ(owner.code, 0) << owner.out;
    EXPECT_EQ(owner.out.find("OBJ      1,0,U{"), std::string::npos) << owner.out;
}

TEST_F(KxClient, SaveGoesThroughTheRightsLayer) {
    const Outcome reader = kx({"save", "--installation", folder_, "--user", "MEIER", "--password", "meier", "AKT", kAkt5,
                           "Subject=von Meier"});
    EXPECT_EQ(reader.code, 3) << reader.out;
    EXPECT_NE(reader.out.find("not saved"), std::string::npos) << reader.out;
    const Outcome owner = kx({"save", "--installation", folder_, "--user", "MUELLER", "--password", "mueller", "AKT",
                          kAkt5, "Subject=von Mueller"});
    EXPECT_EQ(owner.code, 0) << owner.out;
    EXPECT_NE(owner.out.find("Subject = von Mueller (saved)"), std::string::npos) << owner.out;
    const Outcome check = kx({"query", "--installation", folder_, "--user", "MEIER", "--password", "meier",
                          "SELECT Subject FROM AKT WHERE DSN = '" + kAkt5 + "'"});
    EXPECT_EQ(check.code, 0) << check.out;
    EXPECT_NE(check.out.find("von Mueller"), std::string::npos) << check.out;
}

TEST_F(KxClient, FailuresSayWhatAndExitNonZero) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {{"query", "--installation", folder_, "--user", "MEIER", "--password", "falsch", "SELECT DSN FROM AD"}, 1,
         "error 601"},
        {{"query", "--installation", folder_, "--user", "MEIER", "--password", "meier", "DELETE FROM AD"}, 1,
         "error -2147220990"},
        // A refusal of the rights layer keeps its number and text and says what the layer accepts.
        {{"query", "--installation", folder_, "--user", "MEIER", "--password", "meier", "SELECT * FROM NIX"}, 1,
         "the rights layer accepts one SELECT on one known table"},
        {{"query", "--installation", folder_, "--user", "MEIER", "--password", "meier", " "}, 2, "the query is empty"},
        {{"query", "--installation", folder_, "--user", "MEIER", "--format", "xml", "SELECT DSN FROM AD"}, 2,
         "--format: table, csv or json, not xml"},
        {{"query", "--installation", folder_, "--user", "MEIER", "--timeout=-1", "SELECT DSN FROM AD"}, 2,
         "--timeout"},
        {{"save", "--installation", folder_, "--user", "MEIER", "--timeout=-1", "AKT", kAkt5, "Betrag=1"}, 2,
         "--timeout"},
        {{"save", "--installation", folder_, "--user", "MEIER", "--timeout", "bald", "AKT", kAkt5, "Betrag=1"}, 2,
         "--timeout"},
        {{"query", "--installation", folder_, "--user", "MEIER", "--password", "meier", "SELECT DSN FROM AD WHERE \xff"},
         2, "the query is not UTF-8 text"},
        // A row that is not there fails with a number like every other failure.
        {{"save", "--installation", folder_, "--user", "MUELLER", "--password", "mueller", "AKT",
          "{DE000000-0006-4000-8000-0000000000FF}", "Subject=x"},
         1, "kx: error 3021 (0xBCD): AKT has no row {DE000000-0006-4000-8000-0000000000FF} that MUELLER may read"},
        {{"query", "--installation", (dir_ / "none").string(), "--user", "MEIER", "SELECT DSN FROM AD"}, 1,
         "No installation"},
        {{"query", "--user"}, 2, "--user"},
        {{"save", "--installation", folder_, "--user", "MEIER", "AKT", kAkt5}, 2, "kx help shows the usage"},
        {{"demo", "/proc/kx-cannot-be-here"}, 1, "cannot create the folder"},
        {{"frobnicate"}, 2, "frobnicate"},
        {{}, 2, "which command?"},
        {{"help", "frobnicate"}, 2, "there is no command frobnicate"},
    };
    for (const Case& c : cases) {
        const Outcome r = kx(c.args);
        EXPECT_EQ(r.code, c.code) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
}

TEST_F(KxClient, HelpVersionAndTheFormsOfOptions) {
    for (const char* asked : {"help", "--help", "-h"}) {
        const Outcome r = kx({asked});
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(r.out.rfind("kx: the command-line client", 0), 0u) << r.out;
        for (const char* command : {"demo", "query", "save", "help"}) EXPECT_NE(r.out.find(command), std::string::npos);
    }
    // Each command's help, asked either way, the same; the password's sources are named.
    for (const char* command : {"demo", "query", "save"}) {
        const Outcome asHelp = kx({"help", command});
        const Outcome asOption = kx({command, "--help"});
        EXPECT_EQ(asHelp.code, 0) << asHelp.out;
        EXPECT_EQ(asOption.code, 0) << asOption.out;
        EXPECT_EQ(asHelp.out, asOption.out);
        EXPECT_NE(asHelp.out.find(std::string("Usage: kx ") + command), std::string::npos) << asHelp.out;
    }
    const std::string queryHelp = kx({"query", "--help"}).out;
    for (const char* says : {"--timeout", "--format", "KX_PASSWORD", "without echo", "(ps)"})
        EXPECT_NE(queryHelp.find(says), std::string::npos) << says << "\n" << queryHelp;
    const std::string saveHelp = kx({"save", "--help"}).out;
    for (const char* says : {"--timeout SECONDS:INT in [0 - 1000000]=30", "holds the database locked"})
        EXPECT_NE(saveHelp.find(says), std::string::npos) << says << "\n" << saveHelp;
    // One version for the client and the libraries: the developer object's, as the demo shows it.
    const Outcome version = kx({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "kx 1.0.18\n");
    EXPECT_NE(demo_.out.find("KXDeveloper 1.0.18, bound to"), std::string::npos) << demo_.out;

    // --opt=value as well as --opt value; the password from the environment.
    const Outcome joined = kxWith("KX_PASSWORD=meier", {"query", "--installation=" + folder_, "--user=MEIER", "--format=csv",
                                                        "SELECT KENNUNG FROM AD ORDER BY KENNUNG"});
    EXPECT_EQ(joined.code, 0) << joined.out;
    EXPECT_EQ(joined.out, "KENNUNG\r\nAD       1\r\nAD       2\r\nAD       5\r\n");
    // The list of exit codes names each use of 3.
    const std::string help = kx({"help"}).out;
    for (const char* says : {"3 a save the rights\nlayer put back, or a picture dialog that changed nothing",
                             "only its report is lost"})
        EXPECT_NE(help.find(says), std::string::npos) << says << "\n" << help;
}

TEST_F(KxClient, QueryPrintsEveryColumnTypeInEachFormat) {
    auto as = [&](const std::string& format, const std::string& sql) {
        return kx({"query", "--installation", folder_, "--user", "MUELLER", "--password", "mueller", "--format", format,
                   sql});
    };
    // Every column of a record table, the row version in hex among them; Null is not an empty text.
    const Outcome all = kx({"query", "--installation", folder_, "--user", "MUELLER", "--password", "mueller",
                            "SELECT * FROM AKT WHERE DSN = '" + kAkt5 + "'"});
    ASSERT_EQ(all.code, 0) << all.out;
    EXPECT_NE(all.out.find("| 0x"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("| NULL"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("(1 row)"), std::string::npos) << all.out;

    // A text with a tab, a line break, a quote and a comma; a number, a date and a Boolean typed as
    // the command line reads them.
    for (const char* change : {"Notiz=Zeile 1\nZeile\t2, \"zitiert\"", "Betrag=1234.5", "Datum=2026-12-15 09:30",
                               "Erledigt=true"}) {
        const Outcome r = kx({"save", "--installation", folder_, "--user", "MUELLER", "--password", "mueller", "AKT",
                              kAkt5, change});
        ASSERT_EQ(r.code, 0) << change << "\n" << r.out;
    }
    const std::string sql =
        "SELECT Notiz, Betrag, Datum, Erledigt, '' AS Leer, Stichwort1, KENNUNG FROM AKT WHERE DSN = '" + kAkt5 + "'";
    const Outcome csv = as("csv", sql);
    EXPECT_EQ(csv.code, 0) << csv.out;
    EXPECT_EQ(csv.out,
              "Notiz,Betrag,Datum,Erledigt,Leer,Stichwort1,KENNUNG\r\n"
              "\"Zeile 1\nZeile\t2, \"\"zitiert\"\"\",1234.5,2026-12-15T09:30:00,true,\"\",,AKT      5\r\n");
    const Outcome json = as("json", sql);
    EXPECT_EQ(json.code, 0) << json.out;
    EXPECT_EQ(json.out,
              "[\n  {\"Notiz\": \"Zeile 1\\nZeile\\t2, \\\"zitiert\\\"\", \"Betrag\": 1234.5, "
              "\"Datum\": \"2026-12-15T09:30:00\", \"Erledigt\": true, \"Leer\": \"\", \"Stichwort1\": null, "
              "\"KENNUNG\": \"AKT      5\"}\n]\n");
    // The table form keeps the regional settings (German by default) and one line per row.
    const Outcome table = as("table", sql);
    EXPECT_EQ(table.code, 0) << table.out;
    EXPECT_NE(table.out.find("Zeile 1 Zeile 2, \"zitiert\" | 1234,5 | 15.12.2026 09:30:00 | Wahr"), std::string::npos)
        << table.out;
    EXPECT_EQ(as("json", "SELECT DSN FROM AKT WHERE 1=2").out, "[]\n");
}

TEST_F(KxClient, TheTableCutsLongTextsWhereCsvAndJsonKeepThem) {
    // 64 characters, umlauts among them: the table shows 37 of them and "..." (40 characters).
    const std::string subject = "Rückruf wegen der Übergabe des Exposés an Familie Müller in Köln";
    const Outcome saved = kx({"save", "--installation", folder_, "--user", "MUELLER", "--password", "mueller", "AKT",
                              kAkt5, "Subject=" + subject});
    ASSERT_EQ(saved.code, 0) << saved.out;
    auto as = [&](const std::string& format) {
        return kx({"query", "--installation", folder_, "--user", "MUELLER", "--password", "mueller", "--format", format,
                   "SELECT Subject FROM AKT WHERE DSN = '" + kAkt5 + "'"});
    };
    const Outcome table = as("table");
    EXPECT_EQ(table.code, 0) << table.out;
    EXPECT_NE(table.out.find("\nRückruf wegen der Übergabe des Exposé...\n"), std::string::npos) << table.out;
    EXPECT_EQ(table.out.find(subject), std::string::npos) << table.out;
    const Outcome csv = as("csv");
    EXPECT_EQ(csv.code, 0) << csv.out;
    EXPECT_EQ(csv.out, "Subject\r\n" + subject + "\r\n");
    const Outcome json = as("json");
    EXPECT_EQ(json.code, 0) << json.out;
    EXPECT_EQ(json.out, "[\n  {\"Subject\": \"" + subject + "\"}\n]\n");
}

TEST_F(KxClient, SaveReadsValuesByTheColumnsType) {
    auto save = [&](const std::string& change) {
        return kx({"save", "--installation", folder_, "--user", "MUELLER", "--password", "mueller", "AKT", kAkt5, change});
    };
    struct Case {
        std::string change;
        std::string says;
    };
    // None of these is saved: each names the column and says what it takes, or why it cannot change.
    const Case refused[] = {
        {"PRIORITÄT=40000", "kx: PRIORITÄT holds whole numbers from -32768 to 32767; 40000 does not fit"},
        {"Stichwort1=" + std::string(51, 'x'),
         "kx: Stichwort1 holds at most 50 characters; the value has 51"},
        {"DSN={DE000000-0006-4000-8000-000000000099}", "kx: DSN is a key column of AKT"},
        {"Betrag=1234,5", "kx: Betrag takes a number written with a decimal point"},
        {"Betrag=1.234.5", "kx: Betrag takes a number"},
        {"PRIORITÄT=1.5", "kx: PRIORITÄT takes a whole number"},
        {"Datum=15.12.2026", "kx: Datum takes a date written as 2026-12-15"},
        {"Datum=2026-02-30", "kx: Datum takes a date"},
        {"Erledigt=ja", "kx: Erledigt takes true or false"},
        {"STAMP=0x00", "kx: STAMP is the row version of AKT, which the database sets on every save"},
        // Columns the save sets itself, refused by name instead of being put back unseen.
        {"NEU_BEN_DSN={DE000000-0002-4000-8000-000000000001}", "kx: NEU_BEN_DSN of AKT is set by the save itself (the owner"},
        {"ÄN_BEN_DSN={DE000000-0002-4000-8000-000000000001}", "kx: ÄN_BEN_DSN of AKT is set by the save itself"},
        {"touch=2026-12-15", "kx: TOUCH of AKT is set by the save itself (the time of the change)"},
        {"ANGELEGT=2026-12-15", "kx: ANGELEGT of AKT is set by the save itself"},
        // Text the database should not hold, and dates a datetime column cannot hold.
        {"Subject=Gr\xfc\xdf" "e", "kx: Subject takes text in UTF-8; the value holds bytes that are not UTF-8"},
        {"Subject=Bell\x07", "kx: Subject takes no control characters; the value holds U+0007 at character 5"},
        {"Subject=C1 \xc2\x85", "the value holds U+0085 at character 4"},
        {"Notiz=\x1b[2J", "the value holds U+001B at character 1"},
        {"Datum=1752-12-31", "kx: Datum holds dates from 1753-01-01 to 9999-12-31; 1752-12-31 is outside"},
        {"Datum=0001-01-01", "kx: Datum holds dates from 1753-01-01 to 9999-12-31; 0001-01-01 is outside"},
        {"Betrg=1", "kx: AKT has no column Betrg"},
    };
    for (const Case& c : refused) {
        const Outcome r = save(c.change);
        EXPECT_EQ(r.code, 2) << c.change << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.change << "\n" << r.out;
        EXPECT_NE(r.out.find("Nothing was saved."), std::string::npos) << r.out;
    }
    const Outcome untouched = kx({"query", "--installation", folder_, "--user", "MUELLER", "--password", "mueller",
                                  "--format", "csv",
                                  "SELECT Betrag, Datum, PRIORITÄT, Subject, NEU_BEN_DSN FROM AKT WHERE DSN = '" + kAkt5 + "'"});
    EXPECT_EQ(untouched.code, 0) << untouched.out;
    EXPECT_EQ(untouched.out,
              "Betrag,Datum,PRIORITÄT,Subject,NEU_BEN_DSN\r\n,2024-03-07T11:00:00,1,Exposé an Schulz,"
              "{DE000000-0002-4000-8000-000000000002}\r\n");

    const Outcome saved = save("Betrag=1234.5");
    EXPECT_EQ(saved.code, 0) << saved.out;
    // Characters are counted, not bytes: fifty with umlauts fit.
    const Outcome umlauts = save("Stichwort1=" + std::string(40, 'x') + "äöüÄÖÜßäöü");
    EXPECT_EQ(umlauts.code, 0) << umlauts.out;
    EXPECT_NE(saved.out.find("Betrag = 1234.5 (saved)"), std::string::npos) << saved.out;
    // Tabs and line breaks are text; the first date a datetime column holds is taken.
    EXPECT_EQ(save("Notiz=Zeile 1\r\n\tZeile 2").code, 0);
    EXPECT_NE(save("Datum=1753-01-01").out.find("Datum = 1753-01-01T00:00:00 (saved)"), std::string::npos);
    // An empty value is Null; the column is found whatever its case.
    const Outcome cleared = save("datum=");
    EXPECT_EQ(cleared.code, 0) << cleared.out;
    EXPECT_NE(cleared.out.find("Datum = NULL (saved)"), std::string::npos) << cleared.out;
}

TEST_F(KxClient, SaveSaysWhatItsRulesChangedAndWhenNothingChanged) {
    // The save's normalisation: a Null number is saved as 0, and kx says so.
    const Outcome subject = kx({"save", "--installation", folder_, "--user", "MUELLER", "--password",
                                "mueller", "AKT", kAkt5, "Subject=Rückruf"});
    EXPECT_EQ(subject.code, 0) << subject.out;
    EXPECT_NE(subject.out.find("Subject = Rückruf (saved)"), std::string::npos) << subject.out;
    EXPECT_NE(subject.out.find("also changed by the save: Betrag = 0 (was NULL)"), std::string::npos)
        << subject.out;

    // A code the save writes as it is stored: the column kept its value, and the report says the save ran.
    const Outcome same = kx({"save", "--installation", folder_, "--user", "MUELLER", "--password", "mueller",
                             "VERTRÄGE", "{DE000000-000A-4000-8000-000000000001}", "KENNUNG=VTR 1"});
    EXPECT_EQ(same.code, 0) << same.out;
    EXPECT_NE(same.out.find("KENNUNG = VTR      1 (saved; it already held this value)\n"
                            "  also changed by the save: TOUCH = "),
              std::string::npos)
        << same.out;
    EXPECT_EQ(same.out.find("nothing changed"), std::string::npos) << same.out;
    // The key cannot change, whoever asks.
    const Outcome key =
        kx({"save", "--installation", folder_, "--user", "KXADMIN", "--password", "kxadmin", "VERTRÄGE",
            "{DE000000-000A-4000-8000-000000000001}", "dsn={DE000000-000A-4000-8000-0000000000FF}"});
    EXPECT_EQ(key.code, 2) << key.out;
    EXPECT_NE(key.out.find(
                  "kx: DSN is a key column of VERTRÄGE, which kx save does not change. Nothing was saved."),
              std::string::npos)
        << key.out;
}

TEST_F(KxClient, RepeatedColumnNamesOfAJoinAreQualifiedByTheirTable) {
    const std::string join =
        "SELECT AD.KENNUNG, AKT.KENNUNG, AKT.Subject FROM AKT INNER JOIN AD ON AKT.AD_DSN = AD.DSN ORDER BY "
        "AKT.KENNUNG";
    auto run = [&](const char* format) {
        return kx({"query", "--installation", folder_, "--user", "MUELLER", "--password", "mueller",
                   "--format", format, join});
    };
    const Outcome json = run("json");
    ASSERT_EQ(json.code, 0) << json.out;
    const nlohmann::json rows = nlohmann::json::parse(json.out);
    ASSERT_TRUE(rows.is_array() && !rows.empty()) << json.out;
    EXPECT_EQ(rows[0].value("AD.KENNUNG", ""), "AD       1") << json.out;  // every column kept, none lost
    EXPECT_EQ(rows[0].value("AKT.KENNUNG", ""), "AKT      1") << json.out;
    for (const auto& row : rows) EXPECT_EQ(row.size(), 3u) << row.dump();
    const std::string csv = run("csv").out;
    EXPECT_EQ(csv.substr(0, csv.find('\r')), "AD.KENNUNG,AKT.KENNUNG,Subject");
    const std::string table = run("table").out;
    EXPECT_EQ(table.substr(0, table.find('\n')), "AD.KENNUNG | AKT.KENNUNG | Subject") << table;
}

// A new installation is its owner's only where it holds rows and secrets: the database and the login
// file (0600) in their folders (0700), and the demo's check-out folders and working copy. A replaced
// installation keeps the modes its files were given.
TEST_F(KxClient, InstallationFilesAreTheOwnersOnly) {
    namespace fs = std::filesystem;
    auto mode = [](const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    };
    const fs::path root(folder_);
    EXPECT_EQ(mode(root / "db"), 0700);
    EXPECT_EQ(mode(root / "sql"), 0700);
    EXPECT_EQ(mode(root / "db/kexaro.db"), 0600);
    EXPECT_EQ(mode(root / "sql/sql.ini"), 0600);
    for (const char* journal : {"db/kexaro.db-wal", "db/kexaro.db-shm"})
        if (fs::exists(root / journal)) {
            EXPECT_EQ(mode(root / journal) & 077, 0) << journal;
        }

    // The demo's working folder (check-out copies, the export) is gone when it ends; the modes of
    // check-out folders and copies are those of the document tests.

    fs::permissions(root / "db/kexaro.db", fs::perms::group_read, fs::perm_options::add);
    fs::permissions(root / "sql/sql.ini", fs::perms::group_read, fs::perm_options::add);
    ASSERT_EQ(kx({"demo", "--replace", folder_}).code, 0);
    EXPECT_EQ(mode(root / "db/kexaro.db"), 0640);
    EXPECT_EQ(mode(root / "sql/sql.ini"), 0640);
}

TEST_F(KxClient, DemoKeepsAnInstallationUnlessToldToReplaceIt) {
    // The demo's working files and kx's registrations stay out of the installation folder.
    for (const char* name : {"classes", "Dokumente", "Export", "Besichtigung.txt"})
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder_) / name)) << name;
    // The demo's working folder is gone when it ends.
    const std::string working = "Working files of the demo (removed when it ends): ";
    const size_t at = demo_.out.find(working);
    ASSERT_NE(at, std::string::npos) << demo_.out;
    const size_t from = at + working.size();
    const std::string workFolder = demo_.out.substr(from, demo_.out.find('\n', from) - from);
    EXPECT_NE(workFolder.find("kx-demo-"), std::string::npos) << workFolder;
    EXPECT_FALSE(std::filesystem::exists(workFolder)) << workFolder;

    ASSERT_EQ(kx({"save", "--installation", folder_, "--user", "MUELLER", "--password", "mueller", "AKT", kAkt5,
                  "Subject=bleibt"})
                  .code,
              0);
    auto subject = [&] {
        return kx({"query", "--installation", folder_, "--user", "MUELLER", "--password", "mueller", "--format", "csv",
                   "SELECT Subject FROM AKT WHERE DSN = '" + kAkt5 + "'"})
            .out;
    };
    const Outcome again = kx({"demo", folder_});
    EXPECT_EQ(again.code, 1) << again.out;
    EXPECT_NE(again.out.find("already holds an installation; nothing was changed"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("kx demo --replace"), std::string::npos) << again.out;
    EXPECT_EQ(subject(), "Subject\r\nbleibt\r\n");

    const Outcome replaced = kx({"demo", "--replace", folder_});
    EXPECT_EQ(replaced.code, 0) << replaced.out;
    EXPECT_NE(replaced.out.find("Replacing the installation in " + folder_), std::string::npos) << replaced.out;
    EXPECT_EQ(subject(), "Subject\r\nExposé an Schulz\r\n");
}

// A query cut by its time limit is a failure that says so, never an empty answer: the library
// answers it with no rows and no error, which kx must not print as the result.
TEST_F(KxClient, AQueryThatRunsOutOfTimeFails) {
    std::string join = "SELECT COUNT(*) FROM AD a1";
    for (int i = 2; i <= 14; ++i) join += ", AD a" + std::to_string(i);
    const Outcome cut = kxWith("KX_PASSWORD=meier",
                               {"query", "--installation", folder_, "--user", "MEIER", "--timeout", "1", join},
                               "2>" + quoted((dir_ / "stderr").string()));
    EXPECT_EQ(cut.code, 1);
    EXPECT_EQ(cut.out, "") << "rows printed for a query that ran out of time";
    const std::string said = readFile(dir_ / "stderr");
    EXPECT_NE(said.find("kx: error -2147217871 (0x80040E31): The query ran out of time (time limit 1 s)"),
              std::string::npos)
        << said;
    // A short query keeps working under the same limit, whatever its format.
    const Outcome quick = kxWith("KX_PASSWORD=meier", {"query", "--installation", folder_, "--user", "MEIER", "--timeout",
                                                       "1", "--format", "json", "SELECT KENNUNG FROM AD WHERE 1=2"});
    EXPECT_EQ(quick.code, 0) << quick.out;
    EXPECT_EQ(quick.out, "[]\n");
}

// Output that cannot be written ends kx with a message and a non-zero code, whatever it writes; a
// command that changed something says that the change was made, so that nobody makes it again.
TEST_F(KxClient, OutputThatCannotBeWrittenFails) {
    const std::string saved = "The save was made; only its report is lost";
    const struct {
        std::vector<std::string> args;
        int code;
        std::string madeAllTheSame;  // "" when nothing was changed
    } cases[] = {
        {{"demo", "--replace", folder_}, 1, "The demo installation was made in " + folder_},
        {{"query", "--installation", folder_, "--user", "MEIER", "--password", "meier", "SELECT KENNUNG FROM AD"}, 1, ""},
        {{"query", "--installation", folder_, "--user", "MEIER", "--password", "meier", "--format", "csv",
          "SELECT KENNUNG FROM AD"},
         1, ""},
        {{"query", "--installation", folder_, "--user", "MEIER", "--password", "meier", "--format", "json",
          "SELECT KENNUNG FROM AD"},
         1, ""},
        {{"save", "--installation", folder_, "--user", "MUELLER", "--password", "mueller", "AKT", kAkt5, "Betrag=1"}, 1,
         saved},
        {{"save", "--installation", folder_, "--user", "MUELLER", "--password", "mueller", "AKT", kAkt5, "Betrag=1"}, 1,
         saved},  // the same value again is saved as well
        {{"save", "--installation", folder_, "--user", "MEIER", "--password", "meier", "AKT", kAkt5, "Betrag=2"}, 3, ""},
        {{"help"}, 1, ""},
        {{"query", "--help"}, 1, ""},
        {{"--version"}, 1, ""},
    };
    for (const auto& c : cases) {
        const Outcome r = kxWith("", c.args, "2>&1 >/dev/full");
        EXPECT_EQ(r.code, c.code) << c.args[0] << "\n" << r.out;
        EXPECT_NE(r.out.find("kx: cannot write the output: No space left on device"), std::string::npos)
            << c.args[0] << "\n" << r.out;
        if (c.madeAllTheSame.empty())
            EXPECT_EQ(r.out.find("was made"), std::string::npos) << c.args[0] << "\n" << r.out;
        else
            EXPECT_NE(r.out.find(c.madeAllTheSame), std::string::npos) << c.args[0] << "\n" << r.out;
    }
    const Outcome betrag = kx({"query", "--installation", folder_, "--user", "MUELLER", "--password", "mueller",
                               "--format", "csv", "SELECT Betrag FROM AKT WHERE DSN = '" + kAkt5 + "'"});
    EXPECT_EQ(betrag.out, "Betrag\r\n1\r\n");
}

// The login file names its database relative to itself: a copy of an installation works on its own
// database, a moved one goes on working, and one whose database is not where the login file says
// names the file it tried.
TEST_F(KxClient, ACopiedOrMovedInstallationWorksOnItsOwnDatabase) {
    namespace fs = std::filesystem;
    EXPECT_NE(readFile(fs::path(folder_) / "sql" / "sql.ini").find("SERVERNAME=../db"), std::string::npos);
    const std::string copy = (dir_ / "kopie").string();
    fs::copy(folder_, copy, fs::copy_options::recursive);
    auto subject = [&](const std::string& installation) {
        return kxWith("KX_PASSWORD=mueller", {"query", "--installation", installation, "--user", "MUELLER", "--format",
                                              "csv", "SELECT Subject FROM AKT WHERE DSN = '" + kAkt5 + "'"})
            .out;
    };
    const Outcome saved = kxWith("KX_PASSWORD=mueller", {"save", "--installation", copy, "--user", "MUELLER", "AKT",
                                                         kAkt5, "Subject=in der Kopie"});
    ASSERT_EQ(saved.code, 0) << saved.out;
    EXPECT_EQ(subject(copy), "Subject\r\nin der Kopie\r\n");
    EXPECT_EQ(subject(folder_), "Subject\r\nExposé an Schulz\r\n");

    const std::string moved = (dir_ / "verschoben").string();
    fs::rename(copy, moved);
    EXPECT_EQ(subject(moved), "Subject\r\nin der Kopie\r\n");
    // Read from the login file's folder, not from the folder kx runs in.
    const Outcome elsewhere = kxWith("cd / && KX_PASSWORD=mueller",
                                     {"query", "--installation", moved, "--user", "MUELLER", "SELECT KENNUNG FROM AD"});
    EXPECT_EQ(elsewhere.code, 0) << elsewhere.out;

    fs::rename(fs::path(moved) / "db", fs::path(moved) / "daten");
    const Outcome lost = kxWith("KX_PASSWORD=mueller",
                                {"query", "--installation", moved, "--user", "MUELLER", "SELECT KENNUNG FROM AD"});
    EXPECT_EQ(lost.code, 1);
    EXPECT_NE(lost.out.find("requested by the login: the file " + moved + "/db/kexaro.db does not exist"),
              std::string::npos)
        << lost.out;
}

// kx demo makes an installation only in a new or empty folder and replaces only a demo installation:
// other files are never overwritten, with or without --replace.
TEST_F(KxClient, DemoLeavesFoldersOfOtherFilesAlone) {
    namespace fs = std::filesystem;
    const fs::path notes = dir_ / "notizen";
    fs::create_directories(notes);
    std::ofstream(notes / "brief.txt") << "Lieber Herr Schulz";
    // An installation of another database: its login file names a server.
    const fs::path other = dir_ / "andere";
    fs::create_directories(other / "sql");
    std::ofstream(other / "sql" / "sql.ini") << "[LOGIN]\r\nSERVERNAME=SRV01\r\nDATABASENAME=kexaro\r\n";
    for (const fs::path& folder : {notes, other})
        for (bool replace : {false, true}) {
            std::vector<std::string> args{"demo"};
            if (replace) args.push_back("--replace");
            args.push_back(folder.string());
            const Outcome r = kx(args);
            EXPECT_EQ(r.code, 1) << r.out;
            EXPECT_NE(r.out.find("nothing was changed"), std::string::npos) << r.out;
            EXPECT_FALSE(fs::exists(folder / "db")) << folder;
        }
    EXPECT_EQ(readFile(notes / "brief.txt"), "Lieber Herr Schulz");
    EXPECT_EQ(readFile(other / "sql" / "sql.ini"), "[LOGIN]\r\nSERVERNAME=SRV01\r\nDATABASENAME=kexaro\r\n");
    EXPECT_NE(kx({"demo", notes.string()}).out.find("it holds other files and no demo installation"), std::string::npos);
}

// A login file that is a FIFO is named as what it is, neither waited on nor called missing; kx demo
// leaves such a folder alone.
TEST_F(KxClient, ALoginFileThatIsAFifoIsNamedAsOne) {
    namespace fs = std::filesystem;
    const fs::path installation = dir_ / "pipe";
    fs::create_directories(installation / "sql");
    ASSERT_EQ(::mkfifo((installation / "sql" / "sql.ini").c_str(), 0600), 0);
    const Outcome query =
        kx({"query", "--installation", installation.string(), "--user", "MEIER", "--password", "meier", "SELECT 1"});
    EXPECT_EQ(query.code, 1) << query.out;
    EXPECT_NE(query.out.find("sql/sql.ini is a FIFO (named pipe), not a regular file"), std::string::npos) << query.out;
    EXPECT_EQ(query.out.find("missing"), std::string::npos) << query.out;
    const Outcome demo = kx({"demo", "--replace", installation.string()});
    EXPECT_EQ(demo.code, 1) << demo.out;
    EXPECT_NE(demo.out.find("its sql/sql.ini is a FIFO (named pipe), not a regular file"), std::string::npos) << demo.out;
    EXPECT_TRUE(fs::is_fifo(installation / "sql" / "sql.ini"));
    EXPECT_FALSE(fs::exists(installation / "db"));
}

// The table lines columns up by the width texts take on a terminal: a wide character takes two
// columns, a combining accent none.
TEST_F(KxClient, TableAlignsWideCharactersByTheirDisplayWidth) {
    for (const char* subject : {"Subject=東京タワー", "Stichwort1=Cafe\xcc\x81"})
        ASSERT_EQ(kx({"save", "--installation", folder_, "--user", "MUELLER", "--password", "mueller", "AKT", kAkt5,
                      subject})
                      .code,
                  0);
    const Outcome table = kx({"query", "--installation", folder_, "--user", "MUELLER", "--password", "mueller",
                              "SELECT Subject, Stichwort1, KENNUNG FROM AKT WHERE DSN = '" + kAkt5 + "'"});
    EXPECT_EQ(table.out,
              "Subject    | Stichwort1 | KENNUNG\n"
              "-----------+------------+-----------\n"
              "東京タワー | Cafe\xcc\x81       | AKT      5\n"
              "(1 row)\n");
}

// Without --password and KX_PASSWORD, kx asks at the terminal and does not show what is typed.
// Runs kx on a pseudo-terminal of its own, without KX_PASSWORD, and types `answer` once it asks
// for MEIER's password: what the terminal showed, and how kx ended.
struct AtTerminal {
    std::string screen;
    bool typed = false;
    int status = 0;
};
AtTerminal atTerminal(const std::vector<std::string>& args, const std::string& answer) {
    const std::string kxPath = std::string(KX_BIN_DIR) + "/kx";
    std::vector<char*> argv{const_cast<char*>("kx")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    AtTerminal t;
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0) return t;
    if (child == 0) {
        ::unsetenv("KX_PASSWORD");
        ::execv(kxPath.c_str(), argv.data());
        ::_exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char buf[512];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;  // the program ended: the terminal is closed
        t.screen.append(buf, static_cast<size_t>(n));
        if (!t.typed && t.screen.find("Password for MEIER: ") != std::string::npos) {
            t.typed = ::write(master, answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        }
    }
    if (::waitpid(child, &t.status, WNOHANG) == 0) ::kill(child, SIGKILL);  // still waiting: the test has failed
    ::close(master);
    ::waitpid(child, &t.status, 0);
    return t;
}

TEST_F(KxClient, PasswordIsAskedAtTheTerminalWithoutEcho) {
    const AtTerminal t = atTerminal({"query", "--installation", folder_, "--user", "MEIER", "--format", "csv",
                                     "SELECT KENNUNG FROM AD WHERE KENNUNG = 'AD       1'"},
                                    "meier\n");
    EXPECT_TRUE(t.typed) << t.screen;
    EXPECT_TRUE(WIFEXITED(t.status) && WEXITSTATUS(t.status) == 0) << t.screen;
    EXPECT_NE(t.screen.find("AD       1"), std::string::npos) << t.screen;
    EXPECT_EQ(t.screen.find("meier"), std::string::npos) << "the password was shown:\n" << t.screen;
}

// The prompt's line is ended however the answer ends: Ctrl-C ends kx (the shell's next prompt
// starts on a line of its own), and Ctrl-D gives no password, which kx says instead of logging on
// with an empty one.
TEST_F(KxClient, ThePasswordPromptEndsItsLineAtCtrlCAndCtrlD) {
    const std::vector<std::string> query{"query", "--installation", folder_, "--user", "MEIER",
                                         "SELECT KENNUNG FROM AD"};
    const AtTerminal interrupted = atTerminal(query, "\x03");
    EXPECT_TRUE(interrupted.typed) << interrupted.screen;
    EXPECT_TRUE(WIFSIGNALED(interrupted.status) && WTERMSIG(interrupted.status) == SIGINT) << interrupted.screen;
    EXPECT_EQ(interrupted.screen.substr(interrupted.screen.find("Password for MEIER: ")),
              "Password for MEIER: \r\n");

    const AtTerminal ended = atTerminal(query, "\x04");
    EXPECT_TRUE(ended.typed) << ended.screen;
    EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 2) << ended.screen;
    EXPECT_NE(ended.screen.find("Password for MEIER: \r\nkx: no password was given for MEIER (the prompt ended "
                                "without one)."),
              std::string::npos)
        << ended.screen;
    EXPECT_EQ(ended.screen.find("Invalid Logon"), std::string::npos) << ended.screen;
}

// Ctrl-Z at the password prompt stops kx with the terminal as it was; after fg kx asks again with
// echo off, so what is typed then is neither shown nor taken by the shell. Run under an interactive
// shell, which gives kx the job control a stop needs.
TEST_F(KxClient, APasswordPromptStoppedAndContinuedAsksAgainWithoutEcho) {
    int master = -1;
    const pid_t shell = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(shell, 0);
    if (shell == 0) {
        ::unsetenv("KX_PASSWORD");
        ::setenv("PS1", "$ ", 1);
        ::execl("/bin/bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    struct Ending {  // the shell ends with the test, also one that fails half-way
        pid_t shell;
        int master;
        ~Ending() {
            ::close(master);
            ::kill(shell, SIGKILL);
            ::waitpid(shell, nullptr, 0);
        }
    } ending{shell, master};
    std::string screen;
    // Reads what the terminal shows until `text` stands after `from`; the place after it, or npos.
    auto waitFor = [&](const std::string& text, size_t from) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            const size_t at = screen.find(text, std::min(from, screen.size()));
            if (at != std::string::npos) return at + text.size();
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            screen.append(buf, static_cast<size_t>(n));
        }
        return std::string::npos;
    };
    auto type = [&](const std::string& keys) {
        ASSERT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    };
    type(std::string(KX_BIN_DIR) + "/kx query --installation '" + folder_ +
         "' --user MEIER --format csv \"SELECT KENNUNG FROM AD WHERE KENNUNG = 'AD       1'\"\n");
    size_t at = waitFor("Password for MEIER: ", 0);
    ASSERT_NE(at, std::string::npos) << screen;
    type("\x1a");
    at = waitFor("Stopped", at);
    ASSERT_NE(at, std::string::npos) << screen;
    type("fg\n");
    at = waitFor("Password for MEIER: ", at);
    ASSERT_NE(at, std::string::npos) << screen;
    type("meier\n");
    EXPECT_NE(waitFor("AD       1", at), std::string::npos) << screen;
    EXPECT_EQ(screen.find("meier"), std::string::npos) << "the password was shown:\n" << screen;
}

// Every column has a name of its own in every format: an expression without a name is named by its
// place, a name that columns of two tables share is qualified by its table, and a name that still
// repeats is numbered.
TEST_F(KxClient, EveryColumnHasANonEmptyNameOfItsOwn) {
    auto query = [&](const char* format, const std::string& sql) {
        return kx({"query", "--installation", folder_, "--user", "MUELLER", "--password", "mueller", "--format", format,
                   sql});
    };
    struct Case {
        std::string sql;
        std::string header;  // the csv header
    };
    const Case cases[] = {
        {"SELECT COUNT(*), MAX(Betrag) FROM AKT", "column1,column2"},
        {"SELECT KENNUNG, COUNT(*) FROM AKT GROUP BY KENNUNG", "KENNUNG,column2"},
        // A name given that the rule would give too: the unnamed column is numbered.
        {"SELECT COUNT(*) AS column2, MAX(Betrag) FROM AKT", "column2,column2_2"},
        {"SELECT COUNT(*) AS n, MAX(Betrag) AS N FROM AKT", "n,N_2"},
        // Columns of one table keep their names, numbered: only a join qualifies by the table.
        {"SELECT KENNUNG, KENNUNG FROM AD", "KENNUNG,KENNUNG_2"},
        {"SELECT KENNUNG AS a, Subject AS a FROM AKT", "a,a_2"},
        {"SELECT AD.KENNUNG, AKT.KENNUNG, AKT.KENNUNG FROM AKT INNER JOIN AD ON AKT.AD_DSN = AD.DSN",
         "AD.KENNUNG,AKT.KENNUNG,AKT.KENNUNG_2"},
        // A name that shows nothing counts as none.
        {"SELECT COUNT(*) AS [ ], MAX(Betrag) AS [\t] FROM AKT", "column1,column2"},
    };
    for (const Case& c : cases) {
        const Outcome csv = query("csv", c.sql);
        ASSERT_EQ(csv.code, 0) << c.sql << "\n" << csv.out;
        EXPECT_EQ(csv.out.substr(0, csv.out.find("\r\n")), c.header) << c.sql;
    }
    const Outcome json = query("json", "SELECT COUNT(*), MAX(Betrag) FROM AKT");
    ASSERT_EQ(json.code, 0) << json.out;
    const nlohmann::json rows = nlohmann::json::parse(json.out);
    ASSERT_EQ(rows.size(), 1u) << json.out;
    EXPECT_TRUE(rows[0].contains("column1") && rows[0].contains("column2")) << json.out;
    EXPECT_EQ(rows[0].size(), 2u) << json.out;
    const Outcome table = query("table", "SELECT COUNT(*), MAX(Betrag) FROM AKT");
    ASSERT_EQ(table.code, 0) << table.out;
    EXPECT_EQ(table.out.substr(0, table.out.find('\n')), "column1 | column2") << table.out;
}

// What a message quotes from the user shows its control characters in the shell's $'...' form:
// a key copied from csv output keeps its CR, and a raw CR would hide it.
TEST_F(KxClient, MessagesShowControlCharactersOfWhatTheUserGave) {
    auto session = [&](std::vector<std::string> args) {
        std::vector<std::string> all{args[0], "--installation", folder_, "--user", "MUELLER", "--password", "mueller"};
        all.insert(all.end(), args.begin() + 1, args.end());
        return all;
    };
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;
    };
    const std::string akt5 = "{DE000000-0006-4000-8000-000000000005}";
    const std::string notes = (dir_ / "notizen\x01").string();
    std::filesystem::create_directories(notes);
    std::ofstream(notes + "/brief.txt") << "Lieber Herr Schulz";
    const Case cases[] = {
        {session({"save", "AKT", akt5 + "\r", "Betrag=1"}), 1,
         "AKT has no row $'" + akt5 + "\\r' that MUELLER may read. Nothing was saved."},
        {session({"save", "AKT", akt5, "Betrag\r=1"}), 2, "kx: AKT has no column $'Betrag\\r'. Nothing was saved."},
        {session({"save", "AKT", akt5, "Betrag=12\r"}), 2, "; $'12\\r' is not one. Nothing was saved."},
        {session({"save", "AKT", akt5, "Betrag=it's"}), 2, "; 'it'\\''s' is not one."},
        {session({"save", "AKT", akt5, "PRIORITÄT=40000\t"}), 2, "; $'40000\\t' is not one."},
        {session({"save", "AKT\x1b[2J", akt5, "Betrag=1"}), 2, "kx: not a table name: $'AKT\\e[2J'"},
        {session({"query", "--format", "csv\r", "SELECT DSN FROM AD"}), 2, "table, csv or json, not $'csv\\r'"},
        {{"query", "--installation", folder_ + "\x7f", "--user", "MEIER", "SELECT DSN FROM AD"}, 1,
         "No installation in $'" + folder_ + "\\x7F'"},
        {{"help", "query\x1b"}, 2, "kx: there is no command $'query\\e'"},
        // The text of a failure the library reports, quoting the query, and one of the command line.
        {session({"query", "SELECT [Betr\x1b" "ag] FROM AKT"}), 1, "Invalid column name 'Betr\\eag'."},
        {session({"query", "--formt\x07", "csv", "SELECT DSN FROM AD"}), 2, "--formt\\a"},
        {{"demo", notes}, 1, "kx: $'" + notes.substr(0, notes.size() - 1) + "\\x01': it holds other files"},
    };
    for (const Case& c : cases) {
        const Outcome r = kx(c.args);
        EXPECT_EQ(r.code, c.code) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        for (char ch : r.out)
            EXPECT_FALSE((static_cast<unsigned char>(ch) < 0x20 && ch != '\n') || ch == 0x7f)
                << "a raw control character " << static_cast<int>(ch) << " in:\n" << r.out;
    }
    // A value holding a line break is saved, and the report shows the break.
    const Outcome saved = kx(session({"save", "AKT", akt5, "Notiz=Zeile 1\nZeile 2"}));
    EXPECT_EQ(saved.code, 0) << saved.out;
    EXPECT_NE(saved.out.find("Notiz = $'Zeile 1\\nZeile 2' (saved)"), std::string::npos) << saved.out;
}

// How another program holds the database locked.
enum class Hold {
    WriteLock,           // BEGIN IMMEDIATE: it keeps the write lock; others may still read
    Exclusive,           // exclusive locking mode from its first access, with a write: it keeps its
                         // lock for as long as its connection is open, so no other connection can
                         // even read the schema
    ExclusiveAfterRead,  // exclusive likewise, after a read that shares the log's index with the others
};

// Another program that holds the database locked as `how` says. It lets go when told, and at the
// latest after `safety`, so that a kx that waits for the lock to go instead of giving up gets its
// rows or its save at last (and the test sees that).
class LockHolder {
  public:
    LockHolder(const std::string& database, Hold how, std::chrono::seconds safety) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release_[1]);
            sqlite3* db = nullptr;
            char ok = 0;
            int version = -1;
            auto readVersion = [&] {
                sqlite3_stmt* st = nullptr;
                if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK &&
                    sqlite3_step(st) == SQLITE_ROW)
                    version = sqlite3_column_int(st, 0);
                sqlite3_finalize(st);
            };
            if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) {
                // not held: ok stays 0
            } else if (how == Hold::WriteLock) {
                ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
            } else {
                if (how == Hold::ExclusiveAfterRead) readVersion();
                if (sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr) ==
                    SQLITE_OK) {
                    readVersion();
                    // A write: the lock taken for it is kept.
                    const std::string write = "PRAGMA user_version = " + std::to_string(version);
                    ok = version >= 0 &&
                         sqlite3_exec(db, write.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
                }
            }
            if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
            pollfd p{release_[0], POLLIN, 0};
            while (::poll(&p, 1, static_cast<int>(safety.count() * 1000)) < 0 && errno == EINTR) {
            }
            sqlite3_close(db);  // an open transaction is rolled back
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release_[0]);
        char ok = 0;
        held_ = pid_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }
    ~LockHolder() {
        ::close(release_[1]);
        int status = 0;
        if (pid_ > 0) ::waitpid(pid_, &status, 0);
    }
    bool held() const { return held_; }

  private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool held_ = false;
};

// A second program holds the database locked: kx save waits as long as --timeout says, then fails
// with a message that says so, and saves nothing; once the lock is gone the save goes through.
TEST_F(KxClient, SaveGivesUpOnALockedDatabaseAfterItsTimeout) {
    const std::vector<std::string> save{"save",   "--installation", folder_, "--user", "MUELLER", "--password",
                                        "mueller", "--timeout",     "1",     "AKT",    kAkt5,     "Subject=gesperrt"};
    Outcome locked;
    {
        const LockHolder holder(folder_ + "/db/kexaro.db", Hold::WriteLock, std::chrono::seconds(8));
        ASSERT_TRUE(holder.held()) << "the second program could not lock the database";
        locked = kx(save);
    }
    EXPECT_EQ(locked.code, 1) << locked.out;
    EXPECT_NE(locked.out.find("The database is busy"), std::string::npos) << locked.out;
    EXPECT_NE(locked.out.find("Nothing was saved"), std::string::npos) << locked.out;
    EXPECT_NE(locked.out.find("--timeout SECONDS"), std::string::npos) << locked.out;
    EXPECT_EQ(locked.out.find("(saved)"), std::string::npos) << locked.out;

    expectUnsavedThenSaved(save);
}

// Messages that name what is wrong and how to mend it: a temporary folder that cannot be used, an
// empty folder name, a missing password, a query or value the shell split into words.
TEST_F(KxClient, MessagesSayWhatIsWrongAndHowToMendIt) {
    const std::string file = (dir_ / "a-file").string();
    std::ofstream(file) << "x";
    const std::vector<std::string> noPassword{"--installation", folder_, "--user", "MEIER"};
    auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const struct {
        std::string environment;
        std::vector<std::string> args;
        int code;
        std::vector<std::string> says;
    } cases[] = {
        {"TMPDIR=" + quoted((dir_ / "missing").string()), {"query", "--installation", folder_, "--user", "MEIER",
                                                           "--password", "meier", "SELECT KENNUNG FROM AD"},
         1,
         {"kx: the temporary folder " + (dir_ / "missing").string() + " (the environment variable TMPDIR) does not exist",
          "set TMPDIR to a folder you may write to"}},
        {"TMPDIR=" + quoted(file), {"demo", (dir_ / "other").string()}, 1,
         {"kx: the temporary folder " + file + " (the environment variable TMPDIR) is a regular file, not a folder"}},
        {"TMPDIR=" + quoted(file + "/tmp"), {"save", "--installation", folder_, "--user", "MUELLER", "--password",
                                             "mueller", "AKT", kAkt5, "Betrag=1"},
         1,
         {"kx: the temporary folder " + file + "/tmp (the environment variable TMPDIR) is not a folder (a part of its "
          "path is a file)"}},
        {"", {"query", "--installation", "", "--user", "MEIER", "--password", "meier", "SELECT KENNUNG FROM AD"}, 2,
         {"kx: --installation: an empty name names no installation folder (the current folder is .)"}},
        {"", {"save", "--installation=", "--user", "MEIER", "--password", "meier", "AKT", kAkt5, "Betrag=1"}, 2,
         {"kx: --installation: an empty name names no installation folder"}},
        {"", {"pictures", "--installation", "", "--user", "MEIER", "--password", "meier", "OBJ1"}, 2,
         {"kx: --installation: an empty name names no installation folder"}},
        {"", {"demo", ""}, 2, {"kx: folder: an empty name names no folder"}},
        {"", {"query", "--installation", folder_, "--user", "MEIER", "--format=", "SELECT KENNUNG FROM AD"}, 2,
         {"kx: --format: table, csv or json, not an empty name"}},
        {"", with({"query"}, with(noPassword, {"SELECT KENNUNG FROM AD"})), 2,
         {"kx: no password was given for MEIER (stdin is not a terminal, so kx asks for none).",
          "--password PASSWORD, in the environment variable KX_PASSWORD, or at the\n    prompt"}},
        {"", with({"save"}, with(noPassword, {"AKT", kAkt5, "Betrag=1"})), 2,
         {"kx: no password was given for MEIER"}},
        {"", with({"pictures"}, with(noPassword, {"OBJ1"})), 2, {"kx: no password was given for MEIER"}},
        // A query or value the shell split: the words in the order given, and the argument quoted.
        {"KX_PASSWORD=meier", with({"query"}, with(noPassword, {"SELECT", "KENNUNG,", "FIRMA", "FROM", "AD", "WHERE", "Ort",
                                                                "=", "'München'"})),
         2,
         {"kx: these arguments were not expected: KENNUNG, FIRMA FROM AD WHERE Ort = 'München'\n",
          "The query is one argument: quote it whole, as in \"SELECT KENNUNG, FIRMA FROM AD WHERE Ort = 'München'\""}},
        {"KX_PASSWORD=meier", with({"query"}, with(noPassword, {"SELECT", "*", "FROM", "AD"})), 2,
         {"kx: these arguments were not expected: * FROM AD\n", "quote it whole, as in 'SELECT * FROM AD'"}},
        {"KX_PASSWORD=meier", with({"save"}, with(noPassword, {"AKT", kAkt5, "Subject=Neuer", "Betreff"})), 2,
         {"kx: this argument was not expected: Betreff\n",
          "COLUMN=VALUE is one argument: quote it whole, as in 'Subject=Neuer Betreff'"}},
        {"", {"demo", "eins", "zwei", "drei"}, 2, {"kx: these arguments were not expected: zwei drei\n"}},
    };
    for (const auto& c : cases) {
        const Outcome r = kxWith(c.environment, c.args);
        SCOPED_TRACE(c.environment + " kx " + c.args[0]);
        EXPECT_EQ(r.code, c.code) << r.out;
        for (const std::string& says : c.says) EXPECT_NE(r.out.find(says), std::string::npos) << says << "\n" << r.out;
        for (const char* misleads : {"error 53", "error 76", "filesystem error", "Invalid Logon", "Ort WHERE"})
            EXPECT_EQ(r.out.find(misleads), std::string::npos) << misleads << "\n" << r.out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "other"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "eins"));
}

// --timeout holds for every wait of a query and a save while another program keeps the database
// locked, however it holds it: both end with the busy message and exit code 1, print no rows and
// save nothing, and work once the lock is gone.
TEST_F(KxClient, TimeoutHoldsWhileAnotherProgramHoldsTheDatabaseExclusively) {
    const std::string database = folder_ + "/db/kexaro.db";
    const std::vector<std::string> query{"query", "--installation", folder_, "--user",  "MUELLER", "--password",
                                         "mueller", "--timeout",    "1",     "--format", "csv",     "SELECT KENNUNG FROM AD"};
    const std::vector<std::string> save{"save",   "--installation", folder_, "--user", "MUELLER", "--password",
                                        "mueller", "--timeout",     "1",     "AKT",    kAkt5,     "Subject=gesperrt"};
    for (const Hold how : {Hold::Exclusive, Hold::ExclusiveAfterRead}) {
        for (const auto& args : {query, save}) {
            Outcome locked;
            {
                const LockHolder holder(database, how, std::chrono::seconds(8));
                ASSERT_TRUE(holder.held()) << "the second program could not lock the database";
                locked = kx(args);
            }
            SCOPED_TRACE(args[0] + (how == Hold::ExclusiveAfterRead ? ", the holder read first" : ""));
            EXPECT_EQ(locked.code, 1) << locked.out;
            EXPECT_NE(locked.out.find("The database is busy: another program holds it locked, and kx waited 1 s"),
                      std::string::npos)
                << locked.out;
            EXPECT_NE(locked.out.find(args[0] == "query" ? "No rows are shown" : "Nothing was saved"),
                      std::string::npos)
                << locked.out;
            EXPECT_EQ(locked.out.find("AD       1"), std::string::npos) << locked.out;
            EXPECT_EQ(locked.out.find("(saved)"), std::string::npos) << locked.out;
        }
    }
    expectUnsavedThenSaved(save);
}

}  // namespace

namespace {

// Runs kx with its output into a pipe whose reader has gone before kx starts (kx ... | head -0, made
// certain), SIGPIPE as a shell leaves it; its exit code as a shell reports it, and its error output.
Outcome kxIntoClosedPipe(const std::vector<std::string>& args, const std::filesystem::path& errors) {
    std::vector<std::string> all{std::string(KX_BIN_DIR) + "/kx"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int ends[2];
    if (::pipe(ends) != 0) return {};
    ::close(ends[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    Outcome r;
    if (spawned != 0) return r;
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(errors);
    return r;
}

// A reader that has gone is output that cannot be written: kx says on its error output what it did
// all the same, and exits with the help's code (1; a save that was put back keeps its 3, and the
// help says so).
TEST_F(KxClient, AReaderThatHasGoneIsToldWhatWasDone) {
    const std::string lost = "kx: cannot write the output: Broken pipe";
    const struct {
        std::vector<std::string> args;
        int code;
        std::string done;  // what the error output says was done, "" for nothing
    } cases[] = {
        {{"demo", "--replace", folder_}, 1, "The demo installation was made in " + folder_},
        {{"save", "--installation", folder_, "--user", "MUELLER", "--password", "mueller", "AKT", kAkt5, "Betrag=23"},
         1, "The save was made; only its report is lost"},
        {{"save", "--installation", folder_, "--user", "MEIER", "--password", "meier", "AKT", kAkt5, "Betrag=24"}, 3,
         "The save was put back by the rights layer: nothing was saved."},
        {{"query", "--installation", folder_, "--user", "MEIER", "--password", "meier", "SELECT KENNUNG FROM AD"}, 1,
         ""},
        {{"help"}, 1, ""},
    };
    for (const auto& c : cases) {
        const Outcome r = kxIntoClosedPipe(c.args, dir_ / "errors.txt");
        EXPECT_EQ(r.code, c.code) << c.args[0] << "\n" << r.out;
        EXPECT_NE(r.out.find(lost), std::string::npos) << c.args[0] << "\n" << r.out;
        if (!c.done.empty()) {
            EXPECT_NE(r.out.find(c.done), std::string::npos) << c.args[0] << "\n" << r.out;
        }
    }
    const Outcome betrag = kx({"query", "--installation", folder_, "--user", "MUELLER", "--password", "mueller",
                               "--format", "csv", "SELECT Betrag FROM AKT WHERE DSN = '" + kAkt5 + "'"});
    EXPECT_EQ(betrag.out, "Betrag\r\n23\r\n");
    const Outcome help = kx({"help"});
    EXPECT_NE(help.out.find("a 2 or 3 stays, since nothing was changed, and every other code becomes 1"),
              std::string::npos)
        << help.out;
}

// A C1 control character (U+0080 to U+009F; U+009B starts an escape sequence on many terminals) in
// a value reaches the terminal no more than a C0 one: a blank in the table, an escape in json,
// which reads back as the same text.
TEST_F(KxClient, ValuesWithC1ControlCharactersReachNoTerminal) {
    const std::string value = "rot\xc2\x9b" "31mROT\xc2\x85" "ende\x7f";
    kx::connector::test::execOnDatabase(std::filesystem::path(folder_) / "db" / "kexaro.db",
                                        "UPDATE AKT SET Subject = '" + value + "' WHERE DSN = '" + kAkt5 + "'");
    auto query = [&](const char* format) {
        return kx({"query", "--installation", folder_, "--user", "MUELLER", "--password", "mueller", "--format",
                   format, "SELECT Subject AS [Betreff\xc2\x9b] FROM AKT WHERE DSN = '" + kAkt5 + "'"});
    };
    const Outcome table = query("table");
    EXPECT_EQ(table.code, 0) << table.out;
    EXPECT_NE(table.out.find("rot 31mROT ende"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("Betreff "), std::string::npos) << table.out;
    const Outcome json = query("json");
    EXPECT_EQ(json.code, 0) << json.out;
    for (const Outcome* r : {&table, &json}) {
        EXPECT_EQ(r->out.find("\xc2\x9b"), std::string::npos) << r->out;
        EXPECT_EQ(r->out.find("\xc2\x85"), std::string::npos) << r->out;
        EXPECT_EQ(r->out.find('\x7f'), std::string::npos) << r->out;
    }
    const nlohmann::json rows = nlohmann::json::parse(json.out);
    ASSERT_EQ(rows.size(), 1u) << json.out;
    EXPECT_EQ(rows[0].value("Betreff\xc2\x9b", ""), value) << json.out;
}

// Codes are unique: a save that would give a second row the code of another is refused and saves
// nothing, whether the user may read that row or not; the row's own code may be saved again.
TEST_F(KxClient, SaveRefusesACodeThatAnotherRowHolds) {
    auto save = [&](const std::string& change) {
        return kx({"save", "--installation", folder_, "--user", "MUELLER", "--password", "mueller", "AKT", kAkt5,
                   change});
    };
    auto storedCode = [&] {
        return kx({"query", "--installation", folder_, "--user", "MUELLER", "--password", "mueller", "--format",
                   "csv", "SELECT KENNUNG FROM AKT WHERE DSN = '" + kAkt5 + "'"})
            .out;
    };
    // AKT 2 is SCHMIDT's private activity, which MUELLER may not read.
    for (const char* code : {"AKT 1", "akt1", "AKT2"}) {
        const Outcome r = save(std::string("KENNUNG=") + code);
        EXPECT_EQ(r.code, 2) << code << "\n" << r.out;
        EXPECT_NE(r.out.find("another row of AKT already has the code"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Nothing was saved."), std::string::npos) << r.out;
    }
    EXPECT_EQ(storedCode(), "KENNUNG\r\nAKT      5\r\n");
    const Outcome own = save("KENNUNG=AKT 5");
    EXPECT_EQ(own.code, 0) << own.out;
    const Outcome fresh = save("KENNUNG=AKT 77");
    EXPECT_EQ(fresh.code, 0) << fresh.out;
    EXPECT_NE(fresh.out.find("KENNUNG = AKT     77 (saved)"), std::string::npos) << fresh.out;
}

// What is wrong in the login file or the database is said with the file it is in.
TEST_F(KxClient, AFaultyLoginFileOrDatabaseIsNamed) {
    namespace fs = std::filesystem;
    const fs::path loginFile = fs::path(folder_) / "sql" / "sql.ini";
    const std::string original = readFile(loginFile);
    auto logon = [&] {
        return kx({"query", "--installation", folder_, "--user", "MEIER", "--password", "meier",
                   "SELECT KENNUNG FROM AD"});
    };
    std::string plain = original;
    const size_t at = plain.find("PASSWORD=");
    ASSERT_NE(at, std::string::npos) << original;
    plain.replace(at, plain.find_first_of("\r\n", at) - at, "PASSWORD=secret");
    std::ofstream(loginFile, std::ios::binary | std::ios::trunc) << plain;
    const Outcome notEnciphered = logon();
    EXPECT_EQ(notEnciphered.code, 1) << notEnciphered.out;
    EXPECT_NE(notEnciphered.out.find("PASSWORD in section [LOGIN] of the login file " + loginFile.string() +
                                     " is not an enciphered password"),
              std::string::npos)
        << notEnciphered.out;

    std::ofstream(loginFile, std::ios::binary | std::ios::trunc) << "\x89PNG garbage\n\x01\x02 no=ini\n";
    const Outcome garbage = logon();
    EXPECT_EQ(garbage.code, 1) << garbage.out;
    EXPECT_NE(garbage.out.find("the login file " + loginFile.string() +
                               " names no database: it has no SERVERNAME in a section [LOGIN]"),
              std::string::npos)
        << garbage.out;

    // A database whose pages after the first are overwritten.
    std::ofstream(loginFile, std::ios::binary | std::ios::trunc) << original;
    const fs::path database = fs::path(folder_) / "db" / "kexaro.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const auto size = fs::file_size(database);
    {
        std::fstream damage(database, std::ios::binary | std::ios::in | std::ios::out);
        damage.seekp(4096);
        damage << std::string(size - 4096, '\x5a');
    }
    const Outcome damaged = logon();
    EXPECT_EQ(damaged.code, 1) << damaged.out;
    EXPECT_NE(damaged.out.find(database.string()), std::string::npos) << damaged.out;
    EXPECT_NE(damaged.out.find("damaged"), std::string::npos) << damaged.out;
}

}  // namespace
