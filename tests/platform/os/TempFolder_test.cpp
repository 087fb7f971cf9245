#include "platform/os/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 takes libstdc++'s own std::function inside <regex> for maybe uninitialized when the
// sanitizers are on (a false positive of its flow analysis, not about this file's code).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>

#include "platform/base/AutomationError.h"
#include "platform/os/LogFile.h"
#include "tests/platform/os/TempDir.h"

namespace kx::os {
namespace {

using testing::TempDir;

mode_t modeOf(const std::string& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// Points TMPDIR at a test folder for the duration of a test.
class TmpDirEnv {
  public:
    explicit TmpDirEnv(const std::string& dir) {
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    ~TmpDirEnv() {
        if (old_)
            ::setenv("TMPDIR", old_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

  private:
    std::optional<std::string> old_;
};

TEST(TempFolderTest, PrivateFolderWithTrailingSeparator) {
    TempDir dir;
    TmpDirEnv env(dir.path());
    std::string expected = dir / ("kx-" + std::to_string(::geteuid())) + "/";
    // A group-readable folder of our own is narrowed to 0700.
    ::mkdir(expected.c_str(), 0755);
    EXPECT_EQ(tempFolder(), expected);
    EXPECT_EQ(modeOf(expected), 0700u);
}

TEST(TempFolderTest, FolderOfSomeoneElseOrALinkIsNotUsed) {
    TempDir dir;
    TmpDirEnv env(dir.path());
    std::string name = dir / ("kx-" + std::to_string(::geteuid()));
    std::filesystem::create_directory(dir / "elsewhere");
    std::filesystem::create_directory_symlink(dir / "elsewhere", name);
    std::string folder = tempFolder();
    EXPECT_NE(folder, name + "/");
    EXPECT_EQ(folder.rfind(name + "-", 0), 0u) << folder;
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
}

TEST(TempFolderTest, TempFileNamesHaveTheOriginalForm) {
    TempDir dir;
    setTempFolder(dir / "t");
    struct Case {
        const char* ext;
        const char* pattern;
    } cases[] = {
        {"", R"(~[0-9A-F]{4}\.TMP)"}, {"docx", R"(~[0-9A-F]{4}\.docx)"}, {"js", R"(~[0-9A-F]{4}\.js)"}};
    for (const auto& c : cases) {
        std::string name = tempFileName(c.ext);
        EXPECT_EQ(name.rfind(dir / "t/", 0), 0u);
        EXPECT_TRUE(std::regex_match(name.substr(dir.path().size() + 3), std::regex(c.pattern))) << name;
        EXPECT_FALSE(std::filesystem::exists(name));
    }
    EXPECT_EQ(modeOf(dir / "t"), 0700u);
    setTempFolder({});
}

TEST(LogFileTest, AppendsPrivatelyAndNeverThroughALink) {
    TempDir dir;
    std::string log = dir / "kxdb.log";
    appendLogLine(log, "first");
    appendLog(log, "second\r\n");
    EXPECT_EQ(TempDir::read(log), "first\r\nsecond\r\n");
    EXPECT_EQ(modeOf(log), 0600u);
    restartLog(log, "START\r\n");
    EXPECT_EQ(TempDir::read(log), "START\r\n");

    std::string victim = dir.write("victim.txt", "keep");
    std::filesystem::create_symlink(victim, dir / "PicObj.log");
    EXPECT_THROW(appendLogLine(dir / "PicObj.log", "x"), automation::AutomationError);
    EXPECT_THROW(restartLog(dir / "PicObj.log", "x"), automation::AutomationError);
    EXPECT_EQ(TempDir::read(victim), "keep");
    EXPECT_THROW(appendLogLine(dir / "nofolder/x.log", "x"), automation::AutomationError);
}

}  // namespace
}  // namespace kx::os
