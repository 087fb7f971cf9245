#include "platform/ui/KeySequences.h"

namespace kx::ui {

namespace {

using K = TerminalKey::Kind;

struct Form {
    const char* sequence;
    K kind;
    char32_t number = 0;  // function keys
};

// The forms common terminals send (xterm and its kin in either cursor-key mode, tmux, screen, the
// Linux console, rxvt, the VT100 and VT220), for keys their descriptions may not name.
// clang-format off: one row per key
constexpr Form kCommon[] = {
    {"\x1b[A", K::Up},
    {"\x1bOA", K::Up},
    {"\x1b[B", K::Down},
    {"\x1bOB", K::Down},
    {"\x1b[C", K::Right},
    {"\x1bOC", K::Right},
    {"\x1b[D", K::Left},
    {"\x1bOD", K::Left},
    {"\x1b[H", K::Home},
    {"\x1bOH", K::Home},
    {"\x1b[1~", K::Home},
    {"\x1b[7~", K::Home},
    {"\x1b[F", K::End},
    {"\x1bOF", K::End},
    {"\x1b[4~", K::End},
    {"\x1b[8~", K::End},
    {"\x1b[2~", K::Insert},
    {"\x1b[3~", K::Delete},
    {"\x1b[5~", K::PageUp},
    {"\x1b[6~", K::PageDown},
    {"\x1b[Z", K::BackTab},
    {"\x1bOM", K::Enter},  // Enter of the keypad
    {"\x1bOP", K::Function, 1},
    {"\x1b[11~", K::Function, 1},
    {"\x1b[[A", K::Function, 1},
    {"\x1bOQ", K::Function, 2},
    {"\x1b[12~", K::Function, 2},
    {"\x1b[[B", K::Function, 2},
    {"\x1bOR", K::Function, 3},
    {"\x1b[13~", K::Function, 3},
    {"\x1b[[C", K::Function, 3},
    {"\x1bOS", K::Function, 4},
    {"\x1b[14~", K::Function, 4},
    {"\x1b[[D", K::Function, 4},
    {"\x1b[15~", K::Function, 5},
    {"\x1b[[E", K::Function, 5},
    {"\x1b[17~", K::Function, 6},
    {"\x1b[18~", K::Function, 7},
    {"\x1b[19~", K::Function, 8},
    {"\x1b[20~", K::Function, 9},
    {"\x1b[21~", K::Function, 10},
    {"\x1b[23~", K::Function, 11},
    {"\x1b[24~", K::Function, 12},
    {"\x1b[25~", K::Function, 13},
    {"\x1b[26~", K::Function, 14},
    {"\x1b[28~", K::Function, 15},
    {"\x1b[29~", K::Function, 16},
    {"\x1b[31~", K::Function, 17},
    {"\x1b[32~", K::Function, 18},
    {"\x1b[33~", K::Function, 19},
    {"\x1b[34~", K::Function, 20},
};
// clang-format on

// Longer than any key's sequence: a run of parameters this long ends the sequence.
constexpr size_t kLongest = 32;

bool isParameter(unsigned char c) {
    return c >= 0x20 && c <= 0x3f;  // parameters and intermediates
}

// The sequence without its modifier: ESC [ 1 ; 5 D is ESC [ D, ESC [ 3 ; 2 ~ is ESC [ 3 ~, the
// SS3 form ESC O 5 P is ESC O P. Empty when the sequence has none.
std::string unmodified(std::string_view s) {
    if (s.size() < 4 || (s[1] != '[' && s[1] != 'O') || s[2] == '[') return {};
    const std::string_view parameters = s.substr(2, s.size() - 3);
    const char final = s.back();
    if (final == '~') {
        const size_t semicolon = parameters.find(';');
        if (semicolon == std::string_view::npos) return {};
        return std::string(s.substr(0, 2)) + std::string(parameters.substr(0, semicolon)) + final;
    }
    return std::string(s.substr(0, 2)) + final;
}

}  // namespace

void KeySequences::describe(std::string sequence, TerminalKey key) {
    if (sequence.size() < 2 || sequence[0] != '\x1b') return;  // single bytes are read as they come
    described_.emplace_back(std::move(sequence), key);
}

bool KeySequences::whole(std::string_view s) {
    if (s.size() < 2) return false;
    if (s[1] != '[' && s[1] != 'O') return true;
    if (s.size() < 3) return false;
    if (s[1] == '[' && s[2] == '[') return s.size() >= 4;
    if (s.size() >= 2 + kLongest) return true;
    return !isParameter(static_cast<unsigned char>(s.back()));
}

TerminalKey KeySequences::keyOf(std::string_view sequence) const {
    auto find = [this](std::string_view s, TerminalKey& key) {
        for (const auto& [form, described] : described_)
            if (form == s) {
                key = described;
                return true;
            }
        for (const Form& f : kCommon)
            if (s == f.sequence) {
                key = {f.kind, f.number};
                return true;
            }
        return false;
    };
    TerminalKey key{K::Other, 0};
    if (find(sequence, key)) return key;
    const std::string plain = unmodified(sequence);
    if (!plain.empty() && find(plain, key)) return key;
    return {K::Other, 0};
}

}  // namespace kx::ui
