#pragma once
// The sequences a terminal sends for its keys that have no character of their own (arrows, Home,
// End, Page Up/Down, Insert, Delete, function keys), told apart and read whole.
//
// Which sequence a key sends depends on the terminal, its mode and what sits between it and the
// program: tmux and screen send ESC [ 4 ~ for End whatever TERM names, a terminal in cursor-key
// mode sends ESC O A for Up where it otherwise sends ESC [ A, the Linux console sends ESC [ [ A for
// F1. The terminal description (terminfo) names one form of each key at most. So a sequence is first
// read by its shape, as terminals build them (ECMA-48):
//
//   ESC [ parameters intermediates final    CSI: parameters 0x30-0x3F, intermediates 0x20-0x2F,
//                                           the final byte 0x40-0x7E
//   ESC O parameters final                  SS3, the same bytes after the O
//   ESC [ [ X                               the Linux console's F1..F5
//   ESC X                                   any other byte after ESC: a key with Alt
//
// and only then looked up: in the sequences of the terminal's description, then among the forms
// common terminals send, then without a modifier parameter (ESC [ 1 ; 5 D, Ctrl+Left, is Left).
// A sequence that names no key is Other: one key, never a row of characters in a text.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/TerminalKey.h"

namespace kx::ui {

class KeySequences {
  public:
    // The common forms only; describe() adds those of the terminal's description.
    KeySequences() = default;

    // The terminal description's sequence for `key`; it is looked up before the common forms.
    void describe(std::string sequence, TerminalKey key);

    // Whether `sequence` (ESC and the bytes that followed it) is whole by its shape: one more byte
    // cannot belong to it. A sequence that breaks the shape is whole where it breaks it.
    static bool whole(std::string_view sequence);

    // The key of a whole sequence; Other when it names none.
    TerminalKey keyOf(std::string_view sequence) const;

  private:
    std::vector<std::pair<std::string, TerminalKey>> described_;
};

}  // namespace kx::ui
