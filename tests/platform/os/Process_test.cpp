#include "platform/os/Process.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/AutomationError.h"
#include "tests/platform/os/TempDir.h"

namespace kx::os {
namespace {

using testing::TempDir;

// A stand-in program that writes the number of its arguments and each argument on a line of its own
// into the file named by its first argument, and exits with the code in KX_TEST_EXIT.
std::string recorder(const TempDir& dir) {
    std::string script = dir.write("bin/record.sh",
                                   "#!/bin/sh\n"
                                   "out=\"$1\"; shift\n"
                                   "echo \"$#\" > \"$out\"\n"
                                   "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n"
                                   "exit \"${KX_TEST_EXIT:-0}\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

TEST(ProcessTest, ArgumentsArriveUnchangedAndTheExitCodeComesBack) {
    TempDir dir;
    std::string prog = recorder(dir);
    std::string out = dir / "args.txt";
    std::vector<std::string> args = {prog,    out,          "two words", "say \"hi\"", "'single'",
                                     "$HOME", "; rm -rf /", "",          "*"};
    EXPECT_EQ(runAndWait(args), 0);
    EXPECT_EQ(TempDir::read(out), "7\ntwo words\nsay \"hi\"\n'single'\n$HOME\n; rm -rf /\n\n*\n");

    ::setenv("KX_TEST_EXIT", "3", 1);
    EXPECT_EQ(runAndWait({prog, out}), 3);
    ::unsetenv("KX_TEST_EXIT");
}

TEST(ProcessTest, CommandLinesSplitByTheOriginalRules) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {R"(prog a b)", {"prog", "a", "b"}},
        {R"("C:\Program Files\x.exe" "two words")", {"C:\\Program Files\\x.exe", "two words"}},
        {R"(a "say ""hi""" b)", {"a", "say \"hi\"", "b"}},
        {R"(a \"quoted\")", {"a", "\"quoted\""}},
        {R"(a\\\\"b c" d)", {"a\\\\b c", "d"}},
        {R"(a\\\"b c)", {"a\\\"b", "c"}},
        {R"(C:\dir\file.txt)", {"C:\\dir\\file.txt"}},
        {R"(  "" x )", {"", "x"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.args) << c.line;
}

TEST(ProcessTest, CommandLineRunsWithoutAShell) {
    TempDir dir;
    std::string prog = recorder(dir);
    std::string out = dir / "args.txt";
    // The path of the file a shell would make stands in quotes, as it may hold blanks: for the
    // original rules they only join the argument's parts.
    std::string line =
        "\"" + prog + "\" \"" + out + "\" \"a b\" x;touch${IFS}\"" + dir.path() + "/pwned\" $(id)";
    EXPECT_EQ(runAndWait(splitCommandLine(line)), 0);
    EXPECT_EQ(TempDir::read(out), "3\na b\nx;touch${IFS}" + dir.path() + "/pwned\n$(id)\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(ProcessTest, MissingProgramsRaiseFileErrors) {
    TempDir dir;
    auto number = [](auto&& f) {
        try {
            f();
        } catch (const automation::AutomationError& e) {
            return e.number();
        }
        return 0;
    };
    EXPECT_EQ(number([&] { startProcess({dir / "none"}); }), 53);
    EXPECT_EQ(number([] { startProcess({"kx-no-such-program-anywhere"}); }), 53);
    std::string plain = dir.write("plain.txt", "x");
    EXPECT_EQ(number([&] { startProcess({plain}); }), 70);
    EXPECT_EQ(number([] { startProcess({}); }), 5);
}

TEST(ProcessTest, OpenAndPrintGoToTheirProgramsWithTheDocumentAsOneArgument) {
    TempDir dir;
    std::string prog = recorder(dir);
    std::string doc = dir.write("My Docs/Brief \"1\".pdf", "%PDF");
    setShellProgram(ShellVerb::Open, "\"" + prog + "\" \"" + (dir / "open.txt") + "\"");
    setShellProgram(ShellVerb::Print, "\"" + prog + "\" \"" + (dir / "print.txt") + "\" -d office");

    ShellResult opened = shellExecute(ShellVerb::Open, dir.path() + "\\my docs\\BRIEF \"1\".PDF");
    ASSERT_TRUE(opened.started()) << opened.code;
    EXPECT_EQ(opened.process.wait(), 0);
    EXPECT_EQ(TempDir::read(dir / "open.txt"), "1\n" + doc + "\n");

    ShellResult printed = shellExecute(ShellVerb::Print, doc);
    ASSERT_GT(printed.code, 32);
    printed.process.wait();
    EXPECT_EQ(TempDir::read(dir / "print.txt"), "3\n-d\noffice\n" + doc + "\n");

    // A plain document with the default verb opens; an executable runs with its parameters.
    ShellResult byDefault = shellExecute(ShellVerb::Default, doc);
    byDefault.process.wait();
    EXPECT_EQ(TempDir::read(dir / "open.txt"), "1\n" + doc + "\n");
    ShellResult ran = shellExecute(ShellVerb::Default, prog, "\"" + (dir / "run.txt") + "\" \"a b\"");
    ran.process.wait();
    EXPECT_EQ(TempDir::read(dir / "run.txt"), "1\na b\n");

    EXPECT_EQ(shellExecute(ShellVerb::Open, dir / "missing.pdf").code, shell::kFileNotFound);
    EXPECT_EQ(shellExecute(ShellVerb::Open, dir / "nofolder/missing.pdf").code, shell::kPathNotFound);
    EXPECT_EQ(shellExecute(ShellVerb::Open, "").code, shell::kFileNotFound);
    setShellProgram(ShellVerb::Print, "\"" + (dir / "no-such-printer-program") + "\"");
    EXPECT_EQ(shellExecute(ShellVerb::Print, doc).code, shell::kNoAssociation);

    setShellProgram(ShellVerb::Open, {});
    setShellProgram(ShellVerb::Print, {});
    EXPECT_EQ(shellProgram(ShellVerb::Print), std::vector<std::string>{"lp"});
}

}  // namespace
}  // namespace kx::os
