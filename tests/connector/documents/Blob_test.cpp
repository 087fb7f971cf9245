// The session's document facade: rights on the record a document belongs to, the working folder,
// the members by kind, and the clean-up of local copies.
#include "connector/documents/Blob.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DocumentsFixture.h"
#include "connector/data/cDAL.h"
#include "connector/data/cKXUtil.h"
#include "connector/session/SessionState.h"
#include "connector/session/clBenutzer.h"
#include "connector/util/cUtil.h"
#include "platform/automation/Collection.h"
#include "platform/os/TempFolder.h"
#include "platform/ui/ScriptedUi.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;
namespace fs = std::filesystem;

const std::string kMueller = "{DE000000-0002-4000-8000-000000000002}";
const std::string kSchmidt = "{DE000000-0002-4000-8000-000000000003}";
// Activities: kAkt only Mueller may use, kReadable everyone may read, kOpen has an empty ACL.
const std::string kReadable = "{CCCCCCCC-0000-0000-0000-000000000004}";
const std::string kOpen = "{CCCCCCCC-0000-0000-0000-000000000005}";
const std::string kArchiv = "{CCCCCCCC-0000-0000-0000-0000000000A1}";
const std::string kNoRecord = "{CCCCCCCC-0000-0000-0000-0000000000FF}";

class BlobFacadeTest : public DocumentsTest {
  protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        endSession();
        session().gUtil = make<cUtil>();
        session().gDAL = make<cDAL>();
        session().gDomainUtil = make<cKXUtil>();
        session().gConnect = connect();
        const char* old = std::getenv("XDG_DOCUMENTS_DIR");
        oldDocs = old ? old : "";
        hadDocs = old != nullptr;
        ::setenv("XDG_DOCUMENTS_DIR", path("docs").c_str(), 1);
        exec("Insert Into AKT (DSN, ACL, NEU_BEN_DSN) Values ('" + std::string(kAkt) + "', 'U" + kMueller +
             "X', '" + kMueller + "')");
        exec("Insert Into AKT (DSN, ACL, NEU_BEN_DSN) Values ('" + kReadable + "', 'U" + kMueller +
             "XG{1}R', '" + kMueller + "')");
        exec("Insert Into AKT (DSN, ACL, NEU_BEN_DSN) Values ('" + kOpen + "', '', '" + kMueller + "')");
        exec("Insert Into ARCHIV (DSN, AKT_DSN) Values ('" + kArchiv + "', '" + std::string(kAkt) + "')");
        logOn(kMueller);
    }
    void TearDown() override {
        if (hadDocs)
            ::setenv("XDG_DOCUMENTS_DIR", oldDocs.c_str(), 1);
        else
            ::unsetenv("XDG_DOCUMENTS_DIR");
        endSession();
        DocumentsTest::TearDown();
    }

    void logOn(const std::string& user) {
        std::string key = user;
        Ptr<ado::Recordset> none;
        session().gBenutzer()->set_current_benutzer(key, none);
        ObjectPtr u = session().gBenutzer();
        facade->Init(connect(), u);
    }
    std::string workFolder(const std::string& record) const {
        std::string trimmed;
        for (char c : record)
            if (c != '{' && c != '}' && c != '-') trimmed += c;
        return path("docs/Kexaro/" + trimmed);
    }
    // A document's copy: below the record's working folder, in the document's own folder.
    std::string copyOf(const std::string& record, const std::string& doc, const std::string& name) const {
        std::string folder;
        for (char c : doc)
            if (c != '{' && c != '}' && c != '-') folder += static_cast<char>(std::toupper(c));
        return workFolder(record) + "/" + folder + "/" + name;
    }
    std::string source(const std::string& content, const std::string& name = "Angebot.doc") {
        const std::string file = path("src/" + name);
        writeFile(file, content);
        return file;
    }
    std::string mark(const std::string& key) const { return column(key, "mail_attachment"); }

    Ptr<Blob> facade = make<Blob>();
    std::string info = "davor\r\n";
    std::string oldDocs;
    bool hadDocs = false;
};

TEST_F(BlobFacadeTest, SaveOpenCheckoutCheckinCycle) {
    const Variant key = facade->SaveBlobFile(source("Version 1"), kAkt, BlobAttachment, "", false);
    ASSERT_TRUE(key.isString());
    EXPECT_EQ(column(key.toString(), "strSourceFilename"), "Angebot.doc");
    const std::string doc = key.toString();
    const std::string working = copyOf(kAkt, doc, "Angebot.doc");

    // A viewing copy is read-only and takes no lock; a second one replaces the first.
    EXPECT_EQ(facade->OpenBlobFile(doc, kAkt, BlobAttachment), working);
    EXPECT_TRUE(readOnly(working));
    EXPECT_EQ(facade->OpenBlobFile(doc, kAkt, BlobAttachment), working);
    EXPECT_EQ(column(doc, "checkout_ben_dsn"), "<Null>");

    EXPECT_EQ(facade->Checkout(doc, kAkt, info), working);
    EXPECT_FALSE(readOnly(working));
    EXPECT_EQ(column(doc, "checkout_ben_dsn"), kMueller);
    writeFile(working, "Version 2");
    // While checked out, opening hands out the working copy as it is.
    EXPECT_EQ(facade->OpenBlobFile(doc, kAkt, BlobAttachment), working);
    EXPECT_EQ(readFile(working), "Version 2");

    facade->Checkin(doc, kAkt, Variant(), info);
    EXPECT_EQ(info, "davor\r\n");
    EXPECT_EQ(column(doc, "checkout_ben_dsn"), "<Null>");
    EXPECT_EQ(column(doc, "lngSize"), "9");
    EXPECT_TRUE(readOnly(working));

    auto rs = facade->GetBlobInfos(kAkt);
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Fields()->Item(Variant("strsourcefilename"))->Value().toString(), "Angebot.doc");
    EXPECT_EQ(facade->GetSourceFilename(doc), "Angebot.doc");
}

// Two documents of one activity whose names differ only in case each have their own copy: viewing
// one never touches the other's working copy, and a check-in stores exactly what its check-out
// wrote and the user changed.
TEST_F(BlobFacadeTest, NamesDifferingInCaseNeverShareAFile) {
    logOn(kSchmidt);
    const std::string report =
        facade->SaveBlobFile(source("Bericht", "Report.txt"), kOpen, BlobAttachment, "", false).toString();
    const std::string working = facade->Checkout(report, kOpen, info);
    ASSERT_EQ(working, copyOf(kOpen, report, "Report.txt"));
    writeFile(working, "Bericht, von Schmidt ergänzt");

    logOn(kMueller);
    const std::string upper =
        facade->SaveBlobFile(source("Müllers Fassung", "REPORT.TXT"), kOpen, BlobAttachment, "", false)
            .toString();
    ASSERT_FALSE(upper.empty());

    logOn(kSchmidt);
    const std::string view = facade->OpenBlobFile(upper, kOpen, BlobAttachment);
    EXPECT_EQ(view, copyOf(kOpen, upper, "REPORT.TXT"));
    EXPECT_EQ(readFile(view), "Müllers Fassung");
    EXPECT_EQ(readFile(working), "Bericht, von Schmidt ergänzt");
    EXPECT_FALSE(readOnly(working));

    facade->Checkin(report, kOpen, Variant(), info);
    EXPECT_EQ(info, "davor\r\n");
    std::string stored = facade->OpenBlobFile(report, kOpen, BlobAttachment);
    EXPECT_EQ(readFile(stored), "Bericht, von Schmidt ergänzt");
    EXPECT_EQ(readFile(view), "Müllers Fassung");

    // Both can be checked out side by side.
    logOn(kMueller);
    EXPECT_EQ(facade->Checkout(upper, kOpen, info), view);
    EXPECT_EQ(facade->Checkout(report, kOpen, info), working);
    EXPECT_FALSE(readOnly(view));
    EXPECT_FALSE(readOnly(working));
    EXPECT_EQ(readFile(working), "Bericht, von Schmidt ergänzt");
}

// Without the right every member does nothing: no rows, no lock, no error. The check-out members,
// whose callers learn from the info text what became of the user's work, say that nothing was done,
// in the words they use for a record that does not exist; the others say nothing.
TEST_F(BlobFacadeTest, RefusedRightsDoNothing) {
    const std::string doc = store("gespeichert", "Angebot.doc");
    logOn(kSchmidt);

    EXPECT_TRUE(facade->SaveBlobFile(source("neu"), kAkt, BlobAttachment, "", true).isEmpty());
    EXPECT_TRUE(facade->SaveBlobFile(source("neu"), kAkt, BlobAttachment, doc, false).isEmpty());
    EXPECT_EQ(facade->Checkout(doc, kAkt, info), "");
    facade->UndoCheckout(doc, kAkt, info);
    facade->Checkin(doc, kAkt, Variant(), info);
    facade->DeleteBlobFile(doc, kAkt, BlobAttachment, info);
    facade->DeleteBlobFile(doc, "", BlobAttachment, info);  // the document's own activity decides
    EXPECT_EQ(facade->OpenBlobFile(doc, kAkt, BlobAttachment), "");
    facade->AddFolder(kAkt, path("src"), 0);
    facade->SendAsAttachment(doc, true);

    const std::string why =
        ": der Datensatz oder die Datei wurde nicht gefunden, oder Sie dürfen den Datensatz nicht "
        "ändern.\r\n";
    EXPECT_EQ(info, "davor\r\nDie Datei wurde nicht ausgecheckt" + why +
                        "Das Auschecken wurde nicht zurückgenommen" + why +
                        "Die Datei wurde nicht eingecheckt, es wurde nichts gespeichert" + why);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(column(doc, "lngSize"), "11");
    EXPECT_EQ(column(doc, "checkout_ben_dsn"), "<Null>");
    EXPECT_EQ(mark(doc), "0");
    EXPECT_FALSE(fs::exists(path("docs/Kexaro")));
}

// Naming an activity the user may change does not open a document of another one.
TEST_F(BlobFacadeTest, RightsFollowTheDocumentsOwnRecord) {
    const std::string doc = store("gespeichert", "Angebot.doc");
    logOn(kSchmidt);
    EXPECT_EQ(facade->Checkout(doc, kOpen, info), "");
    EXPECT_EQ(facade->OpenBlobFile(doc, kOpen, BlobAttachment), "");
    EXPECT_TRUE(facade->SaveBlobFile(source("fremd"), kOpen, BlobAttachment, doc, false).isEmpty());
    facade->DeleteBlobFile(doc, kOpen, BlobAttachment, info);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(column(doc, "uidLINK_DSN"), kAkt);
    EXPECT_EQ(column(doc, "checkout_ben_dsn"), "<Null>");
}

TEST_F(BlobFacadeTest, ReadRightOpensButDoesNotCheckOut) {
    const std::string doc = blob->SaveDoc(source("lesbar"), "Plan.doc", BlobAttachment, Variant("AKT"),
                                          Variant(kReadable), Variant(""), connect(), "");
    logOn(kSchmidt);
    const std::string copy = facade->OpenBlobFile(doc, kReadable, BlobAttachment);
    EXPECT_EQ(copy, copyOf(kReadable, doc, "Plan.doc"));
    EXPECT_EQ(readFile(copy), "lesbar");
    EXPECT_EQ(facade->Checkout(doc, kReadable, info), "");
    EXPECT_EQ(column(doc, "checkout_ben_dsn"), "<Null>");
}

// A document is stored, replaced, deleted or read only as the record its key names allows, in
// whichever table with rights that record stands (here an address only Mueller may use). A key that
// names no record takes documents only when this process handed it out (a record not saved yet);
// any other is refused like a record the user may not change. Refusals are silent; their reasons
// are in the documents' log.
TEST_F(BlobFacadeTest, DocumentsFollowTheRecordTheKeyNames) {
    const std::string address = "{AD000000-0000-0000-0000-000000000001}";
    exec("Insert Into AD (DSN, ACL, NEU_BEN_DSN) Values ('" + address + "', 'U" + kMueller + "X', '" +
         kMueller + "')");
    const std::string onAddress = blob->SaveDoc(source("Adresse"), "Adresse.doc", BlobAttachment,
                                                Variant("AKT"), Variant(address), Variant(""), connect(), "");
    const std::string onNothing =
        blob->SaveDoc(source("nirgends"), "Nirgends.doc", BlobAttachment, Variant("AKT"), Variant(kNoRecord),
                      Variant(""), connect(), "");
    logOn(kSchmidt);
    for (const std::string& record : {address, kNoRecord, kReadable}) {
        SCOPED_TRACE(record);
        const int64_t before = rows(record);
        EXPECT_TRUE(facade->SaveBlobFile(source("neu"), record, BlobAttachment, "", false).isEmpty());
        EXPECT_TRUE(facade->SaveBlobFile(source("neu"), record, BlobAttachmentLink, "", false).isEmpty());
        EXPECT_EQ(rows(record), before);
    }
    for (const std::string& doc : {onAddress, onNothing}) {
        // Named under an activity the user may change, or by the document alone.
        EXPECT_TRUE(facade->SaveBlobFile(source("ersetzt"), kOpen, BlobAttachment, doc, false).isEmpty());
        facade->DeleteBlobFile(doc, "", BlobAttachment, info);
        facade->DeleteBlobFile(doc, kOpen, BlobAttachment, info);
        EXPECT_EQ(facade->OpenBlobFile(doc, kOpen, BlobAttachment), "");
        EXPECT_EQ(facade->GetSourceFilename(doc), "");
    }
    EXPECT_EQ(column(onAddress, "lngSize"), "7");
    EXPECT_EQ(column(onNothing, "lngSize"), "8");
    EXPECT_EQ(facade->OpenBlobFile(onAddress, address, BlobAttachment), "");
    EXPECT_EQ(facade->GetBlobInfos(address)->RecordCount(), 0);
    EXPECT_EQ(info, "davor\r\n");

    // The user's own: stored; a key this process handed out for a record not saved yet: stored.
    EXPECT_TRUE(facade->SaveBlobFile(source("eigen"), kOpen, BlobAttachment, "", false).isString());
    const std::string fresh = make<cUtil>()->NewGUID();
    EXPECT_TRUE(facade->SaveBlobFile(source("neu"), fresh, BlobAttachment, "", false).isString());
    EXPECT_EQ(rows(fresh), 1);

    const std::string log = readFile(kx::os::tempFolder() + "PicObj.log");
    EXPECT_NE(log.find("Blob.SaveBlobFile REFUSED: Der Datensatz " + address +
                       " der Tabelle AD darf der Benutzer nicht ändern"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Blob.SaveBlobFile REFUSED: Der Datensatz " + kNoRecord + " steht in keiner Tabelle"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Blob.DeleteBlobFile REFUSED: Der Datensatz " + address +
                       " der Tabelle AD darf der Benutzer nicht löschen"),
              std::string::npos)
        << log;
}

TEST_F(BlobFacadeTest, ArchiveDocumentsFollowTheirActivity) {
    logOn(kSchmidt);
    facade->SaveBlobFile(source("Archiv 1"), kArchiv, blobarchiv, "", false);
    EXPECT_EQ(rows(kArchiv), 0);

    logOn(kMueller);
    facade->SaveBlobFile(source("Archiv 1"), kArchiv, blobarchiv, "", false);
    ASSERT_EQ(rows(kArchiv), 1);
    EXPECT_TRUE(facade->ExistSingleFile(kArchiv, blobarchiv));
    const std::string doc = scalar("Select DSN From BLOB Where uidLINK_DSN = '" + kArchiv + "'").toString();

    // To a user who may not read the activity the entry's document is as absent as one of a key
    // without a record.
    logOn(kSchmidt);
    EXPECT_FALSE(facade->ExistSingleFile(kArchiv, blobarchiv));
    EXPECT_FALSE(facade->ExistSingleFile(kNoRecord, blobarchiv));
    facade->DeleteBlobFile(doc, "", blobarchiv, info);
    EXPECT_EQ(rows(kArchiv), 1);
    logOn(kMueller);
    facade->DeleteBlobFile(doc, "", blobarchiv, info);
    EXPECT_EQ(rows(kArchiv), 0);
}

TEST_F(BlobFacadeTest, RetiredKindsStoreNothing) {
    ui::ScriptedUi scripted{true};
    ui::ScopedUi scope{scripted};
    for (int32_t kind : {blobword, blobsound, blobexcel}) {
        scripted.answerMessageBox(1);
        EXPECT_TRUE(facade->SaveBlobFile(source("alt"), kAkt, kind, "", false).isEmpty());
    }
    EXPECT_TRUE(facade->SaveBlobFile(source("alt"), kAkt, blobole, "", false).isEmpty());
    const auto boxes = scripted.events(ui::UiEvent::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text,
              "Blob-Typen blobword, blobsound, blobexcel gibt es nicht mehr. Verwenden Sie den Typ "
              "BlobAttachment.");
    EXPECT_EQ(rows(), 0);
}

TEST_F(BlobFacadeTest, LinksStoreTheFullPathAndNoContent) {
    const std::string target = source("nie gelesen", "Plan.pdf");
    const Variant key = facade->SaveBlobFile(target, kAkt, BlobAttachmentLink, "", false);
    EXPECT_EQ(column(key.toString(), "strSourceFilename"), target);
    EXPECT_EQ(column(key.toString(), "lngSize"), "0");
    EXPECT_EQ(facade->OpenBlobFile(key.toString(), kAkt, BlobAttachmentLink), target);
}

// The mark follows the key the caller names: a new document stays unmarked, an overwrite with the
// default flag clears the mark and frees the lock.
TEST_F(BlobFacadeTest, MailMarkFollowsTheNamedRow) {
    const std::string doc = facade->SaveBlobFile(source("eins"), kAkt, BlobAttachment, "", true).toString();
    EXPECT_EQ(mark(doc), "0");
    facade->SendAsAttachment(doc, true);
    EXPECT_EQ(mark(doc), "1");

    facade->Checkout(doc, kAkt, info);
    EXPECT_EQ(facade->SaveBlobFile(source("zwei"), kAkt, BlobAttachment, doc, false).toString(), doc);
    EXPECT_EQ(mark(doc), "0");
    EXPECT_EQ(column(doc, "checkout_ben_dsn"), "<Null>");
    EXPECT_EQ(column(doc, "lngSize"), "4");
    EXPECT_EQ(rows(), 1);
}

TEST_F(BlobFacadeTest, SingleFileKindsOpenUnderANewNameEachTime) {
    const std::string doc = store("Brief", "", blobword);
    const std::string first = facade->OpenBlobFile(doc, kAkt, blobword);
    const std::string second = facade->OpenBlobFile(doc, kAkt, blobword);
    EXPECT_NE(first, second);
    for (const auto& p : {first, second}) {
        EXPECT_EQ(fs::path(p).parent_path().string(), workFolder(kAkt));
        EXPECT_EQ(fs::path(p).extension().string(), ".DOC");
        EXPECT_EQ(readFile(p), "Brief");
        EXPECT_TRUE(readOnly(p));
    }
}

TEST_F(BlobFacadeTest, RecordKeysStayBelowTheWorkingFolder) {
    EXPECT_ANY_THROW(facade->workFolder("{..}"));
    EXPECT_EQ(facade->workFolder("{AB-CD}"), path("docs/Kexaro/ABCD"));
}

// Clean-up removes read-only copies and emptied folders; writable working copies, the folders that
// hold them, the Kexaro folder itself and whatever a link points to stay.
TEST_F(BlobFacadeTest, CleanUpKeepsWorkingCopies) {
    const std::string root = path("docs/Kexaro");
    auto readOnlyFile = [&](const std::string& p) {
        writeFile(p, "kopie");
        os::setReadOnly(p, true);
    };
    readOnlyFile(root + "/A/kopie.doc");
    writeFile(root + "/A/tief/arbeit.doc", "in Arbeit");
    readOnlyFile(root + "/A/tief/kopie.doc");
    readOnlyFile(root + "/B/unter/kopie.doc");
    readOnlyFile(path("fremd/schutz.doc"));
    fs::create_directories(root + "/C");
    fs::create_directory_symlink(path("fremd"), root + "/C/link");

    facade->CleanUp();

    EXPECT_FALSE(fs::exists(root + "/A/kopie.doc"));
    EXPECT_FALSE(fs::exists(root + "/A/tief/kopie.doc"));
    EXPECT_EQ(readFile(root + "/A/tief/arbeit.doc"), "in Arbeit");
    EXPECT_FALSE(fs::exists(root + "/B"));
    EXPECT_TRUE(fs::exists(path("fremd/schutz.doc")));
    EXPECT_TRUE(fs::is_symlink(root + "/C/link"));
    EXPECT_TRUE(fs::is_directory(root));

    // The same work for a collection of folders given by the caller; entries that fail are skipped.
    readOnlyFile(path("eigen/x/kopie.doc"));
    auto folders = make<Collection>();
    folders->Add(Variant(path("fehlt")));
    folders->Add(Variant(path("eigen/x")));
    Variant arg{ObjectPtr(folders)};
    facade->DeleteAllReadOnlyFiles(arg);
    EXPECT_FALSE(fs::exists(path("eigen/x")));
    EXPECT_TRUE(fs::exists(path("eigen")));
}

// The "Kexaro" folder or a record's folder replaced by a link to a folder elsewhere: viewing,
// check-out, check-in and undo raise an error naming the link and write nothing there; the clean-up
// leaves the link and what it points to alone, also when a caller names the link itself.
TEST_F(BlobFacadeTest, NothingBelowTheDocumentsFolderGoesThroughALink) {
    const std::string doc =
        facade->SaveBlobFile(source("Version 1"), kAkt, BlobAttachment, "", false).toString();
    const std::string elsewhere = path("fremd");
    const std::string protectedCopy =
        elsewhere + "/" + fs::path(copyOf(kAkt, doc, "Angebot.doc")).parent_path().filename().string() +
        "/Angebot.doc";
    writeFile(protectedCopy, "fremd");
    os::setReadOnly(protectedCopy, true);
    const std::string kexaro = path("docs/Kexaro");
    struct Case {
        const char* what;
        std::string link;
        std::function<void()> plant;
    } cases[] = {
        {"record's folder", workFolder(kAkt),
         [&] {
             fs::create_directories(kexaro);
             fs::create_directory_symlink(elsewhere, workFolder(kAkt));
         }},
        {"Kexaro folder", kexaro,
         [&] {
             fs::create_directories(path("fremdKexaro"));
             fs::create_directory_symlink(
                 elsewhere, path("fremdKexaro/") + fs::path(workFolder(kAkt)).filename().string());
             fs::create_directories(path("docs"));
             fs::create_directory_symlink(path("fremdKexaro"), kexaro);
         }},
    };
    auto refused = [&](auto&& step) {
        try {
            step();
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), 75);
            EXPECT_NE(e.description().find(" is a symbolic link"), std::string::npos) << e.description();
            return true;
        }
        return false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(kexaro);
        fs::remove_all(path("fremdKexaro"));
        c.plant();
        EXPECT_TRUE(refused([&] { facade->OpenBlobFile(doc, kAkt, BlobAttachment); }));
        EXPECT_TRUE(refused([&] { facade->Checkout(doc, kAkt, info); }));
        EXPECT_TRUE(refused([&] { facade->Checkin(doc, kAkt, Variant(), info); }));
        EXPECT_TRUE(refused([&] { facade->UndoCheckout(doc, kAkt, info); }));
        EXPECT_EQ(column(doc, "checkout_ben_dsn"), "<Null>");
        facade->CleanUp();
        auto folders = make<Collection>();
        folders->Add(Variant(c.link));
        Variant arg{ObjectPtr(folders)};
        facade->DeleteAllReadOnlyFiles(arg);
        EXPECT_TRUE(fs::is_symlink(c.link));
        EXPECT_EQ(readFile(protectedCopy), "fremd");
        EXPECT_TRUE(readOnly(protectedCopy));
    }
}

TEST_F(BlobFacadeTest, CleanUpWithoutKexaroFolderDoesNothing) {
    EXPECT_NO_THROW(facade->CleanUp());
    EXPECT_FALSE(fs::exists(path("docs/Kexaro")));
}

}  // namespace
}  // namespace kx::connector::test
