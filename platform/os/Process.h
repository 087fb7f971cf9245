#pragma once
// Starting programs. Programs are always started with an argument vector through posix_spawn, never
// through a shell: no argument is ever interpreted as command syntax.
//
// Documents are opened with the opener program ("xdg-open") and printed with the print program
// ("lp"). Each can be replaced by the setting setShellProgram or by the environment variables
// KX_OPEN_PROGRAM and KX_PRINT_PROGRAM (a program and fixed arguments, split like a command line);
// the document's path is always added as one more argument of its own.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::os {

// A started program. Waiting is optional: a Process dropped while its program still runs is
// waited for in the background, so no finished program lingers as a zombie.
class Process {
  public:
    Process() = default;
    explicit Process(int pid) : pid_(pid) {}
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    bool valid() const { return pid_ > 0; }
    int pid() const { return pid_; }
    // Waits for the end; the exit code, or 128 + the signal number for a program killed by a signal.
    int wait();
    // The exit code when the program has ended, nothing while it runs.
    std::optional<int> tryWait();

  private:
    void release();
    int pid_ = -1;
    std::optional<int> exitCode_;
};

struct StartOptions {
    std::string workingFolder;  // empty: the caller's
    // The program reads nothing from the caller's terminal and writes nothing onto it: its
    // standard input, output and error are /dev/null.
    bool detached = false;
};

// Starts argv[0] with the arguments argv[1..]. A program name without a separator is searched in
// PATH; one with a separator is a path (Windows or native form, looked up without regard to case).
// Raises 53 when the program does not exist, 70 when it cannot be executed, 5 for an empty argv.
Process startProcess(const std::vector<std::string>& argv, const StartOptions& options = {});
// Starts and waits; the exit code.
int runAndWait(const std::vector<std::string>& argv, const StartOptions& options = {});

// Splits a command line into arguments by the rules of the original platform's programs: blanks
// separate, double quotes group (a quote inside quotes is written as two), 2n backslashes before a
// quote give n backslashes and a grouping quote, 2n+1 give n backslashes and a literal quote, other
// backslashes are literal.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

enum class ShellVerb {
    Default,  // an executable file runs, anything else opens
    Open,
    Print,
};

// Result codes as the original shell call reports them: above 32 means the program was started.
namespace shell {
constexpr int kStarted = 42;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;
constexpr int kNoAssociation = 31;
}  // namespace shell

struct ShellResult {
    int code = shell::kNoAssociation;
    Process process;  // the started program (the opener, the print program or the file itself)
    bool started() const { return code > 32; }
};

// True for a text that is handed to the opener as an address rather than looked up as a file: one of
// the schemes http, https and file (any case) followed by "://" and more, or mailto followed by ":"
// and an address; no control characters. Any other text with "://" in it is a file name.
bool isShellAddress(std::string_view text);

// What shellExecute starts, built without starting it: the argument vector, or the result code that
// says why nothing can be started. A file is passed as one argument that can never read as an
// option: a relative name is written "./name" where it starts with "-" (and always for a program
// that is run itself, which is then taken from that folder, never searched in PATH), and programs
// known to take "--" (the print program lp) get it before the file.
struct ShellCommand {
    int code = shell::kStarted;  // above 32: argv is what is started
    std::vector<std::string> argv;
    bool runsFile = false;  // argv[0] is the file itself
    bool detached = false;  // see shellExecute
};
ShellCommand shellCommand(ShellVerb verb, std::string_view file, std::string_view parameters = {});

// Opens, prints or runs `file` with `parameters` (a command line, used for Default on executables
// only). Never raises: failures come back as the codes above. The print program runs detached
// (StartOptions::detached): it only hands the document to the spooler, and its messages would
// write over a terminal dialog.
ShellResult shellExecute(ShellVerb verb, std::string_view file, std::string_view parameters = {});

// Replaces the program behind Open or Print (a program and fixed arguments, split like a command
// line); an empty text goes back to the environment variable or the default.
void setShellProgram(ShellVerb verb, std::string commandLine);
// The program and fixed arguments now in force for `verb` (Open or Print).
std::vector<std::string> shellProgram(ShellVerb verb);

}  // namespace kx::os
