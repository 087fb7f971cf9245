// The command-line client as a person types it: a demo installation, queries and saves under the
// demo users' rights, and clear failures.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Outcome {
    int code = -1;
    std::string out;  // stdout and stderr
};

std::string quoted(const std::string& a) {
    std::string q = "'";
    for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

Outcome kx(const std::vector<std::string>& args) {
    std::string command = quoted(std::string(KX_BIN_DIR) + "/kx");
    for (const auto& a : args) command += " " + quoted(a);
    command += " 2>&1";
    Outcome r;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

const std::string kAkt5 = "{DE000000-0006-4000-8000-000000000005}";

class KxClient : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("kx-client-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        folder_ = (dir_ / "demo").string();
        demo_ = kx({"demo", folder_});
        ASSERT_EQ(demo_.code, 0) << demo_.out;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
    std::string folder_;
    Outcome demo_;
};

TEST_F(KxClient, DemoShowsTwoUsersAndAScriptThroughTheDeveloperObject) {
    // The same query, two users: SCHMIDT's private activity is SCHMIDT's only.
    EXPECT_NE(demo_.out.find("MUELLER sees 3 activities"), std::string::npos) << demo_.out;
    EXPECT_NE(demo_.out.find("SCHMIDT sees 4 activities"), std::string::npos) << demo_.out;
    for (const char* step : {"address created:", "property object created:", "of type 'Termin Besichtigung'",
                             "document attached:        Besichtigung.txt", "changed and checked in",
                             "type      Termin Besichtigung", "checked out: no", "| Interessent: Familie Berg"})
        EXPECT_NE(demo_.out.find(step), std::string::npos) << step << "\n" << demo_.out;
}

TEST_F(KxClient, QueryShowsTheRowsTheUserMayRead) {
    const Outcome meier = kx({"query", "--installation", folder_, "--user", "MEIER", "--password", "meier",
                          "SELECT KENNUNG, FIRMA FROM AD ORDER BY KENNUNG"});
    EXPECT_EQ(meier.code, 0) << meier.out;
    EXPECT_NE(meier.out.find("KENNUNG    | FIRMA"), std::string::npos) << meier.out;
    EXPECT_NE(meier.out.find("(3 rows)"), std::string::npos) << meier.out;
    const Outcome admin = kx({"query", "--installation", folder_, "--user", "KXADMIN", "--password", "kxadmin",
                          "SELECT KENNUNG FROM AD"});
    EXPECT_NE(admin.out.find("rows)"), std::string::npos) << admin.out;
    EXPECT_EQ(admin.out.find("(3 rows)"), std::string::npos) << admin.out;
}

TEST_F(KxClient, SaveGoesThroughTheRightsLayer) {
    const Outcome reader = kx({"save", "--installation", folder_, "--user", "MEIER", "--password", "meier", "AKT", kAkt5,
                           "Subject=von Meier"});
    EXPECT_EQ(reader.code, 3) << reader.out;
    EXPECT_NE(reader.out.find("not saved"), std::string::npos) << reader.out;
    const Outcome owner = kx({"save", "--installation", folder_, "--user", "MUELLER", "--password", "mueller", "AKT",
                          kAkt5, "Subject=von Mueller"});
    EXPECT_EQ(owner.code, 0) << owner.out;
    EXPECT_NE(owner.out.find("Subject = von Mueller (saved)"), std::string::npos) << owner.out;
    const Outcome check = kx({"query", "--installation", folder_, "--user", "MEIER", "--password", "meier",
                          "SELECT Subject FROM AKT WHERE DSN = '" + kAkt5 + "'"});
    EXPECT_NE(check.out.find("von Mueller"), std::string::npos) << check.out;
}

TEST_F(KxClient, FailuresSayWhatAndExitNonZero) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {{"query", "--installation", folder_, "--user", "MEIER", "--password", "falsch", "SELECT DSN FROM AD"}, 1,
         "error 601"},
        {{"query", "--installation", folder_, "--user", "MEIER", "--password", "meier", "DELETE FROM AD"}, 1,
         "error -2147220990"},
        {{"query", "--installation", (dir_ / "none").string(), "--user", "MEIER", "SELECT DSN FROM AD"}, 1,
         "No installation"},
        {{"query", "--user"}, 2, "needs a value"},
        {{"save", "--installation", folder_, "--user", "MEIER", "AKT", kAkt5}, 2, "usage"},
        {{"demo", "/proc/kx-cannot-be-here"}, 1, "cannot create the folder"},
    };
    for (const Case& c : cases) {
        const Outcome r = kx(c.args);
        EXPECT_EQ(r.code, c.code) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
}

}  // namespace
