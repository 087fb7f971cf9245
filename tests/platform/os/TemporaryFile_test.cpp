// What a writer killed in the middle of a file leaves behind: the next write of the same target
// removes it, but never a temporary file whose writer is still at work.
#include "platform/os/TemporaryFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/FileSystem.h"
#include "platform/os/FolderHandle.h"
#include "platform/os/OpenFile.h"
#include "support/Processes.h"
#include "tests/platform/os/TempDir.h"

namespace kx::os {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// The entries of the folder other than the ones named.
std::vector<std::string> othersIn(const std::string& folder, const std::vector<std::string>& known) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
    }
    return out;
}

struct Writer {
    const char* name;
    // Writes `bytes` to dir/"target"; the copy copies dir/"source", which holds them.
    std::function<void(const TempDir&, const std::string& bytes)> write;
};

// Every writer that replaces a file whole: a copy of it killed in the middle of a large file leaves
// a part under a temporary name; the next write of the same target removes it.
TEST(TemporaryFile, TheNextWriteOfATargetRemovesWhatAKilledWriterLeft) {
    const std::vector<Writer> writers{
        {"writeFile", [](const TempDir& dir, const std::string& bytes) { writeFile(dir / "target", bytes); }},
        {"copyFile",
         [](const TempDir& dir, const std::string&) { copyFile(dir / "source", dir / "target", true); }},
        {"writeReplacing",
         [](const TempDir& dir, const std::string& bytes) {
             FolderHandle::open(dir.path()).writeReplacing("target", 0600, [&](OpenFile& f) {
                 f.write(bytes);
             });
         }},
        // Into the folder that holds the target: "tree" holds the source under the target's name.
        {"copyFolder",
         [](const TempDir& dir, const std::string&) {
             fs::create_directories(dir / "tree");
             fs::remove(dir / "tree/target");
             fs::create_hard_link(dir / "source", dir / "tree/target");
             copyFolder(dir / "tree", dir.path(), true);
         }},
    };
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        TempDir dir;
        auto write = [&](const std::string& bytes) {
            dir.write("source", bytes);
            writer.write(dir, bytes);
        };
        write("alt");
        const std::string large(1 << 20, 'x');
        dir.write("source", large);
        ASSERT_TRUE(kx::test::killedWhileWriting(64 * 1024, [&] { writer.write(dir, large); }));
        const std::vector<std::string> left = othersIn(dir.path(), {"target", "source", "tree"});
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(isTemporaryName(left.front())) << left.front();
        EXPECT_EQ(readFile(dir / "target"), "alt");

        write("neu");
        EXPECT_EQ(readFile(dir / "target"), "neu");
        EXPECT_EQ(othersIn(dir.path(), {"target", "source", "tree"}), std::vector<std::string>{});
    }
}

// A temporary file whose writer (another process) is still filling it stays, however many writes of
// its target come meanwhile; once that writer is gone, the next write removes it.
TEST(TemporaryFile, ALiveWritersFileStays) {
    TempDir dir;
    writeFile(dir / "target", "alt");
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TemporaryFile file;
        if (file.createBeside(dir / "target", 0600) != 0) ::_exit(1);
        if (::write(file.fd(), "halb", 4) != 4 || ::write(ready[1], "r", 1) != 1) ::_exit(1);
        char c;
        while (::read(done[0], &c, 1) < 0) {
        }
        ::_exit(0);  // never reached: the parent ends it with kill -9
    }
    ::close(ready[1]);
    ::close(done[0]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const std::vector<std::string> live = othersIn(dir.path(), {"target"});
    ASSERT_EQ(live.size(), 1u);
    ASSERT_TRUE(isTemporaryName(live.front()));

    writeFile(dir / "target", "eins");
    FolderHandle::open(dir.path()).writeReplacing("target", 0600, [](OpenFile& f) { f.write("zwei"); });
    EXPECT_EQ(readFile(dir / "target"), "zwei");
    EXPECT_EQ(othersIn(dir.path(), {"target"}), live);

    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(done[1]);
    writeFile(dir / "target", "drei");
    EXPECT_EQ(othersIn(dir.path(), {"target"}), std::vector<std::string>{});
}

TEST(TemporaryFile, NamesOfTheLibrarysTemporaryFiles) {
    TempDir dir;
    TemporaryFile file;
    ASSERT_EQ(file.createBeside(dir / "Bericht.txt", 0600), 0);
    EXPECT_TRUE(isTemporaryName(file.name())) << file.name();
    for (const char* name : {".kx-part-0123456789ab", ".kx-write-abcdef012345", ".kx-copy-000000000000"})
        EXPECT_TRUE(isTemporaryName(name)) << name;
    for (const char* name :
         {".kx-part-", ".kx-part-0123456789abc", ".kx-part-0123456789AB", ".kx-tmp-notes.txt",
          "kx-part-0123456789ab", "Bericht.txt", ".kx-copy-0123456789ab.txt"})
        EXPECT_FALSE(isTemporaryName(name)) << name;
}

}  // namespace
}  // namespace kx::os
