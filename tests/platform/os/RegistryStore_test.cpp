#include "platform/os/RegistryStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/base/AutomationError.h"
#include "tests/platform/os/TempDir.h"

namespace kx::os {
namespace {

using testing::TempDir;

TEST(RegistryStoreTest, TypedValuesWithNamesWithoutRegardToCase) {
    TempDir dir;
    RegistryStore store(dir / "reg");
    const std::string key = "Software\\Kexaro\\Client";
    store.setValue(Hive::CurrentUser, key, "Path", RegistryValue::string("C:\\Kexaro  "));
    store.setValue(Hive::CurrentUser, "software\\KEXARO\\client\\", "Count", RegistryValue::dword(65537));
    store.setValue(Hive::CurrentUser, key, "Blob", RegistryValue::binary({0, 1, 0xFF, '\t', '\n'}));
    store.setValue(Hive::CurrentUser, key, "Expand", RegistryValue::expandString("%TEMP%\\x\ty\nz"));
    store.setValue(Hive::CurrentUser, key, "", RegistryValue::string("default value"));

    EXPECT_EQ(store.value(Hive::CurrentUser, "SOFTWARE\\kexaro\\CLIENT", "path")->text(), "C:\\Kexaro  ");
    EXPECT_EQ(store.value(Hive::CurrentUser, key, "COUNT")->number(), 65537u);
    EXPECT_EQ(store.value(Hive::CurrentUser, key, "blob")->bytes(),
              (std::vector<std::uint8_t>{0, 1, 0xFF, '\t', '\n'}));
    EXPECT_EQ(*store.value(Hive::CurrentUser, key, "expand"), RegistryValue::expandString("%TEMP%\\x\ty\nz"));
    EXPECT_EQ(store.value(Hive::CurrentUser, key, "")->text(), "default value");
    EXPECT_FALSE(store.value(Hive::CurrentUser, key, "missing"));
    EXPECT_FALSE(store.value(Hive::LocalMachine, key, "Path"));  // hives are separate

    // A new write keeps the name's first spelling; the type follows the value.
    store.setValue(Hive::CurrentUser, key, "PATH", RegistryValue::dword(7));
    EXPECT_EQ(store.valueNames(Hive::CurrentUser, key),
              (std::vector<std::string>{"", "Blob", "Count", "Expand", "Path"}));
    EXPECT_EQ(store.value(Hive::CurrentUser, key, "path")->number(), 7u);

    EXPECT_EQ(store.subKeys(Hive::CurrentUser, "software"), std::vector<std::string>{"Kexaro"});
    EXPECT_TRUE(store.deleteValue(Hive::CurrentUser, key, "BLOB"));
    EXPECT_FALSE(store.deleteValue(Hive::CurrentUser, key, "blob"));
    EXPECT_TRUE(store.deleteKey(Hive::CurrentUser, "SOFTWARE\\Kexaro"));
    EXPECT_FALSE(store.keyExists(Hive::CurrentUser, key));
    EXPECT_TRUE(store.keyExists(Hive::CurrentUser, "Software"));
}

// Keys nest as deep as the registry allows (512 levels); a deeper key is refused, and one in a
// file written by another program is left out, with the rest of the file read.
TEST(RegistryStoreTest, KeysNestedTooDeeplyAreRefused) {
    TempDir dir;
    RegistryStore store(dir / "reg");
    auto path = [](size_t levels) {
        std::string key = "K";
        for (size_t i = 1; i < levels; ++i) key += "\\K";
        return key;
    };
    store.setValue(Hive::CurrentUser, path(512), "Deep", RegistryValue::dword(1));
    EXPECT_EQ(store.value(Hive::CurrentUser, path(512), "deep")->number(), 1u);
    for (size_t levels : {size_t{513}, size_t{200000}}) {
        EXPECT_THROW(store.setValue(Hive::CurrentUser, path(levels), "Deep", RegistryValue::dword(2)),
                     automation::AutomationError);
        EXPECT_THROW(store.createKey(Hive::CurrentUser, path(levels)), automation::AutomationError);
        EXPECT_FALSE(store.keyExists(Hive::CurrentUser, path(levels)));
    }
    EXPECT_EQ(store.value(Hive::CurrentUser, path(512), "deep")->number(), 1u);

    std::string escaped = "K";
    for (int i = 1; i < 200000; ++i) escaped += "\\\\K";
    std::filesystem::create_directories(std::filesystem::path(store.hiveFile(Hive::LocalMachine)).parent_path());
    std::ofstream(store.hiveFile(Hive::LocalMachine), std::ios::binary)
        << "KXREG 1\nK\t" << escaped << "\nV\t" << escaped << "\tDeep\t4\t3\nV\tSoftware\tPlain\t4\t5\n";
    EXPECT_EQ(store.value(Hive::LocalMachine, "Software", "Plain")->number(), 5u);
    EXPECT_EQ(store.subKeys(Hive::LocalMachine, ""), std::vector<std::string>{"Software"});
    store.setValue(Hive::LocalMachine, "Software", "Plain", RegistryValue::dword(6));
    EXPECT_EQ(store.value(Hive::LocalMachine, "Software", "Plain")->number(), 6u);
}

TEST(RegistryStoreTest, NamesNeverLeaveTheStoreFolder) {
    TempDir dir;
    RegistryStore store(dir / "reg");
    const char* hostile[] = {"..\\..\\..\\outside", "/etc/passwd", "..", "../../x",
                             "a\\..\\..\\b",        "C:\\Windows"};
    for (const char* name : hostile) {
        store.setValue(Hive::CurrentUser, name, name, RegistryValue::string("v"));
        EXPECT_EQ(store.value(Hive::CurrentUser, name, name)->text(), "v") << name;
    }
    store.setValue(Hive::ClassesRoot, "KXConnector.Application\\CLSID", "", RegistryValue::string("{x}"));
    // Only the two hive files exist, inside the root, private to the user.
    std::vector<std::string> files;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
        files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{dir / "reg", dir / "reg/HKEY_CLASSES_ROOT.reg",
                                               dir / "reg/HKEY_CURRENT_USER.reg"}));
    struct stat st {};
    ::stat((dir / "reg").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::stat((dir / "reg/HKEY_CURRENT_USER.reg").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(RegistryStoreTest, UnknownRootKeysAreRecognised) {
    EXPECT_EQ(hiveFromValue(0x80000001u), Hive::CurrentUser);
    EXPECT_FALSE(hiveFromValue(0));
    EXPECT_FALSE(hiveFromValue(0x80000007u));
}

}  // namespace
}  // namespace kx::os
