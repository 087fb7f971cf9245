#include "platform/os/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "platform/base/AutomationError.h"
#include "platform/os/FileSystem.h"
#include "platform/os/RegistryStore.h"
#include "platform/os/TemporaryFile.h"
#include "support/Processes.h"
#include "tests/platform/os/TempDir.h"

namespace kx::os {
namespace {

using testing::TempDir;

constexpr const char* kLogin =
    "; login of the installation\r\n"
    "[LOGIN]\r\n"
    "SERVERNAME = srv01  \r\n"
    "LoginName=\"sa \"\r\n"
    "PASSWORD=\r\n"
    "DATABASENAME=crm\r\n"
    "\r\n"
    "[Options]\r\n"
    "SqlTimeOut=30\r\n"
    "[options]\r\n"
    "SqlTimeOut=99\r\n";

TEST(IniFileTest, ReadsLikeGetPrivateProfileString) {
    TempDir dir;
    std::string file = dir.write("Sql/SQL.INI", kLogin);
    std::string path = dir.path() + "\\sql\\sql.ini";
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"LOGIN", "SERVERNAME", "srv01"},  // trimmed
        {"login", "servername", "srv01"},  // any case
        {"Login", "LOGINNAME", "sa "},     // quotes removed, inner blank kept
        {"LOGIN", "PASSWORD", ""},         // present but empty: not the default
        {"OPTIONS", "SqlTimeOut", "30"},   // first section of a name wins
        {"OPTIONS", "ConnectionTimeOut", "dflt"},
        {"MISSING", "x", "dflt"},
        {"; login of the installation", "x", "dflt"},
    };
    for (const auto& c : cases) EXPECT_EQ(iniGet(c.section, c.key, "dflt", path), c.expected) << c.key;
    EXPECT_EQ(iniGet("LOGIN", "SERVERNAME", "dflt", dir / "none.ini"), "dflt");
}

TEST(IniFileTest, WindowsCodePageContentReadsAndStaysInItsEncoding) {
    TempDir dir;
    // "Aktivitätenarten" and "Büro" in Windows-1252, LF line ends.
    std::string original =
        "[Aktivit\xE4tenarten]\nTyp1=B\xFCro\nTyp2=Stra\xDF"
        "e \x80 5\n[PicObj]\nPicFilter=*.jpg\n";
    std::string file = dir.write("kexaro.ini", original);
    EXPECT_EQ(iniGet("AKTIVITÄTENARTEN", "typ1", "", file), "Büro");
    EXPECT_EQ(iniGet("Aktivitätenarten", "Typ2", "", file), "Straße € 5");

    iniWrite("aktivitätenarten", "TYP1", "Küche", file);
    iniWrite("PicObj", "DocFilter", "*.pdf;*.tif", file);
    std::string expected =
        "[Aktivit\xE4tenarten]\nTyp1=K\xFC"
        "che\nTyp2=Stra\xDF"
        "e \x80 5\n[PicObj]\nPicFilter=*.jpg\nDocFilter=*.pdf;*.tif\n";
    EXPECT_EQ(TempDir::read(file), expected);
}

TEST(IniFileTest, WritesKeepOtherLinesAndCreateWhatIsMissing) {
    TempDir dir;
    std::string file = dir.write("GUI.INI", kLogin);
    iniWrite("login", "servername", "srv02", file);  // keeps the key's spelling
    iniWrite("LOGIN", "NewKey", "v", file);          // after the section's last line, before the blank
    iniWrite("Neu", "Schlüssel", "Wert mit = Zeichen", file);
    std::string expected =
        "; login of the installation\r\n"
        "[LOGIN]\r\n"
        "SERVERNAME=srv02\r\n"
        "LoginName=\"sa \"\r\n"
        "PASSWORD=\r\n"
        "DATABASENAME=crm\r\n"
        "NewKey=v\r\n"
        "\r\n"
        "[Options]\r\n"
        "SqlTimeOut=30\r\n"
        "[options]\r\n"
        "SqlTimeOut=99\r\n"
        "[Neu]\r\n"
        "Schlüssel=Wert mit = Zeichen\r\n";
    EXPECT_EQ(TempDir::read(file), expected);
    EXPECT_EQ(iniGet("NEU", "SCHLÜSSEL", "", file), "Wert mit = Zeichen");

    std::string created = dir.path() + "\\Profiles\\new.ini";
    std::filesystem::create_directory(dir / "Profiles");
    iniWrite("S", "k", "1", created);
    EXPECT_EQ(TempDir::read(dir / "Profiles/new.ini"), "[S]\r\nk=1\r\n");

    iniDeleteKey("login", "password", file);
    EXPECT_EQ(iniGet("LOGIN", "PASSWORD", "gone", file), "gone");
    iniDeleteSection("OPTIONS", file);
    EXPECT_EQ(iniGet("Options", "SqlTimeOut", "", file), "99");  // the second section of that name remains
}

TEST(IniFileTest, StrayCarriageReturnsAreLineEndsNotValues) {
    TempDir dir;
    std::string file = dir.write("old.ini", "[S]\nk=1\r\r\nlast=2\r");
    EXPECT_EQ(iniGet("S", "k", "", file), "1");
    EXPECT_EQ(iniGet("S", "last", "", file), "2");
    iniWrite("S", "n", "3", file);
    EXPECT_EQ(TempDir::read(file), "[S]\nk=1\nlast=2\nn=3\n");
}

TEST(IniFileTest, RefusesNamesAndValuesThatWouldAddLines) {
    TempDir dir;
    std::string file = dir.write("a.ini", "[S]\r\nk=1\r\n");
    auto number = [&](auto&& f) {
        try {
            f();
        } catch (const automation::AutomationError& e) {
            return e.number();
        }
        return 0;
    };
    EXPECT_EQ(number([&] { iniWrite("S", "k", "1\r\n[Evil]\r\nx=1", file); }), 5);
    EXPECT_EQ(number([&] { iniWrite("S", "a=b", "1", file); }), 5);
    EXPECT_EQ(number([&] { iniWrite("S]x", "a", "1", file); }), 5);
    EXPECT_EQ(number([&] { iniWrite("S", "", "1", file); }), 5);
    EXPECT_EQ(TempDir::read(file), "[S]\r\nk=1\r\n");
}

TEST(IniFileTest, ConcurrentWritersLoseNoUpdate) {
    TempDir dir;
    std::string file = dir / "shared.ini";
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
                iniWrite("S" + std::to_string(t % 2), "k" + std::to_string(t) + "_" + std::to_string(i), "v",
                         file);
        });
    }
    for (auto& w : writers) w.join();
    IniFile ini = IniFile::load(file);
    EXPECT_EQ(ini.keys("S0").size() + ini.keys("S1").size(), 100u);
    EXPECT_EQ(ini.sections().size(), 2u);
}

// A writer killed while it makes a new settings file (an INI file, a hive of the registry store)
// leaves no file under the final name, never an empty or half written one: readers see the file
// as missing, and the next write makes it whole.
TEST(IniFileTest, ANewSettingsFileTakesItsNameOnlyWhole) {
    const std::string value(8192, 'v');
    struct Writer {
        const char* name;
        std::function<void(const TempDir&)> write;
        std::function<std::string(const TempDir&)> read;  // the value the file holds, "" when none
        const char* file;
    };
    const Writer writers[] = {
        {"INI file", [&](const TempDir& d) { iniWrite("S", "k", value, d / "neu.ini"); },
         [](const TempDir& d) { return iniGet("S", "k", "", d / "neu.ini"); }, "neu.ini"},
        {"registry store",
         [&](const TempDir& d) {
             RegistryStore(d.path()).setValue(Hive::CurrentUser, "Software\\KX", "k",
                                              RegistryValue::string(value));
         },
         [](const TempDir& d) {
             const auto v = RegistryStore(d.path()).value(Hive::CurrentUser, "Software\\KX", "k");
             return v && v->text() ? *v->text() : std::string();
         },
         "HKEY_CURRENT_USER.reg"},
    };
    for (const Writer& writer : writers)
        for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{4096}}) {
            SCOPED_TRACE(std::string(writer.name) + ", killed past byte " + std::to_string(limit));
            TempDir dir;
            ASSERT_TRUE(kx::test::killedWhileWriting(limit, [&] { writer.write(dir); }));
            EXPECT_FALSE(std::filesystem::exists(dir / writer.file));
            for (const auto& e : std::filesystem::directory_iterator(dir.path()))
                EXPECT_TRUE(isTemporaryName(e.path().filename().string())) << e.path();
            EXPECT_EQ(writer.read(dir), "");

            writer.write(dir);
            EXPECT_EQ(writer.read(dir), value);
            for (const auto& e : std::filesystem::directory_iterator(dir.path()))
                EXPECT_FALSE(isTemporaryName(e.path().filename().string())) << e.path();
        }
}

}  // namespace
}  // namespace kx::os
