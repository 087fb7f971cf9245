// Documents between files and table BLOB: saving, reading back, single files of a record, names
// and the mail-attachment mark, on a real database.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DocumentsFixture.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/AutomationError.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;

constexpr size_t kPiece = 163840;

using BlobContentTest = DocumentsTest;

TEST_F(BlobContentTest, ExtensionOfEveryKind) {
    const std::pair<int32_t, const char*> cases[] = {{0, "XXX"}, {1, "DOC"}, {2, "OLE"},
                                                     {3, "XXX"}, {4, "WAV"}, {5, "XLS"},
                                                     {6, "XXX"}, {7, "XXX"}, {8, "XXX"}};
    for (auto [typ, ext] : cases) EXPECT_EQ(blob->GetBlobExtender(typ), ext) << typ;
}

// A content of several pieces (and a piece boundary's neighbours) comes back byte for byte; the
// row carries size, date and the cleared full-text flag, and neither CID nor the mail mark.
TEST_F(BlobContentTest, SaveAndOpenRoundTripAcrossPieces) {
    for (size_t size : {size_t{0}, kPiece, 2 * kPiece + 5}) {
        const std::string content = pattern(size);
        const std::string key = store(content, "Brief.doc");
        ASSERT_EQ(key.size(), 38u) << size;
        EXPECT_EQ(column(key, "lngSize"), std::to_string(size));
        EXPECT_NE(column(key, "dtmFileDate"), "<Null>");
        EXPECT_EQ(column(key, "lngTyp"), "6");
        EXPECT_EQ(column(key, "strLinkTable"), "AKT");
        EXPECT_EQ(column(key, "uidLINK_DSN"), kAkt);
        EXPECT_FALSE(scalar("Select blnFullTextIsUptoDate From BLOB Where DSN = '" + key + "'").toBool());
        EXPECT_EQ(column(key, "CID"), "<Null>");
        EXPECT_EQ(column(key, "mail_attachment"), "0");

        std::string info;
        const std::string out = path("out/copy.bin");
        EXPECT_EQ(blob->OpenDoc(key, "", out, connect(), "", false, info), out);
        EXPECT_EQ(readFile(out), content) << size;
        EXPECT_EQ(info, "");
    }
}

// Saving with a row's key overwrites that row in place and frees its lock; a content identifier is
// written only when one is given.
TEST_F(BlobContentTest, SaveWithKeyOverwritesTheRowAndFreesTheLock) {
    const std::string key = store("alt", "a.txt");
    exec("Update BLOB Set checkout_ben_dsn = '" + std::string(kUserA) + "', CID = 'cid-1' Where DSN = '" +
         key + "'");
    writeFile(path("neu.txt"), "neuer Inhalt");
    EXPECT_EQ(blob->SaveDoc(path("neu.txt"), "b.txt", 6, Variant("AKT"), Variant(kAkt), Variant(key),
                            connect(), ""),
              key);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(column(key, "checkout_ben_dsn"), "<Null>");
    EXPECT_EQ(column(key, "strSourceFilename"), "b.txt");
    EXPECT_EQ(column(key, "lngSize"), "12");
    EXPECT_EQ(column(key, "CID"), "cid-1");

    blob->SaveDoc(path("neu.txt"), "b.txt", 6, Variant("AKT"), Variant(kAkt), Variant(key), connect(),
                  "cid-2");
    EXPECT_EQ(column(key, "CID"), "cid-2");
}

// Nothing stored means no key: a key without a row, and a file that cannot be read (the row is
// not written half).
TEST_F(BlobContentTest, SaveThatStoresNothingReturnsNoKey) {
    writeFile(path("a.txt"), "x");
    EXPECT_EQ(blob->SaveDoc(path("a.txt"), "a.txt", 6, Variant("AKT"), Variant(kAkt),
                            Variant("{00000000-1111-2222-3333-444444444444}"), connect(), ""),
              "");
    EXPECT_EQ(blob->SaveDoc(path("missing.txt"), "m.txt", 6, Variant("AKT"), Variant(kAkt), Variant(""),
                            connect(), ""),
              "");
    EXPECT_EQ(rows(), 0);
    // The caller gets only ""; the log says why, under the member's name, with the file concerned.
    const std::string log = dbLog();
    EXPECT_NE(log.find("cKXBlob.SaveDoc: "), std::string::npos) << log;
    EXPECT_NE(log.find(path("missing.txt")), std::string::npos) << log;
}

// A link stores no content and never touches the named file (it need not exist); opening it hands
// out the target and writes nothing.
TEST_F(BlobContentTest, LinkKeepsOnlyItsTarget) {
    const std::string target = "\\\\server\\share\\Ordner";
    const std::string key = blob->SaveDoc(target, target, BlobAttachmentLink, Variant("AKT"), Variant(kAkt),
                                          Variant(""), connect(), "");
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(column(key, "lngSize"), "0");
    EXPECT_EQ(column(key, "dtmFileDate"), "<Null>");
    EXPECT_EQ(column(key, "Blob"), "<Null>");

    std::string info;
    EXPECT_EQ(blob->OpenDoc(key, path("work"), path("work/x"), connect(), kUserA, false, info), target);
    EXPECT_FALSE(std::filesystem::exists(path("work")));
    EXPECT_EQ(column(key, "checkout_ben_dsn"), "<Null>");
}

TEST_F(BlobContentTest, OpenOfAMissingRowReturnsNothing) {
    std::string info = "vorher\r\n";
    EXPECT_EQ(blob->OpenDoc("{00000000-1111-2222-3333-444444444444}", "", path("x.bin"), connect(), "", false,
                            info),
              "");
    EXPECT_FALSE(std::filesystem::exists(path("x.bin")));
    EXPECT_EQ(info, "vorher\r\n");
}

// An attachment goes into its own folder below the folder under its stored name, subfolders
// included; an older read-only copy of that name is replaced, a file whose name differs only in case
// is not touched.
TEST_F(BlobContentTest, AttachmentIsWrittenBelowTheFolderOverAReadOnlyCopy) {
    const std::string key = store("Inhalt", "Unterordner\\Plan.pdf");
    const std::string expected = copyIn(path("work"), key, "Unterordner/Plan.pdf");
    writeFile(copyIn(path("work"), key, "Unterordner/PLAN.PDF"), "andere Datei");
    writeFile(expected, "alt");
    kx::os::setReadOnly(expected, true);
    std::string info;
    EXPECT_EQ(blob->OpenDoc(key, path("work"), "", connect(), "", true, info), expected);
    EXPECT_EQ(readFile(expected), "Inhalt");
    EXPECT_TRUE(readOnly(expected));
    EXPECT_EQ(readFile(copyIn(path("work"), key, "Unterordner/PLAN.PDF")), "andere Datei");
}

// A stored name is data: one that climbs out of the folder or names a drive is refused with the
// failure line, and nothing is written outside.
TEST_F(BlobContentTest, StoredNamesNeverLeaveTheFolder) {
    for (const char* name : {"..\\..\\evil.txt", "a\\..\\..\\evil.txt", "C:\\evil.txt"}) {
        const std::string key = store("böse", name);
        std::string info;
        EXPECT_EQ(blob->OpenDoc(key, path("work/a"), "", connect(), kUserA, false, info), "") << name;
        EXPECT_EQ(info, " konnte nicht erzeugt werden. Evtl. ist die Zieldatei noch geöffnet.\r\n") << name;
        EXPECT_EQ(column(key, "checkout_ben_dsn"), "<Null>");
    }
    EXPECT_FALSE(std::filesystem::exists(path("evil.txt")));
    EXPECT_FALSE(std::filesystem::exists(path("work/evil.txt")));
    // A name with leading separators stays below the folder.
    const std::string key = store("gut", "\\\\abs.txt");
    std::string info;
    EXPECT_EQ(blob->OpenDoc(key, path("work"), "", connect(), "", true, info),
              copyIn(path("work"), key, "abs.txt"));
}

// Single files: one document per record and kind, in a temporary copy with the kind's extension.
TEST_F(BlobContentTest, SingleFileOfARecordAndKind) {
    EXPECT_FALSE(blob->ExistSingleFile(Variant(connect()), Variant(kAkt), blobword));
    EXPECT_EQ(blob->GetSingleFile(Variant(connect()), Variant(kAkt), blobword), "");

    writeFile(path("v1.doc"), "Version 1");
    const Variant first = blob->SaveSingleFile(Variant(connect()), Variant(kAkt), path("v1.doc"), blobword);
    EXPECT_EQ(column(first.toString(), "strLinkTable"), "AKT");
    EXPECT_EQ(column(first.toString(), "strSourceFilename"), "");
    writeFile(path("v2.doc"), "Version 2");
    blob->SaveSingleFile(Variant(connect()), Variant(kAkt), path("v2.doc"), blobword);
    EXPECT_EQ(rows(), 1);
    EXPECT_TRUE(blob->ExistSingleFile(Variant(connect()), Variant(kAkt), blobword));
    EXPECT_FALSE(blob->ExistSingleFile(Variant(connect()), Variant(kAkt), blobexcel));

    const std::string copy = blob->GetSingleFile(Variant(connect()), Variant(kAkt), blobword);
    EXPECT_TRUE(copy.ends_with(".DOC")) << copy;
    EXPECT_EQ(readFile(copy), "Version 2");
    EXPECT_EQ(column(first.toString(), "checkout_ben_dsn"), "<Null>");

    // A file that cannot be read replaces nothing: the stored version stays.
    EXPECT_TRUE(
        blob->SaveSingleFile(Variant(connect()), Variant(kAkt), path("fehlt.doc"), blobword).isEmpty());
    EXPECT_EQ(readFile(blob->GetSingleFile(Variant(connect()), Variant(kAkt), blobword)), "Version 2");

    // An empty file name only deletes.
    blob->SaveSingleFile(Variant(connect()), Variant(kAkt), "", blobword);
    EXPECT_EQ(rows(), 0);
}

TEST_F(BlobContentTest, ArchiveDocumentBelongsToTheArchiveEntry) {
    writeFile(path("scan.pdf"), "Scan");
    const Variant key = blob->SaveSingleFile(Variant(connect()), Variant(kAkt), path("scan.pdf"), blobarchiv);
    EXPECT_EQ(column(key.toString(), "strLinkTable"), "Archiv");
    blob->DeleteSingleFile(Variant(connect()), Variant(kAkt), blobword);
    EXPECT_EQ(rows(), 1);
    blob->DeleteSingleFile(Variant(connect()), Variant(kAkt), blobarchiv);
    EXPECT_EQ(rows(), 0);
}

TEST_F(BlobContentTest, RenameAndMarkChangeOnlyTheirColumn) {
    const std::string key = store("x", "alt.txt");
    const std::string other = store("y", "other.txt");
    blob->Rename(Variant(connect()), Variant(key), "O'Brien's Brief.doc");
    EXPECT_EQ(blob->GetSourceFilename(Variant(connect()), Variant(key)), "O'Brien's Brief.doc");
    EXPECT_EQ(column(other, "strSourceFilename"), "other.txt");

    blob->MarkVersenden(Variant(connect()), Variant(key), 1);
    EXPECT_EQ(column(key, "mail_attachment"), "1");
    blob->MarkVersenden(Variant(connect()), Variant(""), 1);
    EXPECT_EQ(column(other, "mail_attachment"), "0");

    EXPECT_EQ(blob->GetSourceFilename(Variant(connect()), Variant("{00000000-1111-2222-3333-444444444444}")),
              "");
    exec("Update BLOB Set strSourceFilename = Null Where DSN = '" + key + "'");
    EXPECT_EQ(blob->GetSourceFilename(Variant(connect()), Variant(key)), "");
}

// Late-bound callers reach the members by name with the optional arguments left out.
TEST_F(BlobContentTest, CallableByName) {
    writeFile(path("a.txt"), "abc");
    Dispatch d(blob);
    const Variant key = d.call("SaveDoc", {Variant(path("a.txt")), Variant("a.txt"), Variant(6),
                                           Variant("AKT"), Variant(kAkt), Variant(""), Variant(connect())});
    EXPECT_EQ(column(key.toString(), "lngSize"), "3");
    d.call("AddFile",
           {Variant(connect()), Variant(kAkt), Variant(path("a.txt")), Variant("b.txt"), Variant(6)});
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(d.call("GetBlobExtender", {Variant(4)}).toString(), "WAV");
}

}  // namespace
}  // namespace kx::connector::test
