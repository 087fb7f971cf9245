// Long fields between blob columns and files: binary and text, whole and in pieces, through a real
// database row.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CrmDatabase.h"
#include "DataFixture.h"
#include "connector/data/cDAL.h"
#include "platform/ado/AdoConstants.h"
#include "platform/base/AutomationError.h"
#include "platform/os/FileSystem.h"
#include "support/CallInChild.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;

constexpr int32_t kPiece = 163840;

class DalBlobTest : public CrmDatabase {
  protected:
    void SetUp() override {
        CrmDatabase::SetUp();
        exec("Insert Into BLOB (DSN, lngTyp) Values ('{B1}', 1)");
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    static void writeBytes(const std::string& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }
    static std::string readBytes(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::string pattern(size_t n) {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
        return s;
    }

    // The blob row (or the activity row of the text column) open for a batch write.
    cDAL::RecordsetPtr blobRow() const {
        return open("Select DSN, lngTyp, Blob From BLOB Where DSN = '{B1}'");
    }
    cDAL::FieldPtr field(const cDAL::RecordsetPtr& rs, const char* name) const {
        return rs->Fields()->Item(Variant(name));
    }
    // Writes `content` into the column through FileToBlob, saves the row and reads it back.
    cDAL::RecordsetPtr storeBinary(const std::string& content) {
        writeBytes(path("in.bin"), content);
        auto rs = blobRow();
        auto fld = field(rs, "Blob");
        int32_t chunk = kPiece;
        dal->FileToBlob(path("in.bin"), fld, chunk);
        dal->UpdateRecordSet(connect(), rs);
        return blobRow();
    }

    Ptr<cDAL> dal = make<cDAL>();
};

// Until-Null loop, sized loop and the whole value all write exactly the stored bytes, also for a
// content that is an exact multiple of the piece size (the until-Null loop must not stop early or
// write a Null piece).
TEST_F(DalBlobTest, BinaryRoundTripInEveryMode) {
    for (size_t size : {size_t{2} * kPiece, size_t{2} * kPiece + 123, size_t{17}}) {
        const std::string content = pattern(size);
        auto rs = storeBinary(content);
        auto fld = field(rs, "Blob");
        ASSERT_EQ(fld->ActualSize(), static_cast<int32_t>(size));
        struct Mode {
            int32_t fieldSize, threshold;
        };
        for (Mode m : {Mode{-1, 1048576}, Mode{static_cast<int32_t>(size), 1000},
                       Mode{static_cast<int32_t>(size), 1048576}}) {
            int32_t fieldSize = m.fieldSize, threshold = m.threshold;
            // Reading another column ends the previous piecewise read, so the next starts over.
            field(rs, "lngTyp")->Value();
            dal->BlobToFile(fld, path("out.bin"), fieldSize, threshold);
            EXPECT_TRUE(readBytes(path("out.bin")) == content)
                << size << " " << m.fieldSize << " " << m.threshold;
        }
    }
}

TEST_F(DalBlobTest, FileToBlobPiecesAndErrors) {
    // Pieces smaller than the file add up to it.
    writeBytes(path("250.bin"), pattern(250));
    auto rs = blobRow();
    auto fld = field(rs, "Blob");
    int32_t chunk = 100;
    dal->FileToBlob(path("250.bin"), fld, chunk);
    auto stored = fld->Value().toBytes();
    EXPECT_EQ(std::string(stored.begin(), stored.end()), pattern(250));

    // An empty file leaves the field Null.
    writeBytes(path("empty.bin"), "");
    dal->FileToBlob(path("empty.bin"), fld, chunk);
    EXPECT_TRUE(fld->Value().isNull());

    // A column without the long attribute refuses before anything changes; so does a piece size
    // that would never finish.
    auto kind = field(rs, "lngTyp");
    try {
        dal->FileToBlob(path("250.bin"), kind, chunk);
        ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), 1001);
        EXPECT_EQ(e.description(), "Field doesn't support the GetChunk method.");
    }
    EXPECT_EQ(kind->Value(), Variant(int32_t{1}));
    int32_t zero = 0;
    fld->setValue(Variant(std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(errorOf([&] { dal->FileToBlob(path("250.bin"), fld, zero); }), 5);
    EXPECT_EQ(fld->ActualSize(), 2);

    int32_t threshold = 1048576;
    EXPECT_EQ(errorOf([&] { dal->FileToBlob(path("missing.bin"), fld, chunk); }), 53);
    EXPECT_EQ(errorOf([&] { dal->FileToBlobSlow(path("missing.bin"), fld, threshold); }), 53);
    cDAL::FieldPtr nothing;
    EXPECT_EQ(errorOf([&] { dal->FileToBlob(path("250.bin"), nothing, chunk); }), 91);
}

// A FIFO is no file to store or to write a field into: both ways are refused at once, naming it.
// Each runs in a child process with a watchdog, so an open that waits on the pipe fails the test.
TEST_F(DalBlobTest, AFifoIsRefusedBothWays) {
    const std::string fifo = path("pipe.bin");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto rs = blobRow();
    auto fld = field(rs, "Blob");
    fld->setValue(Variant(std::vector<uint8_t>{1, 2}));
    const std::function<void()> calls[] = {
        [&] {
            int32_t chunk = kPiece;
            dal->FileToBlob(fifo, fld, chunk);
        },
        [&] {
            int32_t threshold = 1048576;
            dal->FileToBlobSlow(fifo, fld, threshold);
        },
    };
    for (const auto& call : calls) {
        const auto outcome = kx::test::errorInChild(call);
        ASSERT_TRUE(outcome) << "the read waited on the FIFO";
        EXPECT_EQ(*outcome, "error 75: Path/File access error: " + fifo + " is a FIFO (named pipe), not a regular file");
    }
    EXPECT_EQ(fld->ActualSize(), 2);
}

TEST_F(DalBlobTest, NullOtherTypesAndReadOnlyTargets) {
    auto rs = blobRow();
    auto blob = field(rs, "Blob");
    int32_t unknown = -1, zero = 0, threshold = 1048576;

    // A Null column: the until-Null loop gives an empty file; reading it whole fails on the Null
    // and leaves the new, empty file.
    writeBytes(path("out.bin"), "old");
    dal->BlobToFile(blob, path("out.bin"), unknown, threshold);
    EXPECT_EQ(readBytes(path("out.bin")), "");
    writeBytes(path("out.bin"), "old");
    EXPECT_EQ(errorOf([&] { dal->BlobToFile(blob, path("out.bin"), zero, threshold); }), 94);
    EXPECT_EQ(readBytes(path("out.bin")), "");

    // Not a long column: an empty file, no error.
    auto kind = field(rs, "lngTyp");
    writeBytes(path("kind.bin"), "old");
    dal->BlobToFile(kind, path("kind.bin"), unknown, threshold);
    EXPECT_EQ(readBytes(path("kind.bin")), "");

    // A read-only file of that name is replaced.
    auto stored = storeBinary("neu");
    auto fld = field(stored, "Blob");
    writeBytes(path("ro.bin"), "alt");
    os::setReadOnly(path("ro.bin"), true);
    dal->BlobToFile(fld, path("ro.bin"), unknown, threshold);
    EXPECT_EQ(readBytes(path("ro.bin")), "neu");

    // The name is no pattern: only the file of exactly that name is replaced.
    writeBytes(path("ab.bin"), "bleibt");
    field(stored, "lngTyp")->Value();
    dal->BlobToFile(fld, path("a*.bin"), unknown, threshold);
    EXPECT_EQ(readBytes(path("ab.bin")), "bleibt");
    EXPECT_EQ(readBytes(path("a*.bin")), "neu");

    // A folder that does not exist.
    EXPECT_EQ(errorOf([&] { dal->BlobToFile(fld, path("nix/out.bin"), unknown, threshold); }), 76);
}

// Text goes to the file as UTF-8 and comes back the same, also when pieces end inside a character;
// a file in the ANSI code page is read as such.
TEST_F(DalBlobTest, TextColumnsRoundTrip) {
    exec("Insert Into AKT (DSN, Subject) Values ('{A1}', 'Text')");
    // Multi-byte characters on both sides of every piece boundary.
    std::string text;
    while (text.size() < 3 * static_cast<size_t>(kPiece)) text += "Grüße aus Köln für 12 € – ";
    auto rs = open("Select DSN, Notiz From AKT Where DSN = '{A1}'");
    auto notiz = rs->Fields()->Item(Variant("Notiz"));
    ASSERT_EQ(notiz->Type(), ado::adLongVarChar);
    notiz->setValue(Variant(text));
    dal->UpdateRecordSet(connect(), rs);
    rs = open("Select DSN, Notiz From AKT Where DSN = '{A1}'");
    notiz = rs->Fields()->Item(Variant("Notiz"));
    const int32_t chars = notiz->ActualSize();

    int32_t unknown = -1, sized = chars, threshold = 1048576, small = 1000;
    dal->BlobToFile(notiz, path("a.txt"), unknown, threshold);
    EXPECT_TRUE(readBytes(path("a.txt")) == text);
    rs->Fields()->Item(Variant("DSN"))->Value();
    dal->BlobToFile(notiz, path("b.txt"), sized, small);
    EXPECT_TRUE(readBytes(path("b.txt")) == text);

    for (int32_t limit : {threshold, small}) {
        notiz->setValue(Variant("x"));
        dal->FileToBlobSlow(path("a.txt"), notiz, limit);
        EXPECT_TRUE(notiz->Value() == Variant(text)) << limit;
    }
    int32_t oddPieces = 1001;
    dal->FileToBlob(path("a.txt"), notiz, oddPieces);
    EXPECT_TRUE(notiz->Value() == Variant(text));

    // "Grüße" in Windows-1252, with a byte order mark file beside it.
    writeBytes(path("ansi.txt"),
               "Gr\xFC\xDF"
               "e \x80");
    writeBytes(path("bom.txt"), "\xEF\xBB\xBFGrüße");
    for (int32_t limit : {threshold, int32_t{2}}) {
        dal->FileToBlobSlow(path("ansi.txt"), notiz, limit);
        EXPECT_EQ(notiz->Value(), Variant("Grüße €")) << limit;
        dal->FileToBlobSlow(path("bom.txt"), notiz, limit);
        EXPECT_EQ(notiz->Value(), Variant("Grüße")) << limit;
    }
}

}  // namespace
}  // namespace kx::connector::test
