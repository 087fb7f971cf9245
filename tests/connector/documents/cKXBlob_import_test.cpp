// Folder import: names relative to the imported folder, the progress window, ESC and the busy
// state, against a scripted UI.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DocumentsFixture.h"
#include "platform/errorkit/ErrorKit.h"
#include "platform/os/FileSystem.h"
#include "platform/text/Strings.h"
#include "platform/ui/ScriptedUi.h"
#include "support/Processes.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;
using ui::UiEvent;

// Reports ESC once, at the poll that follows the n-th progress line (the n-th file was stored by
// then), as a user pressing it while that file is being stored.
class EscAfterFile : public ui::ScriptedUi {
  public:
    explicit EscAfterFile(int n) : ScriptedUi(true), n_(n) {}
    bool escPressed() override {
        if (pressed_ || infoLines() < n_) return ScriptedUi::escPressed();
        pressed_ = true;
        return true;
    }
    int infoLines() const {
        int n = 0;
        for (const auto& e : events(UiEvent::Kind::Progress))
            if (e.detail.starts_with("info=") && e.detail != "info=") ++n;
        return n;
    }

  private:
    int n_;
    bool pressed_ = false;
};

class BlobImportTest : public DocumentsTest {
  protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        root = path("import");
        writeFile(root + "/a.txt", std::string(1023, 'a'));
        writeFile(root + "/b.txt", std::string(2048, 'b'));
        writeFile(root + "/c.txt", "c");
        writeFile(root + "/d.txt", "d");
        writeFile(root + "/Sub/e.txt", "e");
    }

    void import(const std::string& folder) {
        // The names are stored from the character after the root on (characters, not bytes: the
        // root's path may hold umlauts).
        blob->AddFolder(Variant(connect()), kAkt, folder, static_cast<int32_t>(text::len(root)) + 1);
    }
    // The stored names, sorted.
    std::vector<std::string> names() const {
        auto rs = open("Select strSourceFilename, lngTyp, strLinkTable From BLOB Where uidLINK_DSN = '" +
                       std::string(kAkt) + "'");
        std::vector<std::string> out;
        for (; !rs->EndOfFile(); rs->MoveNext()) {
            EXPECT_EQ(rs->Fields()->Item(Variant(1))->Value().toLong(), BlobAttachment);
            EXPECT_EQ(rs->Fields()->Item(Variant(2))->Value().toString(), "AKT");
            out.push_back(rs->Fields()->Item(Variant(0))->Value().toString());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> progress(const ui::ScriptedUi& s) const {
        std::vector<std::string> out;
        for (const auto& e : s.events(UiEvent::Kind::Progress)) out.push_back(e.detail);
        return out;
    }

    std::string root;
};

// The library's own temporary files are no documents: what a writer killed in the middle of a file
// left (in the form of any version) is not stored. A file whose name only looks alike is.
TEST_F(BlobImportTest, TheLibrarysTemporaryFilesAreNoDocuments) {
    ui::ScriptedUi scripted(true);
    ui::ScopedUi scope(scripted);
    writeFile(root + "/.kx-part-0123456789ab", "Teil einer Arbeitskopie");
    writeFile(root + "/Sub/.kx-write-abcdef012345", "Teil einer INI-Datei");
    ASSERT_TRUE(kx::test::killedWhileWriting(
        64 * 1024, [&] { os::writeFile(root + "/Sub/Gross.bin", pattern(1 << 20)); }));
    writeFile(root + "/.kx-part-Notizen.txt", "ein Dokument");
    import(root);
    const std::vector<std::string> expected{
        ".kx-part-Notizen.txt", "Sub\\e.txt", "a.txt", "b.txt", "c.txt", "d.txt"};
    EXPECT_EQ(names(), expected);
}

TEST_F(BlobImportTest, EveryFileBecomesAnAttachmentNamedRelativeToTheFolder) {
    ui::ScriptedUi scripted(true);
    ui::ScopedUi scope(scripted);
    import(root);
    const std::vector<std::string> expected{"Sub\\e.txt", "a.txt", "b.txt", "c.txt", "d.txt"};
    EXPECT_EQ(names(), expected);
    const std::vector<std::string> shown = progress(scripted);
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.front(), "open");
    EXPECT_EQ(shown.back(), "close");
    EXPECT_EQ(scripted.events(UiEvent::Kind::Progress).front().title, "Verzeichnis hinzufügen");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "info=a.txt (0kb)"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "info=b.txt (2kb)"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "info=Sub\\e.txt (0kb)"), shown.end());
    EXPECT_FALSE(scripted.busy());

    // A second import adds every file again.
    import(root + "/");
    EXPECT_EQ(names().size(), 10u);
}

TEST_F(BlobImportTest, EmptyFolderOpensAndClosesTheWindow) {
    ui::ScriptedUi scripted(true);
    ui::ScopedUi scope(scripted);
    std::filesystem::create_directories(path("leer"));
    blob->AddFolder(Variant(connect()), kAkt, path("leer"), 0);
    EXPECT_EQ(rows(), 0);
    const std::vector<std::string> shown = progress(scripted);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "open");
    EXPECT_EQ(shown.back(), "close");
}

// ESC during the third file, confirmed: the third file is completed, nothing after it (the
// subfolder's files neither); answered No: everything is stored.
TEST_F(BlobImportTest, EscStopsBeforeTheNextFileWhenConfirmed) {
    {
        EscAfterFile scripted(3);
        ui::ScopedUi scope(scripted);
        scripted.answerMessageBox(ui::answer::Yes);
        import(root);
        EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
        EXPECT_EQ(scripted.events(UiEvent::Kind::MessageBox).size(), 1u);
        EXPECT_FALSE(scripted.busy());
    }
    exec("Delete From BLOB Where uidLINK_DSN = '" + std::string(kAkt) + "'");
    {
        EscAfterFile scripted(3);
        ui::ScopedUi scope(scripted);
        scripted.answerMessageBox(ui::answer::No);
        import(root);
        EXPECT_EQ(names().size(), 5u);
    }
}

// A link back to an enclosing folder is not followed into a loop: every file is stored once.
TEST_F(BlobImportTest, LinkToAnEnclosingFolderDoesNotLoop) {
    ui::ScriptedUi scripted(true);
    ui::ScopedUi scope(scripted);
    std::filesystem::create_directory_symlink(root, root + "/Sub/zurueck");
    import(root);
    EXPECT_EQ(names(), (std::vector<std::string>{"Sub\\e.txt", "a.txt", "b.txt", "c.txt", "d.txt"}));
}

// A name is one entry of its folder, whatever it holds: a file named "..\secret.txt" and a folder
// named "..\geheim" are read inside the imported folder, never as paths that lead out of it.
TEST_F(BlobImportTest, NamesWithBackslashesAreReadInsideTheFolder) {
    ui::ScriptedUi scripted(true);
    ui::ScopedUi scope(scripted);
    writeFile(root + "/..\\secret.txt", "innen");
    writeFile(path("secret.txt"), "AUSSEN");
    writeFile(root + "/..\\geheim/x.txt", "innen x");
    writeFile(path("geheim/x.txt"), "AUSSEN x");
    import(root);
    auto content = [&](const std::string& name) {
        const Variant key = scalar("Select DSN From BLOB Where strSourceFilename = '" + name + "'");
        if (key.isNull() || key.isEmpty()) return std::string("<kein Dokument>");
        std::string info;
        return readFile(blob->OpenDoc(key.toString(), "", path("gelesen.txt"), connect(), "", true, info));
    };
    EXPECT_EQ(content("..\\secret.txt"), "innen");
    EXPECT_EQ(content("..\\geheim\\x.txt"), "innen x");
    EXPECT_EQ(names().size(), 7u);
}

// A folder that does not exist fails in AddFolder itself; the busy state is left all the same.
TEST_F(BlobImportTest, MissingFolderIsReportedAndTheBusyStateEnds) {
    ui::ScriptedUi scripted(true);
    ui::ScopedUi scope(scripted);
    errorkit::ScriptedPolicy policy;
    errorkit::ScopedPolicy usePolicy(policy);
    blob->AddFolder(Variant(connect()), kAkt, path("gibtsnicht"), 0);
    EXPECT_EQ(rows(), 0);
    ASSERT_EQ(policy.reports().size(), 1u);
    EXPECT_EQ(policy.reports()[0].label, "Sub AddFolder");
    EXPECT_EQ(policy.reports()[0].source, "cKXBlob");
    EXPECT_FALSE(scripted.busy());
}

}  // namespace
}  // namespace kx::connector::test
