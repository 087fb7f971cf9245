// cUtil's file, INI, process and log members on real files in a private folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "connector/util/cUtil.h"
#include "platform/base/AutomationError.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Path.h"
#include "platform/os/Process.h"
#include "platform/os/SystemInfo.h"
#include "platform/os/TempFolder.h"
#include "tests/connector/util/UtilFixture.h"
#include "tests/platform/os/TempDir.h"
#include "support/CallInChild.h"
#include "support/PrivateCups.h"

namespace kx::connector {
namespace {

using kx::automation::AutomationError;
using kx::automation::Variant;
using kx::os::testing::TempDir;
namespace fs = std::filesystem;

class UtilFilesTest : public UtilTest {
  protected:
    void SetUp() override { os::setTempFolder(dir / "tmp"); }
    void TearDown() override {
        os::setTempFolder({});
        os::clearPathMappings();
    }

    static unsigned modeOf(const std::string& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st.st_mode & 0777;
    }

    // A stand-in program that writes its arguments, one a line, into `out`.
    std::string recorder(const std::string& out) {
        std::string script =
            dir.write("bin/record.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + out + ".part\"\nmv \"" +
                                           out + ".part\" \"" + out + "\"\n");
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }

    // Waits for a program started in the background to leave its file.
    // The programs write their file through a shell redirection, which creates it empty before the
    // text arrives: wait for the text, not only the file.
    static std::string awaitFile(const std::string& path) {
        std::error_code ec;
        for (int i = 0; i < 1000 && (!fs::exists(path) || fs::file_size(path, ec) == 0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return TempDir::read(path);
    }

    TempDir dir;
};

TEST_F(UtilFilesTest, IniReadsNamesWithoutRegardToCaseAndTrimsValuesAndDefaults) {
    // Windows-1252 content, as the original programs wrote it: "Bäcker" with a single byte for "ä".
    std::string file = dir.write("sql/sql.ini",
                                 "; Anmeldung\r\n[LOGIN]\r\nSERVERNAME=  srv01  \r\nLOGINNAME=B\xE4"
                                 "cker\r\n[OPTIONS]\r\nSqlTimeOut=30\r\n");
    os::setDriveRoot('X', dir.path());
    std::string def = "  standard ";
    struct Case {
        const char* section;
        const char* key;
        const char* file;
        const char* expected;
    } cases[] = {
        {"login", "servername", "X:\\SQL\\Sql.Ini", "srv01"},
        {"Login", "LoginName", "X:\\sql\\sql.ini", "Bäcker"},
        {"OPTIONS", "sqltimeout", "X:/sql/sql.ini", "30"},
        {"OPTIONS", "IsolationLevel", "X:\\sql\\sql.ini", "standard"},  // missing key: default, trimmed
        {"Fehlt", "SERVERNAME", "X:\\sql\\sql.ini", "standard"},        // missing section
        {"LOGIN", "SERVERNAME", "X:\\sql\\fehlt.ini", "standard"},      // missing file
        {"LOGIN", "SERVERNAME", "Y:\\sql\\sql.ini", "standard"},        // drive without a folder
    };
    for (const auto& c : cases) EXPECT_EQ(util->IniGet(c.section, c.key, def, c.file), c.expected) << c.key;
    EXPECT_EQ(def, "  standard ");
}

TEST_F(UtilFilesTest, IniWriteChangesOnlyItsLineAndKeepsTheEncoding) {
    std::string file = dir.write(
        "kexaro.ini", "[PicObj]\r\n; Filter\r\nFilter=*.jpg\r\n[Aktivit\xE4tenarten]\r\nTel=Telefon\r\n");
    std::string value = "Gespräch";
    util->IniWrite("AKTIVITÄTENARTEN", "tel", value, file);
    std::string fresh = "1";
    util->IniWrite("Neu", "Key", fresh, file);
    EXPECT_EQ(TempDir::read(file),
              "[PicObj]\r\n; Filter\r\nFilter=*.jpg\r\n[Aktivit\xE4tenarten]\r\nTel=Gespr\xE4"
              "ch\r\n[Neu]\r\nKey=1\r\n");

    // A missing file is created; a line break in a value cannot smuggle in lines and is dropped
    // silently, as every failure of the write is.
    util->IniWrite("A", "b", value, dir / "created.ini");
    std::string evil = "x\r\n[LOGIN]\r\nPASSWORD=";
    util->IniWrite("A", "c", evil, dir / "created.ini");
    std::string none;
    EXPECT_EQ(util->IniGet("a", "B", none, dir / "created.ini"), "Gespräch");
    EXPECT_EQ(util->IniGet("LOGIN", "PASSWORD", none, dir / "created.ini"), "");
}

TEST_F(UtilFilesTest, PathsSplitAtEitherSeparator) {
    struct Case {
        const char* path;
        const char* extender;
        const char* withoutExtender;
        const char* name;
        const char* folder;
    } cases[] = {
        {"C:\\a.b\\file", "", "C:\\a.b\\file", "file", "C:\\a.b"},
        {"/a.b/file", "", "/a.b/file", "file", "/a.b"},
        {"archive.tar.gz", "gz", "archive.tar", "archive.tar.gz", ""},
        {"name.", "", "name.", "name.", ""},
        {"C:\\x.txt", "txt", "C:\\x", "x.txt", "C:"},
        {"dir/sub\\Brief.DOC", "DOC", "dir/sub\\Brief", "Brief.DOC", "dir/sub"},
        {"\\\\server\\share\\a.doc", "doc", "\\\\server\\share\\a", "a.doc", "\\\\server\\share"},
        {"ordner\\", "", "ordner\\", "", "ordner"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util->GetFileExtender(c.path), c.extender) << c.path;
        EXPECT_EQ(util->GetFileNameOhneExtender(c.path), c.withoutExtender) << c.path;
        EXPECT_EQ(util->GetFileName(c.path), c.name) << c.path;
        EXPECT_EQ(util->GetShortFileName(c.path), c.name) << c.path;
        EXPECT_EQ(util->GetFolderName(c.path), c.folder) << c.path;
    }
}

TEST_F(UtilFilesTest, TempFileNamesAreNewAndCarryTheWholeExtension) {
    std::string folder = util->GetTempPath();
    EXPECT_EQ(folder, os::tempFolder());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(modeOf(folder), 0700u);

    struct Case {
        const char* extension;
        const char* ending;
    } cases[] = {{"", ".TMP"}, {"docx", ".docx"}, {"js", ".js"}};
    for (const auto& c : cases) {
        std::string name = util->GetTempFile(c.extension);
        EXPECT_EQ(name.rfind(folder + "~", 0), 0u) << name;
        EXPECT_TRUE(name.ends_with(c.ending)) << name;
        EXPECT_FALSE(fs::exists(name)) << name;
    }
    EXPECT_NE(util->GetTempFile("doc"), util->GetTempFile("doc"));
}

TEST_F(UtilFilesTest, ExistSeesVisibleFilesOnly) {
    dir.write("a/Brief.doc", "x");
    dir.write("a/.versteckt.doc", "x");
    os::setDriveRoot('X', dir.path());
    EXPECT_TRUE(util->exist("X:\\A\\brief.DOC"));
    EXPECT_TRUE(util->exist("X:\\a\\*.doc"));
    EXPECT_FALSE(util->exist("X:\\a\\*.xls"));
    EXPECT_FALSE(util->exist("X:\\a\\.versteckt.doc"));
    EXPECT_FALSE(util->exist("X:\\a"));
    EXPECT_FALSE(util->exist(""));
    EXPECT_FALSE(util->exist("Q:\\a\\Brief.doc"));
}

TEST_F(UtilFilesTest, KillDeletesMatchesButNeverWhatALinkPointsTo) {
    std::string outside = dir.write("outside/keep.tmp", "wertvoll");
    fs::permissions(outside, fs::perms::owner_read);
    dir.write("work/a.tmp", "1");
    std::string readOnly = dir.write("work/b.TMP", "2");
    fs::permissions(readOnly, fs::perms::owner_read);
    dir.write("work/c.doc", "3");
    fs::create_symlink(outside, dir / "work/link.tmp");
    fs::create_directory(dir / "work/folder.tmp");

    util->Kill(dir / "work/*.tmp");
    EXPECT_FALSE(fs::exists(dir / "work/a.tmp"));
    EXPECT_FALSE(fs::exists(dir / "work/b.TMP"));
    EXPECT_FALSE(fs::is_symlink(dir / "work/link.tmp"));
    EXPECT_TRUE(fs::exists(dir / "work/c.doc"));
    EXPECT_TRUE(fs::is_directory(dir / "work/folder.tmp"));
    EXPECT_EQ(TempDir::read(outside), "wertvoll");
    EXPECT_EQ(modeOf(outside), 0400u);

    // One name, any case, read-only or not; missing names and folders are no error.
    std::string single = dir.write("work/Single.txt", "x");
    fs::permissions(single, fs::perms::owner_read);
    util->Kill(dir / "WORK/single.txt");
    EXPECT_FALSE(fs::exists(single));
    util->Kill(dir / "work/fehlt.txt");
    util->Kill(dir / "work/folder.tmp");
    util->Kill("");
    EXPECT_TRUE(fs::is_directory(dir / "work/folder.tmp"));
    EXPECT_TRUE(fs::exists(dir / "work/c.doc"));
}

TEST_F(UtilFilesTest, RenameToDollarReplacesTheLastCharacter) {
    std::string file = dir.write("a.txt", "neu");
    dir.write("a.tx$", "alt");
    EXPECT_TRUE(util->RenameToDollar(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(TempDir::read(dir / "a.tx$"), "neu");

    // Without the file there is nothing to rename, and the "$" file of that name stays.
    dir.write("b.tx$", "bleibt");
    EXPECT_FALSE(util->RenameToDollar(dir / "b.txt"));
    EXPECT_EQ(TempDir::read(dir / "b.tx$"), "bleibt");
    // A wildcard name renames nothing and deletes nothing.
    EXPECT_FALSE(util->RenameToDollar(dir / "*.txt"));
    EXPECT_TRUE(fs::exists(dir / "a.tx$"));
    EXPECT_FALSE(util->RenameToDollar(""));
}

TEST_F(UtilFilesTest, MkFolderCreatesTheFoldersBeforeEachSeparator) {
    util->MkFolder(dir / "a\\b/file.doc");
    EXPECT_TRUE(fs::is_directory(dir / "a/b"));
    EXPECT_FALSE(fs::exists(dir / "a/b/file.doc"));
    util->MkFolder(dir / "a\\b\\c\\");  // existing levels are fine
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    // A drive letter reaches its root; an unknown drive makes no folder anywhere and raises nothing.
    util->MkFolder("Q:\\x\\y\\");
    EXPECT_FALSE(fs::exists("Q:"));
    os::setDriveRoot('Q', dir / "q");
    util->MkFolder("Q:\\x\\y\\");
    EXPECT_TRUE(fs::is_directory(dir / "q/x/y"));
}

TEST_F(UtilFilesTest, RunAndWaitReturnsWhenTheProgramHasEnded) {
    std::string out = dir / "ran.txt";
    std::string script =
        dir.write("bin/slow.sh", "#!/bin/sh\nsleep 0.2\nprintf '%s|%s' \"$1\" \"$2\" > \"$3\"\n");
    fs::permissions(script, fs::perms::owner_all);
    util->RunAndWait("\"" + script + "\" \"zwei Worte\" $HOME;echo \"" + out + "\"");
    EXPECT_EQ(TempDir::read(out), "zwei Worte|$HOME;echo");

    try {
        util->RunAndWait("\"" + (dir / "bin/fehlt.exe") + "\"");
        FAIL() << "a missing program must be reported";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), 53);
    }
}

TEST_F(UtilFilesTest, DocumentsOpenAndPrintThroughTheirPrograms) {
    std::string doc = dir.write("Dokumente/Brief Müller.doc", "x");
    os::setDriveRoot('X', dir.path());
    std::string opened = dir / "opened.txt";
    os::setShellProgram(os::ShellVerb::Open, "\"" + recorder(opened) + "\" --open");
    EXPECT_GT(util->StartDoc("X:\\dokumente\\brief müller.DOC"), 32);
    EXPECT_EQ(awaitFile(opened), "--open\n" + doc + "\n");

    std::string printed = dir / "printed.txt";
    os::setShellProgram(os::ShellVerb::Print, "\"" + recorder(printed) + "\" -d office");
    EXPECT_GT(util->StartPrint(doc), 32);
    EXPECT_EQ(awaitFile(printed), "-d\noffice\n" + doc + "\n");

    EXPECT_EQ(util->StartDoc(dir / "Dokumente/fehlt.doc"), os::shell::kFileNotFound);
    EXPECT_EQ(util->StartDoc(dir / "fehlt/a.doc"), os::shell::kPathNotFound);
    EXPECT_EQ(util->StartPrint(""), os::shell::kFileNotFound);
    os::setShellProgram(os::ShellVerb::Open, {});
    os::setShellProgram(os::ShellVerb::Print, {});

    // A program runs itself.
    std::string ran = dir / "ran.txt";
    std::string program = dir.write("bin/prog.sh", "#!/bin/sh\necho lief > \"" + ran + "\"\n");
    fs::permissions(program, fs::perms::owner_all);
    EXPECT_GT(util->StartApplication(program), 32);
    EXPECT_EQ(awaitFile(ran), "lief\n");
}

TEST_F(UtilFilesTest, PrintingReachesThePrinterOrReportsWhyNot) {
    test::PrivateCups cups;
    ASSERT_TRUE(cups.running()) << cups.problem();
    test::CupsClient client(cups.socket(), cups.serverRoot());
    os::setShellProgram(os::ShellVerb::Print, {});
    const std::string doc = dir.write("Dokumente/Exposé Müller.txt", "Exposé Musterstraße 1\n");
    EXPECT_GT(util->StartPrint(doc), 32);
    const fs::path printed = cups.printed("Buero");  // the scheduler's default
    for (int i = 0; i < 1000 && (!fs::exists(printed) || fs::file_size(printed) == 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(TempDir::read(printed.string()), "Exposé Musterstraße 1\n")
        << TempDir::read(cups.serverRoot() + "/log/error_log");

    // A printer the scheduler does not know, and no scheduler at all: failures, not a started job.
    os::setShellProgram(os::ShellVerb::Print, "lp -d Fehlt");
    EXPECT_EQ(util->StartPrint(doc), os::shell::kNoAssociation);
    os::setShellProgram(os::ShellVerb::Print, {});
    {
        test::CupsClient nobody("/tmp/kxcups-none-" + std::to_string(::getpid()) + "/cups.sock");
        EXPECT_EQ(util->StartPrint(doc), os::shell::kNoAssociation);
    }
    // A print program that is missing is no association either; a missing document is reported first.
    os::setShellProgram(os::ShellVerb::Print, "kx-kein-druckprogramm");
    EXPECT_EQ(util->StartPrint(doc), os::shell::kNoAssociation);
    os::setShellProgram(os::ShellVerb::Print, {});
    EXPECT_EQ(util->StartPrint(dir / "Dokumente/fehlt.txt"), os::shell::kFileNotFound);
}

TEST_F(UtilFilesTest, LogFileAppendsPrivatelyAndIgnoresItsFailures) {
    std::string log = util->GetTempPath() + "kxdb.log";
    Variant entry("18.12.2008 14:05:09 80040E14");
    util->LogFile(log, entry);
    Variant number(int32_t{42});
    util->LogFile(log, number);
    Variant null = Variant::null();
    util->LogFile(log, null);
    EXPECT_EQ(TempDir::read(log), "18.12.2008 14:05:09 80040E14\r\n42\r\nNull\r\n");
    EXPECT_EQ(modeOf(log), 0600u);

    // A link planted under the log's name is not followed.
    std::string target = dir.write("target.txt", "unberührt");
    std::string planted = util->GetTempPath() + "planted.log";
    fs::create_symlink(target, planted);
    util->LogFile(planted, entry);
    EXPECT_EQ(TempDir::read(target), "unberührt");

    std::string missing = dir / "fehlt/kxdb.log";
    EXPECT_NO_THROW(util->LogFile(missing, entry));
    EXPECT_FALSE(fs::exists(missing));
}

// A FIFO at the name of a log or an INI file: every member returns at once with what it answers
// for a file it cannot use. Each runs in a child process with a watchdog, so a member that waits
// on the pipe fails the test instead of hanging.
TEST_F(UtilFilesTest, AFifoInPlaceOfALogOrAnIniFileIsNeverWaitedOn) {
    std::string fifo = util->GetTempPath() + "pipe.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* member;
        std::function<std::string()> call;
        std::string answer;
    };
    const Case cases[] = {
        {"LogFile",
         [&] {
             Variant entry("Eintrag");
             util->LogFile(fifo, entry);
             return std::string("returned");
         },
         "returned"},
        {"IniGet",
         [&] {
             std::string def = "Vorgabe";
             return util->IniGet("LOGIN", "SERVERNAME", def, fifo);
         },
         "Vorgabe"},
        {"IniWrite",
         [&] {
             std::string value = "x";
             util->IniWrite("LOGIN", "SERVERNAME", value, fifo);
             return std::string("returned");
         },
         "returned"},
        {"File2Str", [&] { return util->File2Str(fifo); }, ""},
        {"IsReadingPossible", [&] { return std::string(util->IsReadingPossible(fifo) ? "yes" : "no"); }, "no"},
    };
    for (const Case& c : cases) {
        const auto outcome = kx::test::callInChild(c.call);
        ASSERT_TRUE(outcome) << c.member << " waited on the FIFO";
        EXPECT_EQ(*outcome, c.answer) << c.member;
    }
    EXPECT_TRUE(fs::is_fifo(fifo));

    // Trace raises the file errors: the FIFO is named as what it is.
    const std::string debug = util->GetTempPath() + "debug.txt";
    ASSERT_EQ(::mkfifo(debug.c_str(), 0600), 0);
    const auto traced = kx::test::errorInChild([&] { util->Trace("Zeile"); });
    ASSERT_TRUE(traced) << "Trace waited on the FIFO";
    EXPECT_EQ(*traced, "error 75: Path/File access error: " + debug + " is a FIFO (named pipe), not a regular file");
}

TEST_F(UtilFilesTest, TraceWritesDebugTxtOnDriveCOrInTheTempFolder) {
    util->Trace("erste Zeile");
    EXPECT_EQ(TempDir::read(util->GetTempPath() + "debug.txt"), "erste Zeile\r\n");

    fs::create_directory(dir / "c");
    os::setDriveRoot('C', dir / "c");
    util->Trace("auf C:");
    EXPECT_EQ(TempDir::read(dir / "c/debug.txt"), "auf C:\r\n");

    // Trace reports its failures.
    os::setDriveRoot('C', dir / "fehlt");
    EXPECT_THROW(util->Trace("x"), AutomationError);
}

TEST_F(UtilFilesTest, FileQueriesAnswerEmptyOrFalseWhenTheyCannotRead) {
    std::string file = dir.write("Alt.txt",
                                 "Gr\xFC\xDF"
                                 "e\r\n");
    os::setFileDate(file, 39800.5);
    EXPECT_EQ(util->filedate(dir / "alt.TXT").serial, 39800.5);
    EXPECT_EQ(util->filedate(dir / "fehlt.txt").serial, 0.0);
    EXPECT_EQ(util->File2Str(file), "Grüße\r\n");
    EXPECT_EQ(util->File2Str(dir / "fehlt.txt"), "");
    EXPECT_EQ(util->File2Str(dir.path()), "");
    EXPECT_EQ(util->GetShortName(file), file);
    EXPECT_EQ(util->GetShortName(dir.path()), dir.path());
    EXPECT_EQ(util->GetShortName(dir / "fehlt.txt"), "");

    EXPECT_TRUE(util->IsReadingPossible(file));
    fs::permissions(file, fs::perms::owner_read);
    EXPECT_FALSE(util->IsReadingPossible(file));
    EXPECT_FALSE(util->IsReadingPossible(dir / "fehlt.txt"));

    EXPECT_FALSE(util->IsDebugMode());
    std::string system = util->GetSystem32Folder();
    EXPECT_TRUE(fs::is_directory(system));
    EXPECT_NE(system.back(), '/');
}

TEST_F(UtilFilesTest, MyChdirFollowsDriveLetters) {
    fs::path before = fs::current_path();
    fs::create_directories(dir / "x/Daten");
    os::setDriveRoot('X', dir / "x");
    util->MyChdir("X:\\daten");
    EXPECT_EQ(fs::current_path(), fs::canonical(dir / "x/Daten"));
    util->MyChdir("X:");
    EXPECT_EQ(fs::current_path(), fs::canonical(dir / "x"));
    util->MyChdir("Q:\\nirgends");  // ignored
    EXPECT_EQ(fs::current_path(), fs::canonical(dir / "x"));
    fs::current_path(before);
}

TEST_F(UtilFilesTest, StripInvalidFSCharsKeepsWhatFileNamesCanHold) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a:b*c?.txt", "abc.txt"},
        {"Tab\there", "Tabhere"},
        {"\\/\"<>|x", "x"},
        {"Grüße € 2008", "Grüße € 2008"},
        {"Pfeil→Ziel", "PfeilZiel"},  // no code in the ANSI code page
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(util->StripInvalidFSChars(c.in), c.out) << c.in;
}

TEST_F(UtilFilesTest, CanonicalizeUrlEscapesAndResolvesMetaSequences) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"http://www.example.com/a b.html", "http://www.example.com/a%20b.html"},
        {"http://host/a/./b/../c.html", "http://host/a/c.html"},
        {"http://host/a/b/..", "http://host/a/"},
        {"http://host/Straße?q=a b#x", "http://host/Stra%C3%9Fe?q=a%20b#x"},
        {"http://host/already%20escaped", "http://host/already%20escaped"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(util->CanonicalizeUrl(c.in), c.out) << c.in;
    std::string longUrl = "http://host/" + std::string(400, 'a');
    EXPECT_EQ(util->CanonicalizeUrl(longUrl), longUrl);
}

TEST_F(UtilFilesTest, BenchAndSleepRunOnTheThreadsClock) {
    os::ManualClock clock;
    os::ScopedClock scoped(clock);
    clock.advance(std::chrono::milliseconds(5000));
    EXPECT_EQ(util->Bench(false), 5000);  // no start yet: from the counter's zero point
    EXPECT_EQ(util->Bench(true), 0);
    util->sleep(Variant("1500"));
    EXPECT_EQ(util->Bench(false), 1500);
    util->sleep(Variant(int32_t{-1}));  // no endless wait
    clock.advance(std::chrono::milliseconds(20));
    EXPECT_EQ(util->Bench(false), 1520);  // the start stays
    EXPECT_EQ(clock.slept(), std::chrono::milliseconds(1500));
}

TEST_F(UtilFilesTest, CurrentDomainAndUserComeFromTheSystem) {
    std::string domain = "alt", user = "alt";
    util->GetCurrentDomainAndUser(domain, user);
    EXPECT_EQ(user, os::userName());
    EXPECT_EQ(domain, os::domainName());
}

TEST_F(UtilFilesTest, ByNameTheDefaultComesBackUnchanged) {
    kx::automation::Dispatch byName(util);
    std::vector<Variant> args{"LOGIN", "x", " vorgabe ", dir / "fehlt.ini"};
    EXPECT_EQ(byName.call("iniget", args), Variant("vorgabe"));
    EXPECT_EQ(args[2], Variant(" vorgabe "));
}

}  // namespace
}  // namespace kx::connector
