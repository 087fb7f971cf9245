// Walks that stay inside a folder: no link below it is gone through, names are single entries, and
// a file is replaced only by a complete new one.
#include "platform/os/FolderHandle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/FileSystem.h"
#include "platform/os/OpenFile.h"
#include "platform/os/RefusedEntry.h"
#include "platform/os/SimulatedFullDisk.h"
#include "tests/platform/os/TempDir.h"

namespace kx::os {
namespace {

using automation::AutomationError;
using testing::TempDir;
namespace fs = std::filesystem;
using Links = FolderHandle::Links;

// The path and kind of the RefusedEntry `f` raises; "" when it raises none.
std::string refusal(const std::function<void()>& f) {
    try {
        f();
    } catch (const RefusedEntry& e) {
        const char* kinds[] = {"link", "not a file", "not a folder"};
        return e.path() + ": " + kinds[static_cast<int>(e.kind())];
    }
    return "";
}

class FolderHandleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.write("elsewhere/doc.txt", "elsewhere");
        dir.write("base/a/b/doc.txt", "inside");
        fs::create_directory_symlink(dir / "elsewhere", dir / "base/link");
        fs::create_symlink(dir / "elsewhere/doc.txt", dir / "base/a/b/filelink");
        ASSERT_EQ(::mkfifo((dir / "base/a/b/pipe").c_str(), 0600), 0);
    }
    TempDir dir;
};

TEST_F(FolderHandleTest, StepsBelowTheFolderNeverGoThroughALink) {
    const std::string base = dir / "base";
    EXPECT_EQ(FolderHandle::openBelow(base, "a\\b", false).openFile("doc.txt", Links::Refuse).read(100),
              "inside");
    struct Case {
        const char* what;
        std::function<void()> step;
        std::string refused;
    } cases[] = {
        {"folder", [&] { FolderHandle::openBelow(base, "link/x", true); }, base + "/link: link"},
        {"check", [&] { FolderHandle::checkBelow(base, "link/x"); }, base + "/link: link"},
        {"file link",
         [&] { FolderHandle::openBelow(base, "a/b", false).openFile("filelink", Links::Refuse); },
         base + "/a/b/filelink: link"},
        {"pipe", [&] { FolderHandle::openBelow(base, "a/b", false).openFile("pipe", Links::Refuse); },
         base + "/a/b/pipe: not a file"},
        {"folder as file", [&] { FolderHandle::openBelow(base, "a", false).openFile("b", Links::Refuse); },
         base + "/a/b: not a file"},
        {"file as folder", [&] { FolderHandle::openBelow(base, "a/b/doc.txt", false); },
         base + "/a/b/doc.txt: not a folder"},
        {"named file link", [&] { OpenFile::readRegular(base + "/a/b/filelink"); },
         base + "/a/b/filelink: link"},
        {"named pipe", [&] { OpenFile::readRegular(base + "/a/b/pipe"); }, base + "/a/b/pipe: not a file"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.step), c.refused) << c.what;
    EXPECT_FALSE(fs::exists(dir / "elsewhere/x"));
    // The base itself may be a link; "." and ".." are no names of an entry.
    EXPECT_EQ(FolderHandle::openBelow(base + "/link", "", false).openFile("doc.txt", Links::Refuse).read(100),
              "elsewhere");
    EXPECT_EQ(FolderHandle::openBelow(base, "a/b", false).openFile("filelink", Links::Follow).read(100),
              "elsewhere");
    try {
        FolderHandle::openBelow(base, "a/../link", false);
        ADD_FAILURE();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), 52);
    }
}

// A name with a backslash is one entry, and entries are listed as they are.
TEST_F(FolderHandleTest, NamesAreSingleEntries) {
    dir.write("base/..\\doc.txt", "backslash");
    const FolderHandle base = FolderHandle::open(dir / "base");
    EXPECT_EQ(base.openFile("..\\doc.txt", Links::Refuse).read(100), "backslash");
    std::vector<std::string> listed;
    for (const auto& e : base.entries())
        listed.push_back(e.name + (e.kind == FolderHandle::Entry::Kind::Link ? "@" : ""));
    EXPECT_EQ(listed, (std::vector<std::string>{"..\\doc.txt", "a", "link@"}));
}

// A replaced file holds the old content or the whole new one: a write that runs out of room leaves
// the old file and no temporary one. A link at the name is replaced as a link.
TEST_F(FolderHandleTest, WriteReplacingIsAllOrNothing) {
    const FolderHandle folder = FolderHandle::openBelow(dir / "base", "a/b", false);
    const std::string big(300000, 'n');
    auto fill = [&](OpenFile& f) { f.write(big); };
    {
        SimulatedFullDisk disk(1000);
        try {
            folder.writeReplacing("doc.txt", 0644, fill);
            ADD_FAILURE();
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), 61);
        }
    }
    EXPECT_EQ(TempDir::read(dir / "base/a/b/doc.txt"), "inside");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "base/a/b"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"doc.txt", "filelink", "pipe"}));

    setReadOnly(dir / "base/a/b/doc.txt", true);
    folder.writeReplacing("doc.txt", 0444, fill);
    EXPECT_EQ(TempDir::read(dir / "base/a/b/doc.txt"), big);
    EXPECT_TRUE(attributes(dir / "base/a/b/doc.txt").readOnly);
    folder.writeReplacing("filelink", 0600, fill);
    EXPECT_FALSE(fs::is_symlink(dir / "base/a/b/filelink"));
    EXPECT_EQ(TempDir::read(dir / "elsewhere/doc.txt"), "elsewhere");
}

// Removing a tree removes links as links.
TEST_F(FolderHandleTest, RemoveTreeLeavesWhatLinksPointTo) {
    FolderHandle::open(dir.path()).removeTree("base");
    EXPECT_FALSE(fs::exists(dir / "base"));
    EXPECT_EQ(TempDir::read(dir / "elsewhere/doc.txt"), "elsewhere");
}

}  // namespace
}  // namespace kx::os
