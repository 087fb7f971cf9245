#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "connector/util/cBrowseDir.h"
#include "connector/util/cRegistry.h"
#include "connector/util/cSysInfo.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/errorkit/ErrorKit.h"
#include "platform/os/Path.h"
#include "platform/os/RegistryStore.h"
#include "platform/os/SystemInfo.h"
#include "platform/ui/ScriptedUi.h"
#include "support/Registration.h"
#include "tests/platform/os/TempDir.h"

namespace kx::connector {
namespace {

using namespace kx::automation;
using kx::os::Hive;
using kx::os::RegistryValue;

// --- cRegistry ----------------------------------------------------------------------------------

class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("KX_REGISTRY_DIR");
        if (old) previous_ = old;
        ::setenv("KX_REGISTRY_DIR", dir.path().c_str(), 1);
        reg->sethKey(HKEY_CURRENT_USER);
        reg->setSection("Software\\Kexaro\\Client");
    }
    void TearDown() override {
        if (previous_)
            ::setenv("KX_REGISTRY_DIR", previous_->c_str(), 1);
        else
            ::unsetenv("KX_REGISTRY_DIR");
    }

    kx::os::testing::TempDir dir;
    kx::os::RegistryStore store{dir.path()};
    Ptr<cRegistry> reg = make<cRegistry>();
    std::optional<std::string> previous_;
};

TEST_F(RegistryTest, WritesReadsAndForgetsStringValues) {
    reg->setStrKey("Pfad", "  C:\\Kexaro  ");
    EXPECT_EQ(store.value(Hive::CurrentUser, "software\\kexaro\\client", "PFAD"),
              RegistryValue::string("  C:\\Kexaro  "));
    EXPECT_EQ(reg->GetStrKey("pfad", "def"), "C:\\Kexaro");

    // A value deleted behind the object's back reads as the default again.
    ASSERT_TRUE(store.deleteValue(Hive::CurrentUser, "Software\\Kexaro\\Client", "Pfad"));
    EXPECT_EQ(reg->GetStrKey("Pfad", "def"), "def");
    ASSERT_TRUE(store.deleteKey(Hive::CurrentUser, "Software\\Kexaro"));
    EXPECT_EQ(reg->GetStrKey("Pfad", "def"), "def");
}

TEST_F(RegistryTest, ValuesOfEveryTypeReadAsText) {
    struct Case {
        const char* name;
        RegistryValue value;
        const char* result;
    } cases[] = {
        {"Blanks", RegistryValue::string("   "), "def"},
        {"Leer", RegistryValue::string(""), "def"},
        {"Eins", RegistryValue::dword(1), "1"},
        {"Hoch", RegistryValue::dword(65537), "1"},  // only the low 16 bits count
        {"Grenze", RegistryValue::dword(32767), "32767"},
        {"Ueber", RegistryValue::dword(40000), "def"},  // low 16 bits overflow a 16-bit number
        {"Null", RegistryValue::dword(0), "0"},
        {"Expand", RegistryValue::expandString("%TEMP%\\x"), "%TEMP%\\x"},
        {"Binaer", RegistryValue::binary({'a', 'b', 0, 'c'}), "ab"},
        {"MitNul", RegistryValue::string(std::string("vor\0nach", 8)), "vor"},
        {"Lang", RegistryValue::string(std::string(256, 'x')), "def"},  // does not fit the read's buffer
        {"Passt", RegistryValue::string(std::string(255, 'x')), nullptr},
    };
    for (const auto& c : cases)
        store.setValue(Hive::CurrentUser, "Software\\Kexaro\\Client", c.name, c.value);
    for (const auto& c : cases) {
        const std::string expected = c.result ? c.result : std::string(255, 'x');
        EXPECT_EQ(reg->GetStrKey(c.name, "def"), expected) << c.name;
    }
}

TEST_F(RegistryTest, WithoutARootNothingIsReadOrWritten) {
    auto fresh = make<cRegistry>();
    fresh->setSection("Software\\Kexaro\\Client");
    EXPECT_EQ(fresh->hKey(), static_cast<kxHKey>(0));
    store.setValue(Hive::CurrentUser, "Software\\Kexaro\\Client", "Pfad", RegistryValue::string("x"));
    EXPECT_EQ(fresh->GetStrKey("Pfad", "def"), "def");
    fresh->setStrKey("Neu", "y");
    EXPECT_FALSE(store.value(Hive::CurrentUser, "Software\\Kexaro\\Client", "Neu"));
    EXPECT_TRUE(store.subKeys(Hive::ClassesRoot, "").empty());
}

TEST_F(RegistryTest, KeyNamesStayInsideTheStore) {
    reg->setSection("..\\..\\..\\etc");
    reg->setStrKey("../../passwd", "x");
    EXPECT_EQ(reg->GetStrKey("../../passwd", "def"), "x");
    // The only file written is the hive file of the root key.
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
        if (e.is_regular_file()) files.push_back(e.path().string());
    EXPECT_EQ(files, std::vector<std::string>{store.hiveFile(Hive::CurrentUser)});
}

TEST_F(RegistryTest, AStoreThatCannotBeWrittenGoesToTheKit) {
    // The store's folder would have to be made below a plain file.
    ::setenv("KX_REGISTRY_DIR", (dir.write("datei", "x") + "/registry").c_str(), 1);
    errorkit::ScriptedPolicy kit;
    errorkit::ScopedPolicy useKit(kit);
    reg->setStrKey("Pfad", "x");
    ASSERT_EQ(kit.reports().size(), 1u);
    EXPECT_EQ(kit.reports()[0].label, "Property (Let) strKey");
    EXPECT_EQ(kit.reports()[0].source, "cRegistry");
    // Reading that store finds nothing and gives the default, without a report.
    EXPECT_EQ(reg->GetStrKey("Pfad", "def"), "def");
    EXPECT_EQ(kit.reports().size(), 1u);
}

TEST_F(RegistryTest, LateBoundThroughTheIndexedProperty) {
    kx::test::useTemporaryClassStore();
    kx::test::registerBuildLibrary("libkxconnector.so");
    Dispatch r = createObject("KXConnector.cRegistry");
    r.let("hKey", Variant(static_cast<int32_t>(HKEY_LOCAL_MACHINE)));
    r.let("Section", Variant("Software\\Kexaro"));
    r.let("strKey", {"Version"}, Variant("5.1"));
    EXPECT_EQ(r.call("GetStrKey", {"version", ""}), Variant("5.1"));
    EXPECT_EQ(r.get("hKey"), Variant(static_cast<int32_t>(0x80000002u)));
}

// --- cSysInfo -----------------------------------------------------------------------------------

TEST(SysInfoTest, ReportsTheRunningSystem) {
    auto info = make<cSysInfo>();
    const auto v = kx::os::osVersion();
    EXPECT_EQ(info->MajorVersion(), v.major);
    EXPECT_EQ(info->MinorVersion(), v.minor);
    EXPECT_TRUE(info->IsWinNT());
    EXPECT_EQ(info->Platform(), "Windows NT");
    EXPECT_EQ(info->CSDVersion().size(), cSysInfo::kCSDVersionLength);
    EXPECT_EQ(info->GetComputerName(), kx::os::computerName());
    EXPECT_EQ(info->GetComputerName().find(' '), std::string::npos);
}

TEST(SysInfoTest, RecordRules) {
    auto info = make<cSysInfo>();
    struct Case {
        cSysInfo::VersionRecord record;
        int32_t build;
        bool nt, win95;
        const char* version;
    } cases[] = {
        {{5, 1, 2600, 2, "Service Pack 3"}, 2600, true, false, "Windows NT v5.1, Build 2600"},
        {{4, 10, 0x0A0A08CEu, 1, ""}, 2254, false, true, "Windows 95 v4.10, Build 2254"},
        {{6, 0, 0x8000u, 2, ""}, -32768, true, false, "Windows NT v6.0, Build -32768"},
        {{3, 1, 0xFFFFu, 0, ""}, -1, false, false, "Windows NT v3.1, Build -1"},
        {{}, 0, false, false, "Windows NT v0.0, Build 0"},
    };
    for (const auto& c : cases) {
        info->setRecord(c.record);
        EXPECT_EQ(info->BuildNumber(), c.build) << c.version;
        EXPECT_EQ(info->IsWinNT(), c.nt) << c.version;
        EXPECT_EQ(info->IsWin95(), c.win95) << c.version;
        EXPECT_EQ(info->Version(), c.version);
    }
    info->setRecord({5, 1, 2600, 2, "Service Pack 3"});
    EXPECT_EQ(info->CSDVersion(), "Service Pack 3" + std::string(128 - 14, '\0'));
}

// --- cFolder ------------------------------------------------------------------------------------

TEST(FolderTest, BrowseReturnsTheChoiceOrLeavesTheNameAlone) {
    kx::ui::ScriptedUi ui(true);
    kx::ui::ScopedUi useUi(ui);
    auto f = make<cFolder>();
    std::string name = "vorher";
    ui.answerFolder(std::nullopt);
    EXPECT_EQ(f->Browse(0, "Ordner wählen", name), "");
    EXPECT_EQ(name, "vorher");

    ui.answerFolder(kx::ui::FolderChoice{"/home/u/Dokumente", "Eigene Dateien"});
    EXPECT_EQ(f->Browse(0, "Ordner wählen", name), "/home/u/Dokumente");
    EXPECT_EQ(name, "Eigene Dateien");
    EXPECT_EQ(ui.events(kx::ui::UiEvent::Kind::FolderBrowser).at(0).title, "Ordner wählen");
}

TEST(FolderTest, DocumentsFolderHasNoTrailingSeparator) {
    auto f = make<cFolder>();
    const std::string docs = f->GetDocumentsFolder();
    ASSERT_FALSE(docs.empty());
    EXPECT_NE(docs.back(), '/');
    EXPECT_EQ(docs, cFolder::GetFolder(5));
}

TEST(FolderTest, FolderKindsMapToSpecialFolderNumbers) {
    const std::pair<int16_t, int32_t> cases[] = {{-1, 0},  {1, 0},   {2, 2},  {5, 5},
                                                 {11, 11}, {12, 16}, {35, 39}};
    for (auto [kind, number] : cases) EXPECT_EQ(cFolder::GetFolderValue(kind), number) << kind;
    EXPECT_EQ(cFolder::GetFolder(3), "");  // a kind this system has no folder for
}

TEST(FolderTest, UncPathOfMappedDrivesOnly) {
    kx::os::clearPathMappings();
    kx::os::setDriveRoot('X', "/srv/daten", "\\\\server\\share");
    auto f = make<cFolder>();
    const std::pair<const char*, const char*> cases[] = {
        {"X:\\Daten\\a.doc", "\\\\server\\share\\Daten\\a.doc"},
        {"x:\\", "\\\\server\\share\\"},
        {"\\\\other\\share\\a.doc", "\\\\other\\share\\a.doc"},
        {"X:\\a\\\\b", "X:\\a\\\\b"},  // a double backslash anywhere: unchanged
        {"Daten\\a.doc", "Daten\\a.doc"},
        {"X:", "X:"},
        {"C:\\Daten\\a.doc", "C:\\Daten\\a.doc"},  // not a network drive
        {"", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(f->GetUncPath(in), out) << in;
    kx::os::clearPathMappings();
}

}  // namespace
}  // namespace kx::connector
