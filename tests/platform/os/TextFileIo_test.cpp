#include "platform/os/TextFileIo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/base/AutomationError.h"

using kx::automation::AutomationError;
using namespace kx::os;
using kx::text::Encoding;
using kx::text::TextFile;
namespace fs = std::filesystem;

namespace {

class TextFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kx-textfile-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

int errorNumber(const std::function<void()>& f) {
    try {
        f();
    } catch (const AutomationError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace

TEST_F(TextFileTest, AnsiFileIsReadAsWindows1252AndWrittenBackInIt) {
    const fs::path p = dir_ / "alt.ini";
    const std::string ansi = "[Aktivit\xE4ten]\r\nName=M\xFCller \x80\r\nlast";  // no final line break
    writeFileBytes(p, ansi);

    TextFile f = readTextFile(p);
    EXPECT_EQ(f.encoding, Encoding::Windows1252);
    EXPECT_EQ(f.content, "[Aktivitäten]\r\nName=Müller €\r\nlast");

    f.content += "\r\nNeu=Grüße";
    writeTextFile(p, f.content, f.encoding);
    EXPECT_EQ(readFileBytes(p), ansi +
                                    "\r\nNeu=Gr\xFC\xDF"
                                    "e");
}

TEST_F(TextFileTest, Utf8FilesKeepTheirFormIncludingByteOrderMark) {
    struct Case {
        std::string bytes;
        Encoding encoding;
        std::string content;
    } cases[] = {
        {"Müller\nzwei\r\n", Encoding::Utf8, "Müller\nzwei\r\n"},
        {"\xEF\xBB\xBFMüller\r", Encoding::Utf8Bom, "Müller\r"},
        {"plain ascii", Encoding::Utf8, "plain ascii"},
        {"", Encoding::Utf8, ""},
        {std::string("a\0b", 3), Encoding::Utf8, std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        const fs::path p = dir_ / "f.txt";
        writeFileBytes(p, c.bytes);
        const TextFile f = readTextFile(p);
        EXPECT_EQ(f.encoding, c.encoding);
        EXPECT_EQ(f.content, c.content);
        writeTextFile(p, f.content, f.encoding);
        EXPECT_EQ(readFileBytes(p), c.bytes);
    }
}

TEST_F(TextFileTest, NewFilesAreUtf8AndAppendsAddNoSecondMark) {
    const fs::path p = dir_ / "neu.log";
    writeTextFile(p, "ä\r\n");
    EXPECT_EQ(readFileBytes(p), "\xC3\xA4\r\n");

    const fs::path q = dir_ / "bom.log";
    appendTextFile(q, "a", Encoding::Utf8Bom);
    appendTextFile(q, "b", Encoding::Utf8Bom);
    EXPECT_EQ(readFileBytes(q),
              "\xEF\xBB\xBF"
              "ab");

    const fs::path r = dir_ / "ansi.log";
    appendTextFile(r, "ö", Encoding::Windows1252);
    appendTextFile(r, "ü", Encoding::Windows1252);
    EXPECT_EQ(readFileBytes(r), "\xF6\xFC");
}

TEST_F(TextFileTest, Errors) {
    EXPECT_EQ(errorNumber([&] { readTextFile(dir_ / "fehlt.txt"); }), 53);
    EXPECT_EQ(errorNumber([&] { readTextFile(dir_); }), 75);
    EXPECT_EQ(errorNumber([&] { writeTextFile(dir_ / "kein" / "ordner.txt", "x"); }), 76);
}
