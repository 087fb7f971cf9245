// kx pictures: a property record's picture dialogs opened from the client on a terminal, as a
// person does it (keys typed into a pseudo-terminal, the screen read back), and without one.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/VirtualTerminal.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace keys = kx::test::keys;
using kx::test::VirtualTerminal;

std::string kxPath() {
    return std::string(KX_BIN_DIR) + "/kx";
}

// Runs kx with the terminal as its input, output and error output; its exit code (-1 when it did not
// end within a minute).
class OnTerminal {
  public:
    OnTerminal(VirtualTerminal& term, const std::vector<std::string>& args) {
        std::vector<std::string> all{kxPath()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ::fileno(term.in()), STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, ::fileno(term.out()), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, ::fileno(term.out()), STDERR_FILENO);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    int wait() {
        if (pid_ < 0) return -1;
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
};

class KxPictures : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kx-pictures-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "import");
        std::ofstream(dir_ / "import" / "Garten.jpg") << "jpeg";
        folder_ = (dir_ / "demo").string();
        const std::string demo = "'" + kxPath() + "' demo '" + folder_ + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(demo.c_str()), 0);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::vector<std::string> args(const std::vector<std::string>& rest) const {
        std::vector<std::string> all{"pictures", "--installation", folder_,  "--user",
                                     "MUELLER",  "--password",     "mueller"};
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    }
    fs::path dir_;
    std::string folder_;
};

TEST_F(KxPictures, AddsAPictureThroughItsDialogAndChangesItsOptions) {
    {
        VirtualTerminal term;
        OnTerminal kx(term, args({"OBJ1", "add"}));
        ASSERT_TRUE(term.waitFor("Bild hinzufügen")) << term.screen();
        term.type((dir_ / "import" / "Garten.jpg").string() + keys::Enter);
        EXPECT_EQ(kx.wait(), 0) << term.screen();
        ASSERT_TRUE(term.waitFor("List_NewPicDlg: changed")) << term.screen();
        EXPECT_NE(term.screen().find("  0  OBJ1-"), std::string::npos) << term.screen();
        EXPECT_NE(term.screen().find("#Garten.jpg"), std::string::npos) << term.screen();
    }
    // The options form of that picture: a new title, confirmed.
    {
        VirtualTerminal term;
        OnTerminal kx(term, args({"OBJ 1", "options", "0"}));
        ASSERT_TRUE(term.waitFor("Eigenschaften")) << term.screen();
        ASSERT_TRUE(term.waitFor("Garten")) << term.screen();
        term.type(std::string(keys::End) + " hinten" + keys::Enter);
        EXPECT_EQ(kx.wait(), 0) << term.screen();
        ASSERT_TRUE(term.waitFor("List_OptionsDialog: changed")) << term.screen();
        EXPECT_NE(term.screen().find("#Garten hinten.jpg"), std::string::npos) << term.screen();
    }
    // Cancelled: nothing changed, exit code 3.
    VirtualTerminal term;
    OnTerminal kx(term, args({"OBJ1", "rename", "0"}));
    ASSERT_TRUE(term.waitFor("Umbenennen")) << term.screen();
    term.type(keys::Esc);
    EXPECT_EQ(kx.wait(), 3) << term.screen();
    ASSERT_TRUE(term.waitFor("List_RenameDialog: nothing changed")) << term.screen();
}

TEST_F(KxPictures, WithoutATerminalTheDialogSaysWhyAndWrongRequestsAreRefused) {
    auto run = [&](const std::vector<std::string>& rest) {
        std::string command = "'" + kxPath() + "'";
        for (const auto& a : args(rest)) command += " '" + a + "'";
        command += " </dev/null 2>&1";
        std::string out;
        FILE* p = ::popen(command.c_str(), "r");
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        const int status = ::pclose(p);
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, out);
    };
    const auto listed = run({"OBJ1"});
    EXPECT_EQ(listed.first, 0) << listed.second;
    EXPECT_NE(listed.second.find("OBJ      1"), std::string::npos) << listed.second;
    const auto unseen = run({"OBJ1", "add"});
    EXPECT_EQ(unseen.first, 3) << unseen.second;
    EXPECT_NE(
        unseen.second.find(
            "Kein Dialog (die Eingabe ist kein Terminal): Dateiauswahl \"Bild hinzufügen\" -> Abbrechen"),
        std::string::npos)
        << unseen.second;
    struct Case {
        std::vector<std::string> rest;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {{"OBJ1", "frobnicate"}, 2, "knows the dialogs add, add-online"},
        {{"OBJ1", "options"}, 2, "needs the number of one file"},
        {{"OBJ1", "options", "7"}, 2, "has no file number 7"},
        {{"OBJ99"}, 1, "No property record OBJ99"},
    };
    for (const Case& c : cases) {
        const auto r = run(c.rest);
        EXPECT_EQ(r.first, c.code) << r.second;
        EXPECT_NE(r.second.find(c.says), std::string::npos) << r.second;
    }
}

}  // namespace
