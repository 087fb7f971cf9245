// The check-out protocol between two users: working copies, the lock column and the info lines.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DocumentsFixture.h"
#include "support/Processes.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;

class BlobCheckoutTest : public DocumentsTest {
  protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        key = store("gespeichert", "Ordner\\Angebot.doc");
        working = copyIn(path("work"), key, "Ordner/Angebot.doc");
    }

    Variant checkout(const char* user, bool readOnlyCopy = false) {
        return blob->Checkout(Variant(connect()), Variant(key), path("work"), user, Variant(readOnlyCopy),
                              info);
    }
    void checkin(const char* user) {
        blob->Checkin(Variant(connect()), Variant(key), path("work"), user, info);
    }
    std::string lock() const { return column(key, "checkout_ben_dsn"); }

    std::string key;
    std::string working;
    std::string info = "Zeile davor\r\n";
};

TEST_F(BlobCheckoutTest, CheckoutEditCheckinCycle) {
    EXPECT_EQ(checkout(kUserA).toString(), working);
    EXPECT_EQ(readFile(working), "gespeichert");
    EXPECT_FALSE(readOnly(working));
    EXPECT_EQ(lock(), kUserA);

    // A second check-out by the same user keeps the edits and says so.
    writeFile(working, "bearbeitet von A");
    EXPECT_EQ(checkout(kUserA).toString(), working);
    EXPECT_EQ(readFile(working), "bearbeitet von A");
    EXPECT_EQ(info,
              "Zeile davor\r\nDie Datei 'Ordner\\Angebot.doc' ist bereits von Ihnen in Bearbeitung.\r\n");

    checkin(kUserA);
    EXPECT_EQ(lock(), "<Null>");
    EXPECT_TRUE(readOnly(working));
    EXPECT_EQ(column(key, "lngSize"), "16");
    EXPECT_EQ(column(key, "strSourceFilename"), "Ordner\\Angebot.doc");
    std::string unused;
    EXPECT_EQ(readFile(blob->OpenDoc(key, "", path("read.doc"), connect(), "", true, unused)),
              "bearbeitet von A");
}

// The user's own check-out hands back a working copy that is there. Where the user removed it, or
// the program was killed while writing it (only a part under a temporary name is left), it is
// written anew from the database, what the killed writer left goes, and the check-in that follows
// stores the user's edits. A working copy that is there stays as it is (see above).
TEST_F(BlobCheckoutTest, OwnCheckoutWritesAMissingWorkingCopyAnew) {
    const std::string large = pattern(1 << 20);
    key = store(large, "Gross.bin");
    working = copyIn(path("work"), key, "Gross.bin");
    const std::string folder = std::filesystem::path(working).parent_path().string();
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename());
        return names;
    };
    ASSERT_EQ(checkout(kUserA).toString(), working);

    std::filesystem::remove(working);
    EXPECT_EQ(checkout(kUserA).toString(), working);
    EXPECT_EQ(readFile(working), large);
    EXPECT_FALSE(readOnly(working));

    std::filesystem::remove(working);
    ASSERT_TRUE(kx::test::killedWhileWriting(64 * 1024, [&] { checkout(kUserA); }));
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_NE(entries().front(), "Gross.bin");
    EXPECT_EQ(lock(), kUserA);

    info.clear();
    EXPECT_EQ(checkout(kUserA).toString(), working);
    EXPECT_EQ(info, "Die Datei 'Gross.bin' ist bereits von Ihnen in Bearbeitung.\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"Gross.bin"});
    EXPECT_EQ(readFile(working), large);

    writeFile(working, "bearbeitet");
    info.clear();
    checkin(kUserA);
    EXPECT_EQ(info, "");
    EXPECT_EQ(lock(), "<Null>");
    EXPECT_EQ(column(key, "lngSize"), "10");
}

// A check-out killed while it wrote the working copy over an earlier read-only copy for viewing
// leaves the lock the user's and the viewing copy in its place. That copy is no working copy: the
// next check-out replaces it with one (the stored content, writable), and the check-in that follows
// stores the user's edits.
TEST_F(BlobCheckoutTest, OwnCheckoutReplacesAReadOnlyCopyLeftInPlace) {
    ASSERT_EQ(checkout(kUserA, true).toString(), working);
    ASSERT_TRUE(readOnly(working));
    ASSERT_EQ(lock(), "<Null>");

    // What the killed check-out left: the lock it took before it wrote the copy.
    exec("Update BLOB Set checkout_ben_dsn = '" + std::string(kUserA) + "' Where DSN = '" + key + "'");
    ASSERT_TRUE(readOnly(working));
    ASSERT_EQ(lock(), kUserA);

    info.clear();
    EXPECT_EQ(checkout(kUserA).toString(), working);
    EXPECT_EQ(info, "Die Datei 'Ordner\\Angebot.doc' ist bereits von Ihnen in Bearbeitung.\r\n");
    EXPECT_FALSE(readOnly(working));
    EXPECT_EQ(readFile(working), "gespeichert");

    writeFile(working, "bearbeitet");
    info.clear();
    checkin(kUserA);
    EXPECT_EQ(info, "");
    EXPECT_EQ(lock(), "<Null>");
    EXPECT_EQ(column(key, "lngSize"), "10");
}

// Another user gets a read-only copy and a line naming the reason; the lock stays. A read-only
// request says nothing.
TEST_F(BlobCheckoutTest, OtherUsersGetReadOnlyCopies) {
    checkout(kUserA);
    info.clear();
    const std::string bWork = path("workB");
    EXPECT_EQ(
        blob->Checkout(Variant(connect()), Variant(key), bWork, kUserB, Variant(false), info).toString(),
        copyIn(bWork, key, "Ordner/Angebot.doc"));
    EXPECT_TRUE(readOnly(copyIn(bWork, key, "Ordner/Angebot.doc")));
    EXPECT_EQ(info,
              "Die Datei 'Ordner\\Angebot.doc' ist bereits von einem anderen Benutzer in Bearbeitung.\r\n");
    EXPECT_EQ(lock(), kUserA);

    info.clear();
    blob->Checkout(Variant(connect()), Variant(key), bWork, kUserB, Variant(true), info);
    EXPECT_EQ(info, "");

    // Nor can B check in or undo A's check-out.
    blob->Checkin(Variant(connect()), Variant(key), bWork, kUserB, info);
    blob->UndoCheckout(Variant(connect()), Variant(key), bWork, kUserB, info);
    EXPECT_EQ(info,
              "Datei 'Ordner\\Angebot.doc' wurde gar nicht von Ihnen ausgebucht.\r\n"
              "Datei 'Ordner\\Angebot.doc' wurde gar nicht von Ihnen ausgebucht.\r\n");
    EXPECT_EQ(lock(), kUserA);
    EXPECT_EQ(column(key, "lngSize"), "11");
}

TEST_F(BlobCheckoutTest, CheckoutOfALinkHandsOutTheTargetWithoutLock) {
    const std::string link = blob->SaveDoc("/srv/daten/Plan.pdf", "/srv/daten/Plan.pdf", BlobAttachmentLink,
                                           Variant("AKT"), Variant(kAkt), Variant(""), connect(), "");
    EXPECT_EQ(blob->Checkout(Variant(connect()), Variant(link), path("work"), kUserA, Variant(false), info)
                  .toString(),
              "/srv/daten/Plan.pdf");
    EXPECT_EQ(column(link, "checkout_ben_dsn"), "<Null>");
}

TEST_F(BlobCheckoutTest, CheckinRefusals) {
    // Without a check-out nothing is saved.
    writeFile(working, "lokal");
    checkin(kUserA);
    EXPECT_EQ(info, "Zeile davor\r\nDatei 'Ordner\\Angebot.doc' wurde gar nicht von Ihnen ausgebucht.\r\n");
    EXPECT_EQ(column(key, "lngSize"), "11");

    // A working copy that is gone keeps the lock.
    std::filesystem::remove(working);
    checkout(kUserA);
    std::filesystem::remove(working);
    info.clear();
    checkin(kUserA);
    EXPECT_EQ(info, "Lokale Datei " + working + " nicht gefunden!\r\n");
    EXPECT_EQ(lock(), kUserA);
}

TEST_F(BlobCheckoutTest, UndoDiscardsLocalChanges) {
    checkout(kUserA);
    writeFile(working, "verworfen");
    info.clear();
    EXPECT_EQ(blob->UndoCheckout(Variant(connect()), Variant(key), path("work"), kUserA, info).toString(),
              working);
    EXPECT_EQ(info, "");
    EXPECT_EQ(lock(), "<Null>");
    EXPECT_EQ(readFile(working), "gespeichert");
    EXPECT_TRUE(readOnly(working));

    // Undo of a free document refuses but refreshes the copy all the same.
    blob->UndoCheckout(Variant(connect()), Variant(key), path("work"), kUserA, info);
    EXPECT_EQ(info, "Datei 'Ordner\\Angebot.doc' wurde gar nicht von Ihnen ausgebucht.\r\n");
    EXPECT_EQ(readFile(working), "gespeichert");
}

// A writable copy whose check-out lost its lock (a save over the row freed it) still holds the
// user's changes: neither a view, nor a new check-out, nor a refused undo replaces it, and a
// read-only copy is never checked in.
TEST_F(BlobCheckoutTest, ChangesThatWereNeverCheckedInStay) {
    checkout(kUserA);
    writeFile(working, "nicht eingecheckt");
    exec("Update BLOB Set checkout_ben_dsn = Null Where DSN = '" + key + "'");
    const std::string kept =
        "Die lokale Datei " + working +
        " enthält Änderungen, die nicht eingecheckt sind, und wird nicht überschrieben.\r\n";
    info.clear();
    EXPECT_EQ(checkout(kUserA, true).toString(), "");
    EXPECT_EQ(info, kept);
    info.clear();
    EXPECT_EQ(checkout(kUserA).toString(), "");
    EXPECT_EQ(info, kept);
    EXPECT_EQ(lock(), "<Null>");
    info.clear();
    blob->UndoCheckout(Variant(connect()), Variant(key), path("work"), kUserA, info);
    EXPECT_EQ(info, "Datei 'Ordner\\Angebot.doc' wurde gar nicht von Ihnen ausgebucht.\r\n" + kept);
    EXPECT_EQ(readFile(working), "nicht eingecheckt");

    // Once the user has put the changes aside, the copy is written again; a read-only copy found
    // where the working copy should be is refused at check-in.
    std::filesystem::remove(working);
    info.clear();
    EXPECT_EQ(checkout(kUserA).toString(), working);
    EXPECT_EQ(info, "");
    kx::os::setReadOnly(working, true);
    checkin(kUserA);
    EXPECT_EQ(info, "Die lokale Datei " + working +
                        " ist schreibgeschützt, also keine Arbeitskopie, und wird nicht eingecheckt.\r\n");
    EXPECT_EQ(lock(), kUserA);
}

TEST_F(BlobCheckoutTest, DeleteOnlyWhileFree) {
    checkout(kUserA);
    info.clear();
    blob->Delete(Variant(connect()), Variant(key), info);
    EXPECT_EQ(info,
              "Datei 'Ordner\\Angebot.doc' wird momentan bearbeitet und kann nicht gelöscht werden.\r\n");
    EXPECT_EQ(rows(), 1);

    checkin(kUserA);
    info.clear();
    blob->Delete(Variant(connect()), Variant(key), info);
    EXPECT_EQ(info, "");
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(std::filesystem::exists(working));  // local copies stay

    blob->Delete(Variant(connect()), Variant("{00000000-1111-2222-3333-444444444444}"), info);
    EXPECT_EQ(info, "Datei '' wird momentan bearbeitet und kann nicht gelöscht werden.\r\n");
}

// A check-out whose working copy cannot be written leaves the document free for the others, and
// the log names the member and the reason behind the fixed line.
TEST_F(BlobCheckoutTest, FailedCheckoutLeavesTheDocumentFree) {
    writeFile(path("work"), "eine Datei, wo der Ordner hin soll");
    EXPECT_EQ(checkout(kUserA).toString(), "");
    EXPECT_EQ(info, "Zeile davor\r\n" + working +
                        " konnte nicht erzeugt werden. Evtl. ist die Zieldatei noch geöffnet.\r\n");
    EXPECT_EQ(lock(), "<Null>");
    EXPECT_NE(dbLog().find("cKXBlob.OpenDoc: "), std::string::npos) << dbLog();

    std::filesystem::remove(path("work"));
    info.clear();
    EXPECT_EQ(blob->Checkout(Variant(connect()), Variant(key), path("work"), kUserB, Variant(false), info)
                  .toString(),
              working);
    EXPECT_EQ(info, "");
    EXPECT_EQ(lock(), kUserB);
}

// A check-in whose save fails leaves the working copy writable (it holds the only version of the
// changes) and the lock with the user, and says so.
TEST_F(BlobCheckoutTest, FailedCheckinKeepsTheWorkingCopyWritable) {
    checkout(kUserA);
    writeFile(working, "wichtige Änderung");
    // The database refuses the row from now on (as a server would refuse it).
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse_blob BEFORE UPDATE OF lngSize ON BLOB "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    info.clear();
    checkin(kUserA);
    EXPECT_EQ(info, "Die Datei 'Ordner\\Angebot.doc' konnte nicht eingecheckt werden.\r\n");
    EXPECT_NE(dbLog().find("cKXBlob.SaveDoc: refused"), std::string::npos) << dbLog();
    EXPECT_EQ(lock(), kUserA);
    EXPECT_FALSE(readOnly(working));
    EXPECT_EQ(readFile(working), "wichtige Änderung");
}

}  // namespace
}  // namespace kx::connector::test
