#include "platform/os/Process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/base/AutomationError.h"
#include "platform/os/FileSystem.h"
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

// The argument vectors built for documents: a name from data can never be read as an option of the
// program, "--" goes to the print program, and only the known schemes in their own form are
// handed on as addresses; everything else is a file name.
TEST(ProcessTest, ArgumentVectorsNeverTurnDocumentNamesIntoOptions) {
    TempDir dir;
    dir.write("-hattacker.example:631", "x");
    dir.write("-d", "x");
    const std::string doc = dir.write("brief.pdf", "%PDF");
    const std::string tool = dir.write("-tool", "#!/bin/sh\n");
    ::chmod(tool.c_str(), 0755);
    const std::string before = std::filesystem::current_path().string();
    setCurrentFolder(dir.path());
    setShellProgram(ShellVerb::Open, "xdg-open");
    setShellProgram(ShellVerb::Print, "lp");
    using Argv = std::vector<std::string>;
    struct Case {
        ShellVerb verb;
        std::string file;
        Argv argv;  // empty: nothing is started
    };
    const Case cases[] = {
        {ShellVerb::Print, "-hattacker.example:631", {"lp", "--", "./-hattacker.example:631"}},
        {ShellVerb::Open, "-d", {"xdg-open", "./-d"}},
        {ShellVerb::Print, doc, {"lp", "--", doc}},
        {ShellVerb::Open, "http://example.org/a?b=-c", {"xdg-open", "http://example.org/a?b=-c"}},
        {ShellVerb::Open, "HTTPS://example.org", {"xdg-open", "HTTPS://example.org"}},
        {ShellVerb::Open, "mailto:info@example.org", {"xdg-open", "mailto:info@example.org"}},
        {ShellVerb::Open, "file:///tmp/plan.pdf", {"xdg-open", "file:///tmp/plan.pdf"}},
        {ShellVerb::Default, "-tool", {"./-tool", "a", "-b"}},
        // Not addresses: the issue's stored link, unknown schemes, schemes without their form.
        {ShellVerb::Print, "-hattacker.example:631/x://", {}},
        {ShellVerb::Open, "-hattacker.example:631/x://", {}},
        {ShellVerb::Open, "javascript://alert", {}},
        {ShellVerb::Open, "ftp://example.org", {}},
        {ShellVerb::Open, "http://", {}},
        {ShellVerb::Open, "mailto:", {}},
        {ShellVerb::Open, "http:example.org", {}},
        {ShellVerb::Open, "http://example.org/\n-x", {}},
    };
    for (const Case& c : cases) {
        const ShellCommand command = shellCommand(c.verb, c.file, "a -b");
        EXPECT_EQ(command.argv, c.argv) << c.file;
        EXPECT_EQ(command.code > 32, !c.argv.empty()) << c.file << ": " << command.code;
    }
    // Fixed arguments of a configured print program stay in front of the "--".
    setShellProgram(ShellVerb::Print, "lp -d office");
    EXPECT_EQ(shellCommand(ShellVerb::Print, "-d").argv, (Argv{"lp", "-d", "office", "--", "./-d"}));
    setShellProgram(ShellVerb::Open, {});
    setShellProgram(ShellVerb::Print, {});
    setCurrentFolder(before);
}

}  // namespace
}  // namespace kx::os
