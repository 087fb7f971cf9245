// Local copies met through links, special files, names with a leading dot and a disk that fills up:
// every step below the working folder stays inside it, and a refused step keeps the lock as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DocumentsFixture.h"
#include "platform/os/SimulatedFullDisk.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;
namespace fs = std::filesystem;

class BlobLocalFilesTest : public DocumentsTest {
  protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        key = store("gespeichert", "Ordner\\Angebot.doc");
        working = copyIn(path("work"), key, "Ordner/Angebot.doc");
        // A folder elsewhere with a file that nothing here may change.
        outside = path("fremd/Angebot.doc");
        writeFile(outside, "fremde Datei");
        kx::os::setReadOnly(outside, true);
    }

    std::string checkout(const char* user, bool readOnlyCopy = false) {
        return text(blob->Checkout(Variant(connect()), Variant(key), path("work"), user,
                                   Variant(readOnlyCopy), info));
    }
    void checkin(const char* user) {
        blob->Checkin(Variant(connect()), Variant(key), path("work"), user, info);
    }
    std::string undo(const char* user) {
        return text(blob->UndoCheckout(Variant(connect()), Variant(key), path("work"), user, info));
    }
    std::string lock() const { return column(key, "checkout_ben_dsn"); }
    // The stored content, read through a copy outside the working folder.
    std::string stored() {
        std::string unused;
        return readFile(blob->OpenDoc(key, "", path("gelesen.doc"), connect(), "", true, unused));
    }
    static std::string text(const Variant& v) { return v.isEmpty() || v.isNull() ? "" : v.toString(); }
    // The entries of a folder other than `name` itself: leftovers of an interrupted write.
    static std::vector<std::string> othersIn(const std::string& folder, const std::string& name) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename() != name) out.push_back(e.path().filename().string());
        return out;
    }

    std::string key;
    std::string working;
    std::string outside;
    std::string info;
};

// A working copy swapped for a link (to a file the user may change, so that nothing but the link
// itself stops the check-in), a pipe or a folder is not a working copy: check-in stores nothing,
// names what it found and keeps the lock; the file behind the link keeps its content and its
// write permission.
TEST_F(BlobLocalFilesTest, CheckinReadsOnlyTheWorkingCopyItself) {
    const std::string target = path("fremd/beschreibbar.doc");
    writeFile(target, "fremder Inhalt");
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* reason;
    } cases[] = {
        {"link", [&] { fs::create_symlink(target, working); }, " ist ein symbolischer Link."},
        {"pipe", [&] { ASSERT_EQ(::mkfifo(working.c_str(), 0600), 0); }, " ist keine gewöhnliche Datei."},
        {"folder", [&] { fs::create_directory(working); }, " ist keine gewöhnliche Datei."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(checkout(kUserA), working);
        fs::remove(working);
        c.plant();
        info.clear();
        checkin(kUserA);
        EXPECT_EQ(info,
                  "Die lokale Datei " + working + " wird nicht verwendet: " + working + c.reason + "\r\n");
        EXPECT_EQ(lock(), kUserA);
        EXPECT_EQ(stored(), "gespeichert");
        EXPECT_EQ(readFile(target), "fremder Inhalt");
        EXPECT_FALSE(readOnly(target));
        fs::remove(working);
        undo(kUserA);
        ASSERT_EQ(lock(), "<Null>");
    }
}

// A folder on the way to the working copy swapped for a link to a folder elsewhere: check-in
// refuses it as well (the file there has the copy's name and is writable).
TEST_F(BlobLocalFilesTest, CheckinNeverReadsThroughALinkedFolder) {
    ASSERT_EQ(checkout(kUserA), working);
    const std::string elsewhere = path("anderswo");
    writeFile(elsewhere + "/Angebot.doc", "anderswo");
    fs::remove_all(fs::path(working).parent_path());
    fs::create_directory_symlink(elsewhere, fs::path(working).parent_path());
    info.clear();
    checkin(kUserA);
    EXPECT_EQ(info, "Die lokale Datei " + working + " wird nicht verwendet: " +
                        fs::path(working).parent_path().string() + " ist ein symbolischer Link.\r\n");
    EXPECT_EQ(lock(), kUserA);
    EXPECT_EQ(stored(), "gespeichert");
    EXPECT_FALSE(readOnly(elsewhere + "/Angebot.doc"));
}

// A folder below the working folder (the document's own folder, a folder of its stored name) or
// the copy's own name replaced by a link: no view, check-out or undo writes through it. Each is
// refused with a line naming the link, the file elsewhere stays as it was, and the document stays
// free.
TEST_F(BlobLocalFilesTest, ViewCheckoutAndUndoNeverWriteThroughALink) {
    const fs::path ownFolder = fs::path(working).parent_path().parent_path();
    const std::string copyFolder = fs::path(working).parent_path().string();
    struct Place {
        const char* what;
        std::string link;
        std::function<void()> plant;
    } places[] = {
        {"document's folder", ownFolder.string(),
         [&] {
             fs::create_directories(path("work"));
             fs::create_directory_symlink(path("fremd2"), ownFolder);
         }},
        {"folder of the stored name", copyFolder,
         [&] {
             fs::create_directories(ownFolder);
             fs::create_directory_symlink(path("fremd"), copyFolder);
         }},
        {"copy's name", working,
         [&] {
             fs::create_directories(copyFolder);
             fs::create_symlink(outside, working);
         }},
    };
    // The linked folder of the first case holds a file at the copy's place, too.
    writeFile(path("fremd2/Ordner/Angebot.doc"), "fremde Datei");
    kx::os::setReadOnly(path("fremd2/Ordner/Angebot.doc"), true);
    struct Step {
        const char* what;
        std::function<std::string()> run;
    } steps[] = {
        {"check-out", [&] { return checkout(kUserA); }},
        {"view", [&] { return checkout(kUserA, true); }},
        {"undo", [&] { return undo(kUserA); }},
    };
    for (const Place& p : places) {
        for (const Step& s : steps) {
            SCOPED_TRACE(std::string(p.what) + ", " + s.what);
            fs::remove_all(path("work"));
            p.plant();
            info.clear();
            EXPECT_EQ(s.run(), "");
            EXPECT_NE(info.find("Die lokale Datei " + working + " wird nicht verwendet: " + p.link +
                                " ist ein symbolischer Link.\r\n"),
                      std::string::npos)
                << info;
            EXPECT_EQ(readFile(outside), "fremde Datei");
            EXPECT_TRUE(readOnly(outside));
            EXPECT_EQ(readFile(path("fremd2/Ordner/Angebot.doc")), "fremde Datei");
            EXPECT_EQ(lock(), "<Null>");
        }
    }
}

// A disk that fills up while the copy is written: the check-out fails with its line, no part of the
// copy is left under any name, and the document stays free. Once there is room the check-out
// works, and nothing claims that a partial copy holds changes. A view over an earlier copy that
// fails the same way leaves that copy as it was.
TEST_F(BlobLocalFilesTest, FullDiskLeavesNoPartialCopyAndTheDocumentFree) {
    const std::string content = pattern(400000);
    const std::string big = path("gross.bin");
    writeFile(big, content);
    key = blob->SaveDoc(big, "Ordner\\Angebot.doc", BlobAttachment, Variant("AKT"), Variant(kAkt),
                        Variant(""), connect(), "");
    working = copyIn(path("work"), key, "Ordner/Angebot.doc");
    {
        kx::os::SimulatedFullDisk disk(100000);
        EXPECT_EQ(checkout(kUserA), "");
    }
    EXPECT_EQ(info, working + " konnte nicht erzeugt werden. Evtl. ist die Zieldatei noch geöffnet.\r\n");
    EXPECT_FALSE(fs::exists(working));
    EXPECT_EQ(othersIn(fs::path(working).parent_path().string(), ""), std::vector<std::string>{});
    EXPECT_EQ(lock(), "<Null>");
    EXPECT_NE(dbLog().find("Disk full"), std::string::npos) << dbLog();

    info.clear();
    EXPECT_EQ(checkout(kUserA), working);
    EXPECT_EQ(info, "");
    EXPECT_EQ(readFile(working), content);
    EXPECT_EQ(lock(), kUserA);

    // A read-only copy of another user stays whole when its refresh runs out of room.
    const std::string bWork = path("workB");
    const std::string bCopy = copyIn(bWork, key, "Ordner/Angebot.doc");
    blob->Checkout(Variant(connect()), Variant(key), bWork, kUserB, Variant(true), info);
    ASSERT_EQ(readFile(bCopy), content);
    {
        kx::os::SimulatedFullDisk disk(1000);
        EXPECT_EQ(text(blob->Checkout(Variant(connect()), Variant(key), bWork, kUserB, Variant(true), info)),
                  "");
    }
    EXPECT_EQ(readFile(bCopy), content);
    EXPECT_TRUE(readOnly(bCopy));
    EXPECT_EQ(othersIn(fs::path(bCopy).parent_path().string(), "Angebot.doc"), std::vector<std::string>{});
    EXPECT_EQ(lock(), kUserA);
}

// A document whose name starts with a dot goes through the whole cycle: the working copy is found
// whatever its name.
TEST_F(BlobLocalFilesTest, NamesWithALeadingDotAreCheckedIn) {
    key = store("alt", ".notes.txt");
    working = copyIn(path("work"), key, ".notes.txt");
    ASSERT_EQ(checkout(kUserA), working);
    writeFile(working, "neu");
    checkin(kUserA);
    EXPECT_EQ(info, "");
    EXPECT_EQ(lock(), "<Null>");
    EXPECT_EQ(stored(), "neu");
    EXPECT_TRUE(readOnly(working));
}

}  // namespace
}  // namespace kx::connector::test
