#pragma once
// A terminal for driving the terminal UI in tests: a pseudo-terminal whose program side the UI
// reads and writes, and on whose other side a terminal emulator (libvterm) keeps the screen, so a
// test types keys and reads what a person would see. TERM is "xterm" unless the test names another
// terminal description; the emulator is the same whatever TERM says, as a terminal multiplexer
// shows one kind of terminal to the program and itself runs on another. The keys below are xterm's
// in cursor-key mode.
#include <sys/types.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

struct VTerm;

namespace kx::test {

namespace keys {
inline constexpr const char* Esc = "\x1b";
inline constexpr const char* Enter = "\r";
inline constexpr const char* Tab = "\t";
inline constexpr const char* CtrlD = "\x04";
inline constexpr const char* CtrlT = "\x14";
inline constexpr const char* Backspace = "\x7f";
inline constexpr const char* Left = "\x1bOD";
inline constexpr const char* Right = "\x1bOC";
inline constexpr const char* Up = "\x1bOA";
inline constexpr const char* Down = "\x1bOB";
inline constexpr const char* Home = "\x1bOH";
inline constexpr const char* End = "\x1bOF";
inline constexpr const char* Delete = "\x1b[3~";
inline constexpr const char* Insert = "\x1b[2~";
}  // namespace keys

class VirtualTerminal {
  public:
    // Sets TERM to `term` for the process and the programs it starts.
    explicit VirtualTerminal(int cols = 80, int rows = 24, const char* term = "xterm");
    ~VirtualTerminal();
    VirtualTerminal(const VirtualTerminal&) = delete;
    VirtualTerminal& operator=(const VirtualTerminal&) = delete;

    // The program side: what the UI is given as input and output.
    std::FILE* in() const { return in_; }
    std::FILE* out() const { return out_; }

    // The program side's name (/dev/pts/N): a program started as the terminal's owner opens it.
    std::string path() const;
    // The bytes typed that no program has read yet: what the shell would read next.
    int unread() const;

    void type(std::string_view keys);
    // Waits up to ten seconds until the screen shows `text` (or no longer shows it); true when so.
    bool waitFor(std::string_view text);
    bool waitGone(std::string_view text);
    // The screen's rows, blanks at their ends cut, joined by line breaks.
    std::string screen() const;
    int cols() const;
    // Where the cursor stands: row and column, counted from 0.
    std::pair<int, int> cursor() const;
    // The terminal gets a new size, and the program the signal a terminal sends then.
    void resize(int cols, int rows);

  private:
    bool waitUntil(std::string_view text, bool present);
    int master_ = -1;
    std::FILE* in_ = nullptr;
    std::FILE* out_ = nullptr;
    VTerm* vt_ = nullptr;
    mutable std::mutex mutex_;
    std::thread reader_;
};

}  // namespace kx::test
