// A FIFO, a device or a folder where a log, a settings file or a text file is expected: every open
// by name returns at once and refuses it, naming what it is. Each call runs in a child process with
// a watchdog, so an open that waits for the other end of the pipe fails the test instead of hanging.
#include "platform/os/RegularFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/os/FileSystem.h"
#include "platform/os/IniFile.h"
#include "platform/os/LogFile.h"
#include "platform/os/RegistryStore.h"
#include "platform/os/TextFileIo.h"
#include "support/CallInChild.h"
#include "tests/platform/os/TempDir.h"

namespace kx::os {
namespace {

using kx::test::callInChild;
using kx::test::errorInChild;
using testing::TempDir;

constexpr const char* kRefused = "error 75: Path/File access error: ";

// Every operation that opens a file by name, with a FIFO at that name. Each raises 75 naming the
// FIFO, or (where its contract takes an unreadable file for a missing one) returns its answer for
// a missing file.
TEST(RegularFileTest, AFifoWhereAFileIsExpectedIsRefusedAtOnce) {
    TempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string copy = dir / "copy";
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case refused[] = {
        {"readFile", [&] { readFile(fifo); }},
        {"writeFile", [&] { writeFile(fifo, "x"); }},
        {"updateFile", [&] { updateFile(fifo, true, [](std::string&) { return true; }); }},
        {"copyFile", [&] { copyFile(fifo, copy, false); }},
        {"appendLog", [&] { appendLog(fifo, "x"); }},
        {"appendLogLine", [&] { appendLogLine(fifo, "x"); }},
        {"restartLog", [&] { restartLog(fifo, "x"); }},
        {"IniFile::load", [&] { IniFile::load(fifo); }},
        {"IniFile::save", [&] { IniFile::parse("[A]\r\nb=1\r\n").save(fifo); }},
        {"iniWrite", [&] { iniWrite("A", "b", "1", fifo); }},
        {"iniDeleteKey", [&] { iniDeleteKey("A", "b", fifo); }},
        {"readTextFile", [&] { readTextFile(fifo); }},
        {"readFileBytes", [&] { readFileBytes(fifo); }},
        {"writeTextFile", [&] { writeTextFile(fifo, "x"); }},
        {"appendTextFile", [&] { appendTextFile(fifo, "x"); }},
        {"writeFileBytes", [&] { writeFileBytes(fifo, "x"); }},
    };
    for (const Case& c : refused) {
        const auto outcome = errorInChild(c.call);
        ASSERT_TRUE(outcome) << c.what << " waited on the FIFO";
        EXPECT_EQ(outcome->rfind(kRefused, 0), 0u) << c.what << ": " << *outcome;
        EXPECT_NE(outcome->find(fifo + " is a FIFO (named pipe), not a regular file"), std::string::npos)
            << c.what << ": " << *outcome;
    }
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));

    const auto value = callInChild([&] { return iniGet("A", "b", "default", fifo); });
    ASSERT_TRUE(value) << "iniGet waited on the FIFO";
    EXPECT_EQ(*value, "default");
    const auto appendable = callInChild([&] { return std::string(canOpenForAppend(fifo) ? "yes" : "no"); });
    ASSERT_TRUE(appendable) << "canOpenForAppend waited on the FIFO";
    EXPECT_EQ(*appendable, "no");
}

// A registry hive whose file is a FIFO: reads and writes of the store return with the refusal.
TEST(RegularFileTest, ARegistryHiveThatIsAFifoIsRefused) {
    TempDir dir;
    RegistryStore store(dir.path());
    ASSERT_EQ(::mkfifo(store.hiveFile(Hive::CurrentUser).c_str(), 0600), 0);
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { store.keyExists(Hive::CurrentUser, "Software\\Kexaro"); },
             [&] { store.createKey(Hive::CurrentUser, "Software\\Kexaro"); }}) {
        const auto outcome = errorInChild(call);
        ASSERT_TRUE(outcome) << "the registry store waited on the FIFO";
        EXPECT_NE(outcome->find("is a FIFO (named pipe), not a regular file"), std::string::npos) << *outcome;
    }
}

// A writer that finds a reader at the FIFO's other end would not wait; it must still not write.
TEST(RegularFileTest, AFifoWithAReaderGetsNothingWritten) {
    TempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const auto outcome = errorInChild([&] { appendLogLine(fifo, "secret"); });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->rfind(kRefused, 0), 0u) << *outcome;
    char buffer[16];
    EXPECT_LE(::read(reader, buffer, sizeof buffer), 0);
    ::close(reader);
}

TEST(RegularFileTest, OpensARegularFileForBlockingUseAndNamesEveryOtherKind) {
    TempDir dir;
    const std::string file = dir.write("a.txt", "abc");
    const int fd = openRegularFile(file, O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    char buffer[8] = {};
    EXPECT_EQ(::read(fd, buffer, sizeof buffer), 3);
    ::close(fd);

    errno = 0;
    EXPECT_EQ(openRegularFile(dir / "missing", O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);

    struct Case {
        std::string path;
        int flags;
        const char* kind;
    };
    const Case cases[] = {
        {dir.path(), O_RDONLY, "is a folder, not a regular file"},
        {"/dev/null", O_WRONLY | O_APPEND, "is a device, not a regular file"},
        {"/dev/tty", O_RDWR, "is a device, not a regular file"},
    };
    for (const Case& c : cases) {
        if (!std::filesystem::exists(c.path)) continue;
        const auto outcome = errorInChild([&] { openRegularFile(c.path, c.flags); });
        ASSERT_TRUE(outcome) << c.path;
        EXPECT_EQ(*outcome, std::string(kRefused) + c.path + " " + c.kind);
    }
}

}  // namespace
}  // namespace kx::os
