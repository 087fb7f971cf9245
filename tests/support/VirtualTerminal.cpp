#include "support/VirtualTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <stdexcept>

namespace kx::test {

VirtualTerminal::VirtualTerminal(int cols, int rows, const char* term) {
    ::setenv("TERM", term, 1);
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &size);
    const int slave = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) throw std::runtime_error("no terminal side");
    in_ = ::fdopen(slave, "r");
    out_ = ::fdopen(::dup(slave), "w");

    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    VTermScreen* vs = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(vs, 1);
    vterm_screen_reset(vs, 1);
    reader_ = std::thread([this] {
        char buffer[4096];
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) < 0) break;
            if (!(p.revents & POLLIN)) {
                if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) break;
                continue;
            }
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            std::lock_guard lock(mutex_);
            vterm_input_write(vt_, buffer, static_cast<size_t>(n));
        }
    });
}

VirtualTerminal::~VirtualTerminal() {
    if (in_) std::fclose(in_);
    if (out_) std::fclose(out_);
    if (reader_.joinable()) reader_.join();  // ends with the hang-up once no program side is open
    if (master_ >= 0) ::close(master_);
    vterm_free(vt_);
}

std::string VirtualTerminal::path() const {
    return ::ptsname(master_);
}

int VirtualTerminal::unread() const {
    int n = 0;
    return ::ioctl(::fileno(in_), FIONREAD, &n) == 0 ? n : -1;
}

void VirtualTerminal::type(std::string_view keys) {
    size_t done = 0;
    while (done < keys.size()) {
        const ssize_t n = ::write(master_, keys.data() + done, keys.size() - done);
        if (n <= 0) throw std::runtime_error("the terminal takes no keys");
        done += static_cast<size_t>(n);
    }
}

std::string VirtualTerminal::screen() const {
    std::lock_guard lock(mutex_);
    int rows = 0, cols = 0;
    vterm_get_size(vt_, &rows, &cols);
    VTermScreen* vs = vterm_obtain_screen(vt_);
    std::string text;
    for (int r = 0; r < rows; ++r) {
        std::string line;
        for (int c = 0; c < cols; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(vs, VTermPos{r, c}, &cell);
            if (cell.chars[0] == 0) {
                line += ' ';
                continue;
            }
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) {
                const uint32_t cp = cell.chars[i];
                if (cp < 0x80) {
                    line += static_cast<char>(cp);
                } else if (cp < 0x800) {
                    line += static_cast<char>(0xc0 | (cp >> 6));
                    line += static_cast<char>(0x80 | (cp & 0x3f));
                } else if (cp < 0x10000) {
                    line += static_cast<char>(0xe0 | (cp >> 12));
                    line += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
                    line += static_cast<char>(0x80 | (cp & 0x3f));
                } else {
                    line += static_cast<char>(0xf0 | (cp >> 18));
                    line += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
                    line += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
                    line += static_cast<char>(0x80 | (cp & 0x3f));
                }
            }
            if (cell.width > 1) c += cell.width - 1;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line;
        text += '\n';
    }
    return text;
}

int VirtualTerminal::cols() const {
    std::lock_guard lock(mutex_);
    int rows = 0, cols = 0;
    vterm_get_size(vt_, &rows, &cols);
    return cols;
}

std::pair<int, int> VirtualTerminal::cursor() const {
    std::lock_guard lock(mutex_);
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row, pos.col};
}

bool VirtualTerminal::waitUntil(std::string_view text, bool present) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if ((screen().find(text) != std::string::npos) == present) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool VirtualTerminal::waitFor(std::string_view text) {
    return waitUntil(text, true);
}

bool VirtualTerminal::waitGone(std::string_view text) {
    return waitUntil(text, false);
}

void VirtualTerminal::resize(int cols, int rows) {
    {
        std::lock_guard lock(mutex_);
        vterm_set_size(vt_, rows, cols);
    }
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &size);
    // The terminal is nobody's controlling terminal here, so the kernel tells no process group.
    ::kill(::getpid(), SIGWINCH);
}

}  // namespace kx::test
