// Documents of records through the developer object and a connector session: added as content and
// as links, listed, named, saved elsewhere (also while checked out), copied between activities and
// deleted, with the facade's silent refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../DeveloperFixture.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/FileSystem.h"
#include "support/ErrorOf.h"
#include "support/ReadFile.h"

namespace kx::developer::test {
namespace {

using namespace kx::automation;
using kx::test::errorOf;
namespace fs = std::filesystem;

const std::string kAkt1 = "{DE000000-0006-4000-8000-000000000001}";  // MUELLER's: an attachment and a link
const std::string kAkt2 = "{DE000000-0006-4000-8000-000000000002}";  // SCHMIDT's private one
const std::string kAkt4 = "{DE000000-0006-4000-8000-000000000004}";  // MUELLER's, no documents
const std::string kExpose = "{DE000000-0016-4000-8000-000000000001}";
const std::string kLink = "{DE000000-0016-4000-8000-000000000003}";

using kx::test::readAll;

class DocumentsTest : public DeveloperSession {
  protected:
    void SetUp() override {
        DeveloperSession::SetUp();
        if (const char* old = std::getenv("XDG_DOCUMENTS_DIR")) oldDocs_ = old, hadDocs_ = true;
        fs::create_directories(dir_ / "docs");
        ::setenv("XDG_DOCUMENTS_DIR", (dir_ / "docs").c_str(), 1);
        fs::create_directories(dir_ / "out");
    }
    void TearDown() override {
        if (hadDocs_)
            ::setenv("XDG_DOCUMENTS_DIR", oldDocs_.c_str(), 1);
        else
            ::unsetenv("XDG_DOCUMENTS_DIR");
        DeveloperSession::TearDown();
    }

    std::string file(const std::string& name, const std::string& content) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    std::string out(const std::string& name = "") const { return (dir_ / "out" / name).string(); }
    Variant column(const std::string& blobDsn, const std::string& col) {
        return scalar("SELECT " + col + " FROM BLOB WHERE DSN = '" + blobDsn + "'");
    }
    int64_t documents(const std::string& link) {
        return scalar("SELECT COUNT(*) FROM BLOB WHERE uidLINK_DSN = '" + link + "'").toLong();
    }
    std::string add(const std::string& path, const std::string& link, bool asLink, bool mark) {
        return dev.call("BLOB_Add", {Variant(path), Variant(link), Variant(asLink), Variant(mark)}).toString();
    }
    // The facade's recordset of a record's documents, standing on the row of this document.
    Ptr<kx::ado::Recordset> infoRow(const std::string& link, const std::string& blobDsn) {
        auto rs = objectCast<kx::ado::Recordset>(dev.call("BLOB_GetInfo", {Variant(link)}).toObject());
        for (; !rs->EndOfFile(); rs->MoveNext())
            if (rs->Fields()->Item(Variant("dsn"))->Value().toString() == blobDsn) break;
        return rs;
    }
    std::string saveAs(const Ptr<kx::ado::Recordset>& rs, const std::string& folder, const std::string& name = "") {
        return dev.call("BLOB_SaveAs", {Variant(ObjectPtr(rs)), Variant(folder), Variant(name)}).toString();
    }

  private:
    std::string oldDocs_;
    bool hadDocs_ = false;
};

TEST_F(DocumentsTest, AddListNameAndDelete) {
    const std::string offer = file("Angebot.txt", "Angebot Gartenstraße");
    const std::string marked = add(offer, kAkt4, false, true);
    ASSERT_FALSE(marked.empty());
    // Marking stores the file again over the same row: one row, with content, marked.
    EXPECT_EQ(documents(kAkt4), 1);
    EXPECT_EQ(column(marked, "lngTyp").toLong(), 6);
    EXPECT_EQ(column(marked, "mail_attachment").toLong(), 1);
    EXPECT_EQ(column(marked, "strSourceFilename").toString(), "Angebot.txt");
    EXPECT_EQ(column(marked, "lngSize").toLong(), static_cast<long>(std::string("Angebot Gartenstraße").size()));

    const std::string link = add(offer, kAkt4, true, false);
    ASSERT_FALSE(link.empty());
    EXPECT_EQ(column(link, "lngTyp").toLong(), 7);
    EXPECT_EQ(column(link, "mail_attachment").toLong(), 0);
    EXPECT_EQ(column(link, "strSourceFilename").toString(), offer);
    EXPECT_TRUE(column(link, "Blob").isNull());

    const std::string list = dev.call("BLOB_GetDsnCommaList", {Variant(kAkt4)}).toString();
    EXPECT_TRUE(list == marked + "," + link || list == link + "," + marked) << list;
    EXPECT_EQ(dev.call("BLOB_GetDsnCommaList", {Variant("{DE000000-0006-4000-8000-0000000000FF}")}).toString(), "");
    EXPECT_EQ(dev.call("BLOB_GetFilename", {Variant(marked)}).toString(), "Angebot.txt");

    dev.call("BLOB_Del", {Variant(marked), Variant("")});
    EXPECT_EQ(documents(kAkt4), 1);
    EXPECT_TRUE(column(marked, "DSN").isNull());
}

TEST_F(DocumentsTest, RefusalsAreEmptyResults) {
    const std::string offer = file("Angebot.txt", "x");
    // SCHMIDT's private activity: MUELLER may not change it.
    EXPECT_EQ(add(offer, kAkt2, false, true), "");
    EXPECT_EQ(add(offer, kAkt2, true, true), "");
    EXPECT_EQ(documents(kAkt2), 0);
    EXPECT_EQ(dev.call("BLOB_Copy", {Variant(kAkt1), Variant(kAkt2)}).toLong(), 0);
    EXPECT_EQ(documents(kAkt2), 0);

    // A document that is checked out is not deleted.
    exec("UPDATE BLOB SET checkout_ben_dsn = '{DE000000-0002-4000-8000-000000000003}' WHERE DSN = '" + kExpose + "'");
    dev.call("BLOB_Del", {Variant(kExpose), Variant("")});
    EXPECT_FALSE(column(kExpose, "DSN").isNull());

    // Unbound there is no facade to call: the library's 601, as for every member that needs the host.
    Dispatch unbound(createObject("KXDeveloper.Application"));
    EXPECT_EQ(errorOf([&] { unbound.call("BLOB_Add", {Variant(offer), Variant(kAkt4), Variant(false), Variant(false)}); }),
              601);
    EXPECT_EQ(errorOf([&] { unbound.call("BLOB_GetInfo", {Variant(kAkt4)}); }), 601);
}

// MEIER adds documents only to a record he may change: not to MUELLER's private address AD 3 (not
// even readable to him), not under a key that names no record, not to an activity he may only read;
// to his own activity, yes. Nor does he delete a document of AD 3. Each refusal is an empty result,
// and the documents' log says why.
TEST_F(DocumentsTest, DocumentsOnlyForRecordsTheUserMayChange) {
    const std::string ad3 = "{DE000000-0004-4000-8000-000000000003}";
    const std::string madeUp = "{00000000-0000-0000-0000-000000000000}";
    const std::string akt5 = "{DE000000-0006-4000-8000-000000000005}";  // MEIER may read it
    const std::string akt3 = "{DE000000-0006-4000-8000-000000000003}";  // MEIER's own
    const std::string offer = file("Angebot.txt", "Angebot");
    const std::string onAd3 = add(offer, ad3, false, false);  // MUELLER's, on his own address
    ASSERT_FALSE(onAd3.empty());

    dev = Dispatch(createObject("KXDeveloper.Application"));
    bind("MEIER", "meier");
    for (const std::string& record : {ad3, madeUp, akt5}) {
        SCOPED_TRACE(record);
        const int64_t before = documents(record);
        EXPECT_EQ(dev.call("AKT_Blob_Add", {Variant(record), Variant(offer)}).toString(), "");
        EXPECT_EQ(add(offer, record, true, false), "");
        EXPECT_EQ(documents(record), before);
    }
    dev.call("BLOB_Del", {Variant(onAd3), Variant("")});
    EXPECT_EQ(documents(ad3), 1);

    const std::string own = dev.call("AKT_Blob_Add", {Variant(akt3), Variant(offer)}).toString();
    EXPECT_FALSE(own.empty());
    EXPECT_EQ(documents(akt3), 1);

    const std::string log = readAll(kx::os::tempFolder() + "PicObj.log");
    EXPECT_NE(log.find("Der Datensatz " + ad3 + " der Tabelle AD darf der Benutzer nicht ändern"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Der Datensatz " + madeUp + " steht in keiner Tabelle"), std::string::npos) << log;
}

TEST_F(DocumentsTest, SaveAsWritesContentAndLinkTargets) {
    // An attachment under its stored name, then under a name of the caller's.
    auto rs = infoRow(kAkt1, kExpose);
    const std::string written = saveAs(rs, out());
    EXPECT_EQ(written, out("Exposé Gartenstraße.txt"));
    EXPECT_EQ(readAll(written), "Exposé Einfamilienhaus Gartenstraße");
    EXPECT_EQ(readAll(saveAs(rs, out(), "kopie.txt")), "Exposé Einfamilienhaus Gartenstraße");
    // The path comes back in this system's form, whatever form the folder was given in.
    std::string backslashed = out();
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    EXPECT_EQ(saveAs(rs, backslashed, "zweite.txt"), out("zweite.txt"));
    // An existing file is not replaced.
    EXPECT_NE(errorOf([&] { saveAs(rs, out()); }), 0);

    // A link: the target's file, under the name part of the stored path; a folder as a whole; a
    // target that is gone gives nothing.
    const std::string target = file("Grundriss.pdf", "%PDF plan");
    exec("UPDATE BLOB SET strSourceFilename = '" + target + "' WHERE DSN = '" + kLink + "'");
    EXPECT_EQ(readAll(saveAs(infoRow(kAkt1, kLink), out())), "%PDF plan");
    EXPECT_TRUE(fs::exists(out("Grundriss.pdf")));
    fs::create_directories(dir_ / "plaene");
    file("plaene/eg.txt", "EG");
    exec("UPDATE BLOB SET strSourceFilename = '" + (dir_ / "plaene").string() + "' WHERE DSN = '" + kLink + "'");
    EXPECT_EQ(saveAs(infoRow(kAkt1, kLink), out("plaene")), out("plaene"));
    EXPECT_EQ(readAll(out("plaene/eg.txt")), "EG");
    exec("UPDATE BLOB SET strSourceFilename = '" + (dir_ / "weg.pdf").string() + "' WHERE DSN = '" + kLink + "'");
    EXPECT_EQ(saveAs(infoRow(kAkt1, kLink), out()), "");

    // At the end of the recordset nothing happens.
    auto none = objectCast<kx::ado::Recordset>(dev.call("BLOB_GetInfo", {Variant(kAkt4)}).toObject());
    EXPECT_EQ(saveAs(none, out()), "");
}

// A folder link whose folder holds a link to itself, one to a file outside and the target folder:
// the links are copied as links, and a target inside the folder is refused with an error.
TEST_F(DocumentsTest, SaveAsOfAFolderLinkCopiesLinksAsLinksAndNeverIntoItself) {
    const fs::path folder = dir_ / "akte";
    fs::create_directories(folder);
    file("akte/brief.txt", "Brief");
    file("geheim.txt", "geheim");
    fs::create_directory_symlink(".", folder / "ich");
    fs::create_symlink(dir_ / "geheim.txt", folder / "geheim.txt");
    exec("UPDATE BLOB SET strSourceFilename = '" + folder.string() + "' WHERE DSN = '" + kLink + "'");

    EXPECT_EQ(saveAs(infoRow(kAkt1, kLink), out("akte")), out("akte"));
    EXPECT_EQ(readAll(out("akte/brief.txt")), "Brief");
    EXPECT_EQ(fs::read_symlink(out("akte/ich")), ".");
    EXPECT_TRUE(fs::is_symlink(out("akte/geheim.txt")));

    EXPECT_EQ(errorOf([&] { saveAs(infoRow(kAkt1, kLink), (folder / "export").string()); }), 75);
    EXPECT_EQ(errorOf([&] { saveAs(infoRow(kAkt1, kLink), (folder / "ich" / "export").string()); }), 75);
    EXPECT_FALSE(fs::exists(folder / "export"));
}

TEST_F(DocumentsTest, SaveAsOfACheckedOutDocumentKeepsTheWorkingCopy) {
    Dispatch blob(dev.get("oBlob"));
    std::vector<Variant> args{Variant(kExpose), Variant(kAkt1), Variant("")};
    const std::string working = blob.call("Checkout", args).toString();
    ASSERT_FALSE(working.empty());
    std::ofstream(working, std::ios::binary | std::ios::trunc) << "bearbeitet";

    const std::string written = saveAs(infoRow(kAkt1, kExpose), out());
    EXPECT_EQ(readAll(written), "bearbeitet");
    // The edits are still where check-in takes them from.
    ASSERT_TRUE(fs::exists(working));
    std::vector<Variant> in{Variant(kExpose), Variant(kAkt1), Variant(int32_t{6}), Variant("")};
    blob.call("Checkin", in);
    EXPECT_EQ(column(kExpose, "lngSize").toLong(), 10);
    EXPECT_TRUE(column(kExpose, "checkout_ben_dsn").isNull());
}

TEST_F(DocumentsTest, CopyCarriesAttachmentsLinksAndMarks) {
    // An archive-kind row among the activity's documents is skipped.
    exec("INSERT INTO BLOB (DSN, strSourceFilename, lngTyp, strLinkTable, uidLINK_DSN, lngSize, Blob, mail_attachment) "
         "VALUES ('{DE000000-0016-4000-8000-0000000000A1}', 'alt.txt', 3, 'AKT', '" +
         kAkt1 + "', 1, X'41', 0)");
    // A mark that was never set counts as not set.
    exec("UPDATE BLOB SET mail_attachment = NULL WHERE DSN = '" + kLink + "'");

    EXPECT_EQ(dev.call("BLOB_Copy", {Variant(kAkt1), Variant(kAkt4)}).toLong(), 2);
    auto copies = open("SELECT lngTyp, strSourceFilename, mail_attachment, lngSize FROM BLOB WHERE uidLINK_DSN = '" +
                       kAkt4 + "' ORDER BY lngTyp");
    ASSERT_EQ(copies->RecordCount(), 2);
    auto value = [&](const char* c) { return copies->Fields()->Item(Variant(c))->Value(); };
    EXPECT_EQ(value("lngTyp").toLong(), 6);
    EXPECT_EQ(value("strSourceFilename").toString(), "Exposé Gartenstraße.txt");
    EXPECT_EQ(value("mail_attachment").toLong(), 1);
    EXPECT_EQ(value("lngSize").toLong(), 37);
    copies->MoveNext();
    EXPECT_EQ(value("lngTyp").toLong(), 7);
    EXPECT_EQ(value("strSourceFilename").toString(), "\\\\server\\objekte\\Grundriss.pdf");
    EXPECT_EQ(value("mail_attachment").toLong(), 0);
}

}  // namespace
}  // namespace kx::developer::test
