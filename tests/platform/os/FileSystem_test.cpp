#include "platform/os/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>

#include "platform/base/AutomationError.h"
#include "platform/base/DateSerial.h"
#include "tests/platform/os/TempDir.h"

namespace kx::os {
namespace {

using automation::AutomationError;
using testing::TempDir;

int errorOf(auto&& f) {
    try {
        f();
    } catch (const AutomationError& e) {
        return e.number();
    }
    return 0;
}

std::vector<std::string> names(const std::vector<DirEntry>& entries) {
    std::vector<std::string> out;
    for (auto& e : entries) out.push_back(e.name);
    return out;
}

TEST(WildcardTest, DirPatterns) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "readme", true},
        {"*.*", "a.b.c", true},
        {"*.jpg", "Haus.JPG", true},
        {"*.jpg", "Haus.jpeg", false},
        {"A4711-lang3#*.*", "a4711-LANG3#Garten.jpg", true},
        {"A4711-lang3#*.*", "A4711-lang30#Garten.jpg", false},
        {"A4711-*.*", "A4711-doc1#x", true},
        {"?.txt", "ä.txt", true},
        {"?.txt", "ab.txt", false},
        {"ÄRGER*", "ärger.doc", true},
        {"*.", "noext", true},
        {"*.", "has.ext", false},
        {"a*b*c", "aXXbYYbZc", true},
        {"a*b*c", "aXXbYYbZ", false},
        {"", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

class FilesTest : public ::testing::Test {
  protected:
    TempDir dir;
};

TEST_F(FilesTest, FindsLikeDirWithHiddenAndFolderFilters) {
    dir.write("pic/A4711-lang3#b.jpg", "b");
    dir.write("pic/a4711-LANG3#a.jpg", "a");
    dir.write("pic/A4711-lang30#c.jpg", "c");
    dir.write("pic/.A4711-lang3#hidden.jpg", "h");
    dir.write("pic/A4711-lang3#flag.jpg", "f");
    std::filesystem::create_directory(dir / "pic/A4711-lang3#folder.d");
    bool xattrs = ::setxattr((dir / "pic/A4711-lang3#flag.jpg").c_str(), "user.kx.probe", "1", 1, 0) == 0;
    if (xattrs) setHidden(dir / "pic/A4711-lang3#flag.jpg", true);

    std::string pattern = dir.path() + "\\PIC\\*-lang3#*.*";
    std::vector<std::string> visible = {"a4711-LANG3#a.jpg", "A4711-lang3#b.jpg"};
    if (!xattrs) visible.insert(visible.begin() + 1, "A4711-lang3#flag.jpg");
    EXPECT_EQ(names(findFiles(pattern)), visible);

    auto all = findFiles(pattern, {.files = true, .folders = true, .hidden = true});
    EXPECT_EQ(all.size(), 5u);
    EXPECT_EQ(all.front().name, ".A4711-lang3#hidden.jpg");
    EXPECT_TRUE(all.front().hidden);

    // Without wildcards: the one entry under any spelling; a folder is not a file.
    auto one = findFiles(dir.path() + "/pic/A4711-LANG3#B.JPG");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].path, dir / "pic/A4711-lang3#b.jpg");
    EXPECT_TRUE(findFiles(dir / "pic/A4711-lang3#folder.d").empty());
    EXPECT_TRUE(findFiles(dir / "missing/*.*").empty());
}

TEST_F(FilesTest, ExistenceOfFilesAndFolders) {
    std::string f = dir.write("Sub/File.txt", "x");
    EXPECT_TRUE(fileExists(dir.path() + "\\sub\\file.TXT"));
    EXPECT_FALSE(fileExists(dir / "Sub"));
    EXPECT_TRUE(folderExists(dir / "SUB"));
    EXPECT_FALSE(folderExists(f));
    EXPECT_FALSE(fileExists(""));
    EXPECT_FALSE(fileExists("Q:\\unmapped.txt"));
}

TEST_F(FilesTest, AttributesLengthAndDate) {
    std::string f = dir.write("a.txt", "12345");
    EXPECT_EQ(fileLength(f), 5);
    FileAttributes a = attributes(f);
    EXPECT_FALSE(a.readOnly || a.hidden || a.directory);

    setReadOnly(f, true);
    EXPECT_TRUE(attributes(f).readOnly);
    EXPECT_FALSE(canOpenForAppend(f));
    clearAttributes(f);
    EXPECT_FALSE(attributes(f).readOnly);
    EXPECT_TRUE(canOpenForAppend(f));
    EXPECT_TRUE(attributes(dir.write(".dot", "")).hidden);

    double when =
        automation::combineDateTime(automation::dateSerial(2021, 3, 28), automation::timeSerial(2, 30, 15));
    setFileDate(f, when);
    automation::DateParts p = automation::splitDate(fileDate(f));
    // 02:30 may not exist on the day clocks go forward; the date must survive either way.
    EXPECT_EQ(p.year, 2021);
    EXPECT_EQ(p.month, 3);
    EXPECT_EQ(p.day, 28);
    EXPECT_EQ(p.second, 15);
    double plain =
        automation::combineDateTime(automation::dateSerial(2020, 12, 24), automation::timeSerial(18, 5, 7));
    setFileDate(f, plain);
    EXPECT_DOUBLE_EQ(fileDate(f), plain);

    EXPECT_EQ(errorOf([&] { fileLength(dir / "missing.txt"); }), 53);
    EXPECT_EQ(errorOf([&] { fileDate(dir / "nofolder/x.txt"); }), 76);
}

TEST_F(FilesTest, CopyKeepsContentModeAndDateAndRespectsOverwrite) {
    std::string src = dir.write("src.doc", "content");
    double when = automation::dateSerial(2019, 5, 17);
    setFileDate(src, when);
    setReadOnly(src, true);

    copyFile(src, dir / "copy.doc", false);
    EXPECT_EQ(TempDir::read(dir / "copy.doc"), "content");
    EXPECT_TRUE(attributes(dir / "copy.doc").readOnly);
    EXPECT_DOUBLE_EQ(fileDate(dir / "copy.doc"), when);

    std::string existing = dir.write("target.doc", "old");
    EXPECT_EQ(errorOf([&] { copyFile(src, existing, false); }), 58);
    EXPECT_EQ(TempDir::read(existing), "old");
    copyFile(src, dir.path() + "\\TARGET.DOC", true);
    EXPECT_EQ(TempDir::read(existing), "content");
    // A read-only destination is not replaced even with overwrite.
    EXPECT_EQ(errorOf([&] { copyFile(existing, dir / "copy.doc", true); }), 70);

    EXPECT_EQ(errorOf([&] { copyFile(dir / "none.doc", dir / "x.doc", true); }), 53);
    EXPECT_EQ(errorOf([&] { copyFile(src, dir / "nofolder/x.doc", true); }), 76);
    EXPECT_EQ(errorOf([&] { copyFile(src, src, true); }), 70);

    std::filesystem::create_directory(dir / "into");
    dir.write("w1.jpg", "1");
    dir.write("w2.JPG", "2");
    copyFile(dir / "w*.jpg", dir.path() + "\\into", false);
    EXPECT_EQ(names(listFolder(dir / "into")), (std::vector<std::string>{"w1.jpg", "w2.JPG"}));
    EXPECT_EQ(errorOf([&] { copyFile(dir / "nomatch*.jpg", dir / "into", false); }), 53);
}

TEST_F(FilesTest, MoveFailsOnExistingTargetAndRenamesCase) {
    std::string a = dir.write("a.jpg", "A");
    std::string b = dir.write("b.jpg", "B");
    EXPECT_EQ(errorOf([&] { moveFile(a, dir.path() + "\\B.JPG"); }), 58);
    EXPECT_EQ(TempDir::read(b), "B");

    moveFile(dir.path() + "\\A.jpg", dir / "c.jpg");
    EXPECT_FALSE(fileExists(a));
    EXPECT_EQ(TempDir::read(dir / "c.jpg"), "A");

    // The same file under another spelling: renamed, not refused.
    moveFile(dir / "c.jpg", dir / "C.JPG");
    EXPECT_EQ(names(findFiles(dir / "c.*")), std::vector<std::string>{"C.JPG"});
    EXPECT_EQ(errorOf([&] { moveFile(dir / "gone.jpg", dir / "d.jpg"); }), 53);
}

TEST_F(FilesTest, ReplaceRenamesOntoAnExistingFileInOneStep) {
    std::string a = dir.write("a.jpg", "A");
    std::string b = dir.write("b.jpg", "B");
    replaceFile(a, b);
    EXPECT_FALSE(fileExists(a));
    EXPECT_EQ(TempDir::read(b), "A");
    replaceFile(b, dir / "new.jpg");  // no file there: a plain rename
    EXPECT_EQ(TempDir::read(dir / "new.jpg"), "A");
    replaceFile(dir / "NEW.JPG", dir / "new.jpg");  // the file itself
    EXPECT_EQ(TempDir::read(dir / "new.jpg"), "A");

    // Refused before anything moves: the source stays where it was.
    std::string ro = dir.write("ro.jpg", "R");
    setReadOnly(ro, true);
    std::filesystem::create_directory(dir / "folder");
    EXPECT_EQ(errorOf([&] { replaceFile(dir / "new.jpg", ro); }), 70);
    EXPECT_EQ(errorOf([&] { replaceFile(dir / "new.jpg", dir / "folder"); }), 75);
    EXPECT_EQ(errorOf([&] { replaceFile(dir / "gone.jpg", ro); }), 53);
    EXPECT_EQ(TempDir::read(dir / "new.jpg"), "A");
    EXPECT_EQ(TempDir::read(ro), "R");
}

TEST_F(FilesTest, MoveWorksAcrossFileSystems) {
    struct stat here {
    }, shm{};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    std::string target = "/dev/shm/kx-move-" + std::to_string(::getpid());
    std::string src = dir.write("tree/sub/f.txt", "deep");
    setReadOnly(src, true);
    moveFolder(dir / "tree", target);
    EXPECT_FALSE(folderExists(dir / "tree"));
    EXPECT_EQ(TempDir::read(target + "/sub/f.txt"), "deep");
    EXPECT_TRUE(attributes(target + "/sub/f.txt").readOnly);
    moveFile(target + "/sub/f.txt", dir / "back.txt");
    EXPECT_EQ(TempDir::read(dir / "back.txt"), "deep");
    deleteFolder(target, true);
}

TEST_F(FilesTest, DeleteForcesReadOnlyOnlyWhenAsked) {
    std::string ro = dir.write("ro.txt", "x");
    dir.write("rw.txt", "y");
    setReadOnly(ro, true);
    EXPECT_EQ(errorOf([&] { deleteFile(dir / "r?.txt", false); }), 70);
    EXPECT_TRUE(fileExists(dir / "rw.txt"));  // nothing deleted when one file refuses
    deleteFile(dir / "R?.TXT", true);
    EXPECT_FALSE(fileExists(ro));
    EXPECT_FALSE(fileExists(dir / "rw.txt"));
    EXPECT_EQ(errorOf([&] { deleteFile(dir / "ro.txt", true); }), 53);
}

TEST_F(FilesTest, FolderCreationCopyAndDelete) {
    createFolders(dir.path() + "\\a\\b\\c\\");
    EXPECT_TRUE(folderExists(dir / "a/b/c"));
    createFolders(dir / "A/B");  // existing under another spelling: nothing new
    EXPECT_EQ(names(listFolder(dir.path())), std::vector<std::string>{"a"});
    EXPECT_EQ(errorOf([&] { createFolder(dir / "a"); }), 58);
    EXPECT_EQ(errorOf([&] { createFolder(dir / "x/y"); }), 76);
    dir.write("file", "");
    EXPECT_EQ(errorOf([&] { createFolders(dir / "file/sub"); }), 75);

    std::string ro = dir.write("a/b/c/ro.txt", "r");
    dir.write("a/top.txt", "t");
    setReadOnly(ro, true);
    copyFolder(dir / "a", dir / "copy", false);
    EXPECT_EQ(TempDir::read(dir / "copy/b/c/ro.txt"), "r");
    EXPECT_EQ(errorOf([&] { copyFolder(dir / "a", dir / "copy", false); }), 58);
    // Overwriting replaces writable files but not a read-only one.
    EXPECT_EQ(errorOf([&] { copyFolder(dir / "a", dir / "copy", true); }), 70);
    EXPECT_EQ(errorOf([&] { deleteFolder(dir / "copy", false); }), 70);
    EXPECT_TRUE(fileExists(dir / "copy/top.txt"));
    deleteFolder(dir / "copy", true);
    EXPECT_FALSE(folderExists(dir / "copy"));
}

// Links inside a tree are copied as links and never followed, so neither a link to the tree itself
// nor one to a file outside brings anything in; a destination inside the source (also through a
// link) and a tree beyond the limits are refused before anything is copied.
TEST_F(FilesTest, CopyFolderNeverFollowsLinksAndRefusesEndlessCopies) {
    namespace fs = std::filesystem;
    const std::string src = dir / "src";
    dir.write("src/sub/a.txt", "a");
    dir.write("secret/pw", "geheim");
    fs::create_directory_symlink(".", src + "/self");
    fs::create_directory_symlink("..", src + "/sub/up");
    fs::create_symlink(dir / "secret/pw", src + "/pw");
    ::mkfifo((src + "/pipe").c_str(), 0600);

    copyFolder(src, dir / "copy", false);
    EXPECT_EQ(TempDir::read(dir / "copy/sub/a.txt"), "a");
    EXPECT_TRUE(fs::is_symlink(dir / "copy/self"));
    EXPECT_EQ(fs::read_symlink(dir / "copy/self"), ".");
    EXPECT_EQ(fs::read_symlink(dir / "copy/sub/up"), "..");
    EXPECT_EQ(fs::read_symlink(dir / "copy/pw"), dir / "secret/pw");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "copy/pipe")));
    // A link the destination holds already is replaced only when overwriting.
    EXPECT_EQ(errorOf([&] { copyFolder(src, dir / "copy", false); }), 58);
    copyFolder(src, dir / "copy", true);
    EXPECT_EQ(fs::read_symlink(dir / "copy/self"), ".");

    fs::create_directory_symlink(src, dir / "alias");
    for (const std::string& target :
         {src, src + "/export", src + "/self/export", dir / "alias/sub/x", dir.path() + "\\SRC\\export"}) {
        try {
            copyFolder(src, target, true);
            ADD_FAILURE() << target;
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), 75) << target;
            EXPECT_NE(e.description().find("lies inside the folder"), std::string::npos) << e.description();
        }
    }
    EXPECT_FALSE(fs::exists(src + "/export"));
    EXPECT_FALSE(fs::exists(src + "/sub/x"));
    // The source may itself be reached through a link, and copied beside itself.
    copyFolder(dir / "alias", dir / "copy2", false);
    EXPECT_EQ(TempDir::read(dir / "copy2/sub/a.txt"), "a");

    dir.write("deep/1/2/3/f.txt", "12345");
    struct Case {
        CopyFolderLimits limits;
        const char* reason;
    };
    for (const Case& c :
         {Case{{.depth = 2}, "deeper than 2 levels"}, Case{{.entries = 3}, "more than 3 entries"},
          Case{{.bytes = 4}, "more than 4 bytes"},
          Case{{.pathLength = (dir / "deep/1/2").size()}, "longer than"}}) {
        try {
            copyFolder(dir / "deep", dir / "deepcopy", false, c.limits);
            ADD_FAILURE() << c.reason;
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), 75);
            EXPECT_NE(e.description().find(c.reason), std::string::npos) << e.description();
        }
        EXPECT_FALSE(fs::exists(dir / "deepcopy")) << c.reason;
    }
    copyFolder(dir / "deep", dir / "deepcopy", false, {.depth = 3, .entries = 4, .bytes = 5});
    EXPECT_EQ(TempDir::read(dir / "deepcopy/1/2/3/f.txt"), "12345");
}

// Deleting a folder never reaches below a link: a link to a folder is deleted as a link, a link
// inside the tree goes as a link, and the folders they point to keep everything, read-only files
// included (which also do not stop a delete without force).
TEST_F(FilesTest, DeleteFolderRemovesLinksAsLinks) {
    namespace fs = std::filesystem;
    dir.write("ziel/a.txt", "a");
    dir.write("ziel/unter/b.txt", "b");
    setReadOnly(dir / "ziel/unter/b.txt", true);
    fs::create_directory_symlink(dir / "ziel", dir / "link");
    for (const std::string& named : {dir / "link", dir / "link/", dir.path() + "\\LINK"}) {
        SCOPED_TRACE(named);
        if (!fs::exists(fs::symlink_status(dir / "link")))
            fs::create_directory_symlink(dir / "ziel", dir / "link");
        deleteFolder(named, false);
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
        EXPECT_EQ(TempDir::read(dir / "ziel/a.txt"), "a");
        EXPECT_EQ(TempDir::read(dir / "ziel/unter/b.txt"), "b");
    }
    dir.write("baum/c.txt", "c");
    fs::create_directory_symlink(dir / "ziel", dir / "baum/link");
    fs::create_symlink(dir / "ziel/a.txt", dir / "baum/datei");
    deleteFolder(dir / "baum", false);
    EXPECT_FALSE(fs::exists(dir / "baum"));
    EXPECT_EQ(TempDir::read(dir / "ziel/a.txt"), "a");
    EXPECT_EQ(TempDir::read(dir / "ziel/unter/b.txt"), "b");
    // A link to a file is no folder.
    EXPECT_EQ(errorOf([&] { deleteFolder(dir / "ziel/a.txt", true); }), 76);
}

// A name in a copied tree is one entry: a file named "..\x.txt" and a folder named "..\sub" are
// copied under those names into the destination, never beside it.
TEST_F(FilesTest, CopyFolderKeepsNamesWithBackslashesInside) {
    namespace fs = std::filesystem;
    dir.write("src/..\\x.txt", "x");
    dir.write("src/..\\sub/y.txt", "y");
    fs::create_directories(dir / "out");
    copyFolder(dir / "src", dir / "out/copy", false);
    EXPECT_EQ(TempDir::read(dir / "out/copy/..\\x.txt"), "x");
    EXPECT_EQ(TempDir::read(dir / "out/copy/..\\sub/y.txt"), "y");
    EXPECT_FALSE(fs::exists(dir / "out/x.txt"));
    EXPECT_FALSE(fs::exists(dir / "out/sub"));
}

TEST_F(FilesTest, WriteFileReplacesAtomicallyAndKeepsLinks) {
    std::string target = dir.write("real.ini", "old");
    std::filesystem::create_symlink(target, dir / "link.ini");
    writeFile(dir / "link.ini", "new");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
    EXPECT_EQ(TempDir::read(target), "new");
    EXPECT_EQ(readFile(dir.path() + "\\REAL.ini"), "new");
    EXPECT_EQ(names(listFolder(dir.path())), (std::vector<std::string>{"link.ini", "real.ini"}));
}

}  // namespace
}  // namespace kx::os
