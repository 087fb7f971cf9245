// A FIFO where the developer object expects a file: the SQL log kxDeveloper.log, the login file
// sql/sql.ini a binding reads, a file FieldToFile or CreateTextFile writes. Every call returns at
// once (the log is skipped, the rest refused naming what the file is). Each call runs in a child
// process with a watchdog, so an open that waits on the pipe fails the test instead of hanging.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "../DeveloperFixture.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/TempFolder.h"
#include "support/CallInChild.h"

namespace kx::developer::test {
namespace {

using namespace kx::automation;
using kx::test::callInChild;

constexpr const char* kIsAFifo = "is a FIFO (named pipe), not a regular file";

class NotRegularFilesTest : public DeveloperSession {
  protected:
    void TearDown() override {
        for (const std::string& fifo : fifos_) std::filesystem::remove(fifo);
        DeveloperSession::TearDown();
    }
    // Puts a FIFO in place of `path`.
    std::string fifoAt(const std::string& path) {
        std::filesystem::remove(path);
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
        fifos_.push_back(path);
        return path;
    }

  private:
    std::vector<std::string> fifos_;
};

// The SQL log on, and a find that finds nothing and a query that fails, both of which log.
TEST_F(NotRegularFilesTest, AnSqlLogThatIsAFifoIsSkipped) {
    const std::string log = fifoAt(kx::os::tempFolder() + "kxDeveloper.log");
    const auto outcome = callInChild([&] {
        dev.let("FlagSqlLog", Variant(true));
        Dispatch base = dev.get("oBase");
        const Variant none = base.call("KX_GetRecordset", {Variant("SELECT DSN FROM AD WHERE 1 = 0")});
        const auto found = objectCast<kx::ado::Recordset>(none.toObject());
        const Variant failed = base.call("KX_GetRecordset", {Variant("SELECT * FROM NIX")});
        return std::string(found && found->EndOfFile() ? "empty" : "?") + " " +
               (failed.isNothing() ? "nothing" : "?");
    });
    ASSERT_TRUE(outcome) << "the SQL log waited on the FIFO";
    EXPECT_EQ(*outcome, "empty nothing");
    EXPECT_TRUE(std::filesystem::is_fifo(log));
}

// A binding whose login file is a FIFO fails as a failed logon does, and the log (a file) says why.
TEST_F(NotRegularFilesTest, ABindingWhoseLoginFileIsAFifoFails) {
    fifoAt(folder() + "/sql/sql.ini");
    for (const bool logged : {false, true}) {
        const auto outcome = callInChild([&] {
            dev.let("FlagSqlLog", Variant(logged));
            dev.call("Kexaro_InitConnector", {Variant(folder()), Variant(kUser), Variant(kPassword)});
            const auto shown = messages();
            return std::to_string(dev.get("Kexaro_InitType").toLong()) + "|" +
                   (shown.empty() ? std::string() : shown.back()) + "|" + developerLog();
        });
        ASSERT_TRUE(outcome) << "the binding waited on the FIFO";
        EXPECT_EQ(outcome->rfind(logged ? "0||" : "0|Anmeldung in KXConnector ist fehlgeschlagen.|", 0), 0u)
            << *outcome;
        if (logged) {
            EXPECT_NE(outcome->find(folder() + "/sql/sql.ini " + kIsAFifo), std::string::npos) << *outcome;
        }
    }
}

TEST_F(NotRegularFilesTest, FilesWrittenByNameRefuseAFifo) {
    const std::string target = fifoAt(folder() + "/out.bin");
    Dispatch base = dev.get("oBase");
    Dispatch files = dev.get("oFileSystem");
    struct Case {
        std::function<void()> call;
        std::string says;
    };
    const Case cases[] = {
        {[&] {
             auto rs = objectCast<kx::ado::Recordset>(
                 base.call("KX_GetRecordset", {Variant("SELECT DSN, NOTIZ FROM AD ORDER BY DSN")}).toObject());
             base.call("FieldToFile", {Variant(ObjectPtr(rs->Fields()->Item(Variant("NOTIZ")))), Variant(target)});
         },
         kIsAFifo},
        {[&] { files.call("CreateTextFile", {Variant(target), Variant(true)}); }, kIsAFifo},
        // AppendFile never raises: the line is not written.
        {[&] { files.call("AppendFile", {Variant(target), Variant("x")}); }, "returned"},
    };
    for (const Case& c : cases) {
        const auto outcome = kx::test::errorInChild(c.call);
        ASSERT_TRUE(outcome) << "a write waited on the FIFO";
        EXPECT_NE(outcome->find(c.says), std::string::npos) << *outcome;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(target));
}

}  // namespace
}  // namespace kx::developer::test
