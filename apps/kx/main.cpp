// kx: the command-line client. Its commands and options are those of the help texts below (kx help,
// kx help COMMAND, kx COMMAND --help), which the README's client section follows; the command line
// is read by CLI11 (--opt value and --opt=value, sub-commands with their own help, --version).
//
//   demo   makes a demo installation (DemoInstallation.h) and shows the whole system at work on it
//          (WholeSystemDemo.h)
//   query  logs on through "KXConnector.Application" and prints the rows the user may read
//          (QueryOutput.h); a query cut by its time limit is a failure, never an empty answer
//          (TimeOutWatch.h)
//   save   changes one column of one row through the session's rights layer (SaveCommand.h)
//   pictures  lists a property record's pictures or opens one of its picture dialogs on the
//          terminal, as the main program does (PictureDialogs.h)
//
// kx keeps its class registrations in a store of its own in the user's private temporary folder
// (unless KX_CLASS_STORE names one), so running kx changes neither the user's store nor the
// installation folder. Exit codes: 0 done; 1 a failure (its error number and text on stderr), also
// output that cannot be written (the message says what was done all the same); 2 wrong usage, or a
// value or column kx does not save; 3 a save the rights layer put back, or a picture dialog that
// changed nothing. A 2 or 3 stands when the report is lost as well: it says that nothing changed.
// A reader that has gone (a closed pipe) is output that cannot be written, not a silent end.
#include <CLI/CLI.hpp>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/kx/DemoInstallation.h"
#include "apps/kx/PictureDialogs.h"
#include "apps/kx/InstallationData.h"
#include "apps/kx/PasswordPrompt.h"
#include "apps/kx/QueryOutput.h"
#include "apps/kx/SaveCommand.h"
#include "apps/kx/TimeOutWatch.h"
#include "apps/kx/UsageError.h"
#include "apps/kx/VisibleText.h"
#include "apps/kx/WholeSystemDemo.h"
#include "platform/ado/CommandTimeouts.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dispatch.h"
#include "platform/db/LockWaits.h"
#include "platform/base/AutomationError.h"
#include "platform/os/IniFile.h"
#include "platform/os/RegularFile.h"
#include "platform/os/TempFolder.h"
#include "platform/text/DisplayWidth.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"

namespace {

using namespace kx::automation;
using kx::apps::UsageError;

constexpr int kFailure = 1, kUsageError = 2;
constexpr const char* kPasswordVariable = "KX_PASSWORD";
constexpr int32_t kStandardTimeout = 30;

// The number of a query the rights layer refused (vbObjectError + 514).
constexpr int32_t kQueryRefused = static_cast<int32_t>(0x80040202u);

constexpr const char* kSessionFooter =
    "The password: --password, else the environment variable KX_PASSWORD, else kx asks for it\n"
    "without echo when stdin is a terminal. Without any of them (or after Ctrl-D at the prompt) kx\n"
    "does not log on and says why (exit code 2); an empty password is given as --password ''.\n"
    "A password given with --password can be seen by every user of the machine (ps); prefer\n"
    "KX_PASSWORD or the prompt.";

constexpr const char* kMainFooter =
    "kx help COMMAND (or kx COMMAND --help) describes a command.\n"
    "Exit codes: 0 done; 1 a failure (its error number and text on stderr), also output that cannot\n"
    "be written (a save or dialog that changed something says so: only its report is lost);\n"
    "2 wrong usage, or a value or column kx does not save (nothing was changed); 3 a save the rights\n"
    "layer put back, or a picture dialog that changed nothing (or did not open for want of the right).\n"
    "When the output cannot be written (a full disk, a reader that has gone) kx says on the error\n"
    "output what was done; a 2 or 3 stays, since nothing was changed, and every other code becomes 1.";

// What a command did, for the message about output that could not be written: a script must not
// take a save that was made for one that failed, nor a save that was put back for one whose report
// alone is lost. Empty while the command has done nothing worth saying.
std::string gDone;

std::string absoluteFolder(const std::string& folder) {
    return std::filesystem::absolute(folder).lexically_normal().string();
}

// A folder or file option may not be empty: an empty name names no folder (the current one is ".").
CLI::Validator nonEmptyName(const std::string& what) {
    return CLI::Validator(
        [what](std::string& v) {
            return v.empty() ? "an empty name names no " + what + " (the current folder is .)" : std::string();
        },
        "");
}

// The user's private temporary folder, where kx keeps its class registrations and the libraries
// their log and working files. The libraries' error for one they cannot make names neither the
// folder nor what is wrong ("File not found"): kx says both.
std::string temporaryFolder() {
    try {
        return kx::os::tempFolder();
    } catch (const AutomationError&) {
    }
    const std::string parent = kx::os::tempFolderParent();
    const char* variable = std::getenv("TMPDIR");
    const std::string named =
        kx::apps::visible(parent) + (variable && variable[0] == '/' ? " (the environment variable TMPDIR)" : "");
    std::string fault;
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0)
        fault = errno == ENOENT    ? "does not exist"
                : errno == ENOTDIR ? "is not a folder (a part of its path is a file)"
                                   : std::string("cannot be reached (") + std::strerror(errno) + ")";
    else if (!S_ISDIR(st.st_mode))
        fault = "is " + kx::os::fileKindText(st.st_mode) + ", not a folder";
    else if (::access(parent.c_str(), W_OK | X_OK) != 0)
        fault = "is a folder you may not write to";
    else
        fault = "holds no private folder that kx could make or use";
    throw std::runtime_error("the temporary folder " + named + " " + fault +
                             ". kx keeps its working files in a private folder there; set TMPDIR to a folder "
                             "you may write to, or unset it for /tmp.");
}

// Makes the connector's classes creatable. Unless the caller chose a registration store, kx keeps
// its own in the user's private temporary folder: neither the user's store nor the installation
// folder changes.
void registerConnector() {
    const std::string temporary = temporaryFolder();
    if (!std::getenv("KX_CLASS_STORE")) setClassStorePath(temporary + "kx-classes");
    registerServer(std::string(KX_LIB_DIR) + "/libkxconnector.so");
}

std::string fieldText(Dispatch& fields, const Variant& index) {
    const Variant v = Dispatch(fields.item(index)).get("Value");
    return v.isNull() ? std::string() : v.toString();
}

// Reads the addresses through cDBUtil and cDAL and prints them; the number of rows.
int printAddresses(const std::string& folder) {
    kx::apps::InstallationData data = kx::apps::openInstallationData(folder);
    Dispatch rs =
        data.dal.call("GetRecordset", {Variant(data.connect), Variant("SELECT KENNUNG, FIRMA, NAME, Ort FROM AD "
                                                            "WHERE fArchiv = 0 ORDER BY KENNUNG")});
    kx::apps::printVisible(stdout, "Addresses (%d):\n", rs.get("RecordCount").toLong());
    int rows = 0;
    for (; !rs.get("EOF").toBool(); rs.call("MoveNext")) {
        Dispatch fields = rs.get("Fields");
        kx::apps::printVisible(stdout, "  %s | %s | %s | %s\n", fieldText(fields, Variant("KENNUNG")).c_str(),
                    kx::text::padToWidth(fieldText(fields, Variant("FIRMA")), 24).c_str(),
                    kx::text::padToWidth(fieldText(fields, Variant("NAME")), 20).c_str(),
                    fieldText(fields, Variant("Ort")).c_str());
        ++rows;
    }
    return rows;
}

int demo(bool replace, const std::string& folderGiven) {
    temporaryFolder();  // the demo works there: a folder that cannot be used is refused first
    const std::string folder = absoluteFolder(folderGiven);
    const kx::apps::DemoFolder found = kx::apps::inspectDemoFolder(folder);
    if (found.kind == kx::apps::DemoFolder::Kind::Other) {
        std::fprintf(stderr,
                     "kx: %s: %s; nothing was changed.\n"
                     "    kx demo makes an installation in a new or empty folder, and replaces only a demo\n"
                     "    installation (--replace); it never overwrites other files.\n",
                     kx::apps::visible(folder).c_str(), found.reason.c_str());
        return kFailure;
    }
    if (found.kind == kx::apps::DemoFolder::Kind::Demo && !replace) {
        std::fprintf(stderr,
                     "kx: %s already holds an installation; nothing was changed.\n"
                     "    kx demo --replace %s makes it anew, and every change made in it since is lost.\n",
                     kx::apps::visible(folder).c_str(), kx::apps::quoted(folder).c_str());
        return kFailure;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "kx: cannot create the folder %s: %s\n", kx::apps::visible(folder).c_str(),
                     ec.message().c_str());
        return kFailure;
    }
    registerConnector();
    if (found.kind == kx::apps::DemoFolder::Kind::Demo)
        std::printf("Replacing the installation in %s\n", kx::apps::visible(folder).c_str());
    kx::apps::createDemoInstallation(folder, KX_SCHEMA_DIR);
    gDone = "The demo installation was made in " + kx::apps::visible(folder) + "; only the report of the demo is lost.";
    std::printf("Demo installation: %s\n", kx::apps::visible(folder).c_str());
    if (printAddresses(folder) == 0) return kFailure;
    return kx::apps::showWholeSystem(folder);
}

// The options of query and save.
struct Session {
    std::string installation = "kexaro-demo";
    std::string user;
    std::string password;
    CLI::Option* passwordOption = nullptr;
};

void addSessionOptions(CLI::App& command, Session& s) {
    command.add_option("--installation", s.installation, "The installation folder (the one holding sql/sql.ini)")
        ->type_name("DIR")
        ->capture_default_str()
        ->check(nonEmptyName("installation folder"));
    command.add_option("--user", s.user, "The user's login name")->type_name("NAME")->required();
    s.passwordOption = command.add_option("--password", s.password, "The user's password (see below)")
                           ->type_name("PASSWORD")
                           ->envname(kPasswordVariable);
    command.footer(kSessionFooter);
}

// --timeout SECONDS of query and save: whole seconds, 0 for no limit.
void addTimeoutOption(CLI::App& command, int32_t& seconds, const std::string& description) {
    command.add_option("--timeout", seconds, description)
        ->type_name("SECONDS")
        ->capture_default_str()
        ->check(CLI::Range(0, 1000000));
}

// The password of --password or KX_PASSWORD; else asked at the terminal. Without one kx does not
// log on: an empty password would be refused as a wrong one ("Invalid Logon"), which hides that
// none was given.
std::string passwordOf(const Session& s) {
    if (s.passwordOption->count() > 0 || std::getenv(kPasswordVariable)) return s.password;
    using Kind = kx::apps::PasswordAnswer::Kind;
    const kx::apps::PasswordAnswer answer =
        kx::apps::promptPassword("Password for " + kx::apps::visible(s.user) + ": ");
    const char* why = "";
    switch (answer.kind) {
        case Kind::Typed:
            return answer.password;
        case Kind::NoTerminal:
            why = " (stdin is not a terminal, so kx asks for none)";
            break;
        case Kind::EchoStaysOn:
            why = " (the terminal could not hide what is typed, so kx asks for none)";
            break;
        case Kind::EndedEmpty:
            why = " (the prompt ended without one)";
            break;
    }
    throw UsageError{"kx: no password was given for " + kx::apps::visible(s.user) + why +
                         ".\n    Give it with --password PASSWORD, in the environment variable KX_PASSWORD, or at the\n"
                         "    prompt when kx runs at a terminal; an empty password is given as --password ''.",
                     false};
}

// The session's installation folder, made absolute, once it is known to hold a login file.
std::string installationOf(const Session& s) {
    const std::string folder = absoluteFolder(s.installation);
    // Only a regular login file is read: a FIFO at its name would hold the logon up for ever.
    struct stat loginFile {};
    if (::stat((folder + "/sql/sql.ini").c_str(), &loginFile) != 0)
        throw AutomationError(53, "kx", "No installation in " + kx::apps::visible(folder) + " (sql/sql.ini is missing)");
    if (!S_ISREG(loginFile.st_mode))
        throw AutomationError(75, "kx",
                              "No usable installation in " + kx::apps::visible(folder) + " (sql/sql.ini is " +
                                  kx::os::fileKindText(loginFile.st_mode) + ", not a regular file)");
    // A login file that names no database (damaged, or another program's) would fail at the logon
    // with a message of the server driver, which names neither the file nor what it lacks.
    const std::string path = folder + "/sql/sql.ini";
    const kx::os::IniFile ini = kx::os::IniFile::load(path);
    const std::optional<std::string> server = ini.get("LOGIN", "SERVERNAME");
    if (!server || kx::text::trim(*server).empty())
        throw std::runtime_error("the login file " + kx::apps::visible(path) +
                                 " names no database: it has no SERVERNAME in a section [LOGIN]" +
                                 (ini.sections().empty() ? " (it holds no section at all)" : ""));
    return folder;
}

// The installation and the password of a session, found before its time limits start: the time at
// the prompt is not a wait for the database.
struct Credentials {
    std::string folder, password;
};
Credentials credentialsOf(const Session& s) {
    std::string folder = installationOf(s);
    return {std::move(folder), passwordOf(s)};
}

// Logs on to the installation through the session class, as client programs do.
Dispatch logon(const Session& s, const Credentials& c, const kx::apps::TimeOutWatch& watch) {
    registerConnector();
    Dispatch app = createObject("KXConnector.Application");
    watch.run("Logging on ran out of time (section OPTIONS of sql/sql.ini sets the time-outs).", [&] {
        return app.call("Logon", {Variant(c.folder), Variant(s.user), Variant(c.password)});
    });
    return app;
}

// What kx says when the database stayed locked for the whole of --timeout.
std::string busyText(int32_t timeout, const std::string& outcome) {
    return "The database is busy: another program holds it locked, and kx waited " + std::to_string(timeout) +
           " s for it. " + outcome + "; --timeout SECONDS sets another wait.";
}

struct QueryOptions {
    Session session;
    std::string format = "table";
    int32_t timeout = kStandardTimeout;
    std::string sql;
};

int query(const QueryOptions& q) {
    if (!kx::text::isValidUtf8(q.sql)) throw UsageError{"kx: the query is not UTF-8 text"};
    if (kx::text::trim(q.sql).empty()) throw UsageError{"kx: the query is empty"};
    // The session runs the query on a connection that keeps the default command time-out; every
    // wait for a database that another program holds locked, from the logon on, ends at one
    // deadline as well.
    const Credentials credentials = credentialsOf(q.session);
    const kx::ado::DefaultCommandTimeout limit(q.timeout);
    const kx::db::LockWaitLimit lockWait(q.timeout);
    const kx::apps::TimeOutWatch watch(busyText(q.timeout, "No rows are shown"));
    Dispatch app = logon(q.session, credentials, watch);
    Dispatch rs = watch.run("The query ran out of time (time limit " + std::to_string(q.timeout) +
                                " s). Its rows would be incomplete, so none are shown; "
                                "--timeout SECONDS sets another limit, 0 none.",
                            [&] { return app.call("GetRecordset", {Variant(q.sql)}); });
    kx::apps::printRows(rs, *kx::apps::outputFormatNamed(q.format));
    return 0;
}

int save(const Session& s, kx::apps::SaveRequest request, int32_t timeout) {
    request.user = s.user;
    kx::apps::checkSaveRequest(request);
    // The session's reads keep the default command time-out; its write transaction sets its own,
    // so the wait for a database that another program holds locked is limited on its own.
    const Credentials credentials = credentialsOf(s);
    request.installation = credentials.folder;
    const kx::ado::DefaultCommandTimeout limit(timeout);
    const kx::db::LockWaitLimit lockWait(timeout);
    const kx::apps::TimeOutWatch watch(busyText(timeout, "Nothing was saved"));
    Dispatch app = logon(s, credentials, watch);
    const int code = kx::apps::saveOneColumn(app, request, watch);
    gDone = code == 0 ? "The save was made; only its report is lost (kx query shows what the row holds now)."
                      : "The save was put back by the rights layer: nothing was saved.";
    return code;
}

int pictures(const Session& s, const std::string& record, const std::vector<std::string>& rest) {
    kx::apps::PictureDialogRequest request{absoluteFolder(s.installation), record, {}, {}, s.user};
    // A request naming no dialog, or no file of the record, is wrong usage, as before the logon.
    try {
        kx::apps::parsePictureDialog(request, rest);
        const Credentials credentials = credentialsOf(s);
        const kx::apps::TimeOutWatch watch;
        Dispatch app = logon(s, credentials, watch);
        const int code = kx::apps::runPictureDialog(app, request, stdout);
        if (!request.dialog.empty())
            gDone = code == 0 ? "The dialog's change was made; only its report is lost."
                              : "The dialog changed nothing.";
        return code;
    } catch (const kx::apps::PictureRequestError& e) {
        throw UsageError{e.text, false};
    }
}

// What the rights layer accepts, for a user whose query it refused.
constexpr const char* kAcceptedQueries =
    "kx: the rights layer accepts one SELECT on one known table (SELECT KENNUNG, FIRMA FROM AD WHERE Ort = 'Berlin'),\n"
    "    a detail table joined to its master, its ACL among the columns, as\n"
    "    SELECT OBJ.KENNUNG, OBJDET.VON_NUM, OBJDET.ACL FROM OBJ INNER JOIN OBJDET ON OBJ.dsn = OBJDET.OBJ_dsn,\n"
    "    and the archive as SELECT * FROM ARCHIV [WHERE ...] (schema/README.md).\n";

// Output that did not reach its place is a failure: a full disk must not look like an empty result.
// The reason is that of the last attempt to write (stdout keeps its error flag from any earlier one).
// When the command changed something, the message says so: doing it again is not what is needed.
int finishOutput(int code) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = flushed ? 0 : errno;
    std::cout.flush();
    if (flushed && !std::ferror(stdout) && !std::cout.fail()) return code;
    std::fprintf(stderr, "kx: cannot write the output%s%s\n", error ? ": " : "", error ? std::strerror(error) : "");
    if (!gDone.empty()) std::fprintf(stderr, "    %s\n", gDone.c_str());
    return code == 0 ? kFailure : code;
}

// The arguments for the parser, last first as it takes them. "--name=" gives the option an empty
// value, as "--name ''" does (the parser would take the next argument for its value); after "--"
// every argument is left as it is.
std::vector<std::string> withEmptyValues(int argc, char** argv) {
    std::vector<std::string> args;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") options = false;
        if (options && a.size() > 3 && a.starts_with("--") && a.back() == '=' && a.find('=') == a.size() - 1) {
            args.push_back(a.substr(0, a.size() - 1));
            args.emplace_back();
        } else {
            args.push_back(a);
        }
    }
    std::reverse(args.begin(), args.end());
    return args;
}

// The text as one word for the shell, for a command line to copy: in double quotes when it holds a
// single quote (as SQL's texts do) and nothing the shell reads inside double quotes, else as
// quoted() writes it.
std::string shellWord(const std::string& text) {
    if (text.find('\'') == std::string::npos) return kx::apps::quoted(text);
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f || c == '"' || c == '$' || c == '`' || c == '\\' || c == '!')
            return kx::apps::quoted(text);
    return "\"" + text + "\"";
}

// Arguments after the last one a command takes, in the order given. The usual cause is a query or
// a value with blanks that the shell split into words: say to quote it, and how it reads quoted.
UsageError unexpectedArguments(const CLI::App& command, const std::string& lastArgument) {
    const std::vector<std::string> extra = command.remaining();
    std::string words;
    bool optionLike = false;
    for (const std::string& w : extra) {
        words += (words.empty() ? "" : " ") + kx::apps::visible(w);
        optionLike = optionLike || (w.size() > 1 && w[0] == '-');
    }
    std::string text = std::string("kx: ") + (extra.size() == 1 ? "this argument was" : "these arguments were") +
                       " not expected: " + words;
    std::string whole = lastArgument;
    for (const std::string& w : extra) whole += " " + w;
    if (!optionLike && command.get_name() == "query")
        text += "\n    The query is one argument: quote it whole, as in " + shellWord(whole);
    else if (!optionLike && command.get_name() == "save")
        text += "\n    COLUMN=VALUE is one argument: quote it whole, as in " + shellWord(whole);
    return UsageError{text};
}

int run(int argc, char** argv) {
    CLI::App app{"kx: the command-line client of KXConnector: a demo installation, queries and saves\n"
                 "under a user's rights.",
                 "kx"};
    // The version of the libraries too: both come from the build's one version (CMakeLists.txt).
    app.set_version_flag("--version", "kx " KX_VERSION_TEXT);
    app.footer(kMainFooter);

    bool replace = false;
    std::string demoFolder = "kexaro-demo";
    CLI::App* demoCommand = app.add_subcommand("demo", "Makes a demo installation and shows the system at work on it");
    demoCommand->add_flag("--replace", replace,
                          "Makes an existing demo installation anew (every change made in it is lost)");
    demoCommand->add_option("folder", demoFolder, "A new or empty folder, or a demo installation")
        ->capture_default_str()
        ->check(nonEmptyName("folder"));
    demoCommand->footer(
        "A folder that holds other files is refused, with or without --replace. The demo's working files\n"
        "go to a folder kx-demo-XXXXXX in the private temporary folder, removed when the demo ends.");

    QueryOptions q;
    CLI::App* queryCommand = app.add_subcommand("query", "Prints the rows of a SELECT that the user may read");
    addSessionOptions(*queryCommand, q.session);
    queryCommand
        ->add_option("--format", q.format, "table (lined up, regional formats), csv (RFC 4180) or json")
        ->type_name("FORMAT")
        ->capture_default_str()
        ->check(CLI::Validator(
            [](std::string& v) {
                if (kx::apps::outputFormatNamed(v)) return std::string();
                return "table, csv or json, not " + (v.empty() ? std::string("an empty name") : kx::apps::visible(v));
            },
            "table|csv|json"));
    addTimeoutOption(*queryCommand, q.timeout,
                     "Seconds the query may run, and may wait in all (from the logon on)\n"
                     "while another program holds the database locked; 0 for no limit.\n"
                     "A query that runs out of time, or finds the database busy that\n"
                     "long, fails (exit code 1) and prints no rows");
    queryCommand->footer(std::string("The query is one argument: quote it whole (\"SELECT KENNUNG FROM AD WHERE Ort = 'Berlin'\").\n\n") +
                         kSessionFooter);
    queryCommand->add_option("sql", q.sql, "The SELECT text")->type_name("SELECT")->required();

    Session saveSession;
    kx::apps::SaveRequest request;
    CLI::App* saveCommand =
        app.add_subcommand("save", "Changes one column of one row through the session's rights layer");
    addSessionOptions(*saveCommand, saveSession);
    int32_t saveTimeout = kStandardTimeout;
    addTimeoutOption(*saveCommand, saveTimeout,
                     "Seconds the save waits in all (from the logon on) while another\n"
                     "program holds the database locked (0: as long as the lock is held);\n"
                     "then it fails (exit code 1) and saves nothing");
    saveCommand->add_option("table", request.table, "The table")->type_name("TABLE")->required();
    saveCommand->add_option("key", request.key, "The row's key (DSN)")->type_name("KEY")->required();
    saveCommand->add_option("change", request.change, "The column and its new value")
        ->type_name("COLUMN=VALUE")
        ->required();
    saveCommand->footer(std::string(
                            "COLUMN=VALUE is one argument: quote it when the value holds blanks ('Subject=Neuer Betreff').\n"
                            "Values are read by the column's type, the same way whatever the regional settings:\n"
                            "numbers with a decimal point (1234.5), dates as 2026-12-15 or 2026-12-15 09:30,\n"
                            "Booleans as true or false; an empty value is Null. Text must be UTF-8 without control\n"
                            "characters (tab and line breaks allowed). Key columns (DSN), the row version (STAMP) and\n"
                            "the columns the save sets itself (TOUCH, ÄN_BEN_DSN, NEU_BEN_DSN, ANGELEGT, ...) are\n"
                            "refused by name. kx lists every other column the save changed.\n\n") +
                        kSessionFooter);

    Session picturesSession;
    std::string pictureRecord;
    std::vector<std::string> pictureDialog;
    CLI::App* picturesCommand = app.add_subcommand(
        "pictures", "Lists a property record's pictures or opens one of its picture dialogs on the terminal");
    addSessionOptions(*picturesCommand, picturesSession);
    picturesCommand->add_option("record", pictureRecord, "The property record: its key (DSN) or code (OBJ1)")
        ->type_name("RECORD")
        ->required();
    picturesCommand->add_option("dialog", pictureDialog, "A dialog and, where it needs one, the entry's number")
        ->type_name("DIALOG [N]");
    picturesCommand->footer(std::string("Dialogs: add, add-online, add-document, save-as N, rename N, options N.\n"
                                        "Without DIALOG kx lists the record's pictures and documents, numbered.\n"
                                        "The dialogs that change files open only for a user who may change the\n"
                                        "record. Exit code 0 when the dialog changed something, 3 when it did not\n"
                                        "or was not opened for want of the right.\n\n") +
                            kSessionFooter);

    app.add_subcommand("help", "Describes kx, or one command (kx help COMMAND)");

    // kx help [COMMAND] is read here: CLI11 would take a command's name after it for that command.
    if (argc >= 2 && std::string(argv[1]) == "help") {
        if (argc > 3) throw UsageError{"kx: help takes one command"};
        const CLI::App& top = app;
        if (argc == 2) {
            std::cout << top.get_formatter()->make_help(&top, "kx", CLI::AppFormatMode::Normal);
            return 0;
        }
        for (const CLI::App* command : {demoCommand, queryCommand, saveCommand, picturesCommand})
            if (command->get_name() == argv[2]) {
                std::cout << command->help("kx");
                return 0;
            }
        throw UsageError{"kx: there is no command " + kx::apps::visible(argv[2])};
    }

    try {
        app.parse(withEmptyValues(argc, argv));
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion& e) {
        std::cout << e.what() << "\n";
        return 0;
    } catch (const CLI::ExtrasError& e) {
        // The parser's own text lists them last to first.
        if (queryCommand->parsed()) throw unexpectedArguments(*queryCommand, q.sql);
        if (saveCommand->parsed()) throw unexpectedArguments(*saveCommand, request.change);
        for (const CLI::App* command : {demoCommand, picturesCommand})
            if (command->parsed()) throw unexpectedArguments(*command, "");
        throw unexpectedArguments(app, "");
    } catch (const CLI::ParseError& e) {
        throw UsageError{std::string("kx: ") + e.what()};
    }

    if (demoCommand->parsed()) return demo(replace, demoFolder);
    if (queryCommand->parsed()) return query(q);
    if (saveCommand->parsed()) return save(saveSession, request, saveTimeout);
    if (picturesCommand->parsed()) return pictures(picturesSession, pictureRecord, pictureDialog);
    throw UsageError{"kx: which command? demo, query, save, pictures or help"};
}

}  // namespace

// Every message passes through visibleControls: the texts of kx quote what the user gave through
// visible() already, and a library's or the command-line parser's text that quotes a value (a
// column name of the query, an option's value) shows its control characters too.
int main(int argc, char** argv) {
    // A reader that has gone (kx ... | head -1) makes a write fail with EPIPE instead of ending kx
    // without a word: finishOutput then says what was done. A handler, unlike SIG_IGN, is not
    // passed on to programs that kx or its libraries start.
    struct sigaction onPipe {};
    onPipe.sa_handler = [](int) {};
    sigemptyset(&onPipe.sa_mask);
    ::sigaction(SIGPIPE, &onPipe, nullptr);
    int code = kFailure;
    const std::string command = argc >= 2 ? argv[1] : "";
    try {
        code = run(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s\n", kx::apps::visibleControls(e.text).c_str());
        if (e.withHint) std::fprintf(stderr, "kx help shows the usage, kx help COMMAND that of a command.\n");
        code = kUsageError;
    } catch (const AutomationError& e) {
        std::fprintf(stderr, "kx: error %d (0x%s): %s\n", e.number(), Hex(Variant(e.number())).toString().c_str(),
                     kx::apps::visibleControls(e.description()).c_str());
        if (e.number() == kQueryRefused && command == "query") std::fprintf(stderr, "%s", kAcceptedQueries);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kx: %s\n", kx::apps::visibleControls(e.what()).c_str());
    }
    return finishOutput(code);
}
